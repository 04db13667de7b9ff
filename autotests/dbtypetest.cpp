/*
 * Checks the DB type number that GetDBTypeByFile() gives for a path, and the reason that
 * VellPublicPrivate::dbTypeByFile() adds to a 0. A path whose last suffix is json or xml, in upper
 * or lower case, is answered from the file's content; other suffixes are looked up without a file.
 * The helpers at the top build contents that strain a reader, and the _data functions hand them as
 * rows to the test of the same name. Files are written through one shared ScratchFiles member,
 * which initTestCase() checks and opens to other users first. Bad input must end in 0, without a
 * hang or a crash.
 */
#include "descriptorfile_p.h"
#include "failingallocation.h"
#include "plainreading.h"
#include "scratchfiles.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Sparse files, FIFOs, sockets, devices and other users are POSIX matters.
#ifdef Q_OS_UNIX
#include "childprocess.h"
#include "stdinclosed.h"
#include "unixsocket.h"
#include "unprivileged.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{

// A short descriptor for DB type 28. It is plain ASCII, so the rows below can put a byte-order
// mark before it or widen it to UTF-16 without changing what it says.
const QByteArray tessaroXml = "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>";

// A descriptor naming TESSARO, with a further element nested so that the
// document is @p depth levels deep.
QByteArray deepXml(int depth)
{
    // Project itself is the first level, so deepXml(1024) nests 1,023 further elements in it. The
    // count holds for a depth of 3 or more, since the product name alone reaches the third level.
    const int extra = depth - 1;
    return "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>" + QByteArray("<a>").repeated(extra)
        + QByteArray("</a>").repeated(extra) + "</Project>";
}

// A descriptor naming VASS, beside an array nested @p depth levels deep.
QByteArray deepJson(int depth)
{
    // The object around the array is one level more: deepJson(1000) has 1,001 levels open at its
    // deepest. The subject stands before the nesting, so a reader has already seen a valid answer
    // when it meets the depth.
    return "{\"data\":{\"subject\":\"VASS\"},\"deep\":" + QByteArray("[").repeated(depth)
        + QByteArray("]").repeated(depth) + "}";
}

// Each entity reference adds 1,000 characters: 10^8 in all, from some 300 KB.
QByteArray manyReferencesXml()
{
    // The product name is valid and comes before the padding, so a 0 for this document can only
    // come from refusing the references, not from a name that was missed.
    return "<!DOCTYPE Project [<!ENTITY e \"" + QByteArray(1000, 'x')
        + "\">]><Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><Pad>"
        + QByteArray("&e;").repeated(100000) + "</Pad></Project>";
}

// The same in UTF-7, which spells "<!" as "+ADwAIQ-": a byte search for the
// declaration keywords finds nothing.
QByteArray manyReferencesUtf7Xml()
{
    // Both places are respelled, the DOCTYPE and the ENTITY declaration. The XML declaration is
    // put in front only afterwards and stays ASCII, because it is what tells the parser to decode
    // the rest as UTF-7.
    return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + manyReferencesXml().replace("<!", "+ADwAIQ-");
}

// Ten levels of ten references each: 10^9 characters.
QByteArray entityBombXml()
{
    QByteArray doc = "<!DOCTYPE Project [<!ENTITY l0 \"lol\">";
    // Each entity is ten references to the one before it: l1 stands for 10 copies of l0, l2 for
    // 100, and l9 for 10^9, all from a document of less than 1 KB.
    for (int i = 1; i < 10; ++i)
        doc += "<!ENTITY l" + QByteArray::number(i) + " \"" + ("&l" + QByteArray::number(i - 1) + ";").repeated(10)
            + "\">";
    // The reference stands inside the product name, where the reader needs the text, and not in an
    // element that it could pass over.
    return doc + "]><Project><ProjectInfo><ProjectType>TESSARO&l9;</ProjectType></ProjectInfo></Project>";
}

// Adds rows for descriptor() in the column order that descriptor_data() declares: file name,
// content, expected DB type. The columns must exist before this is called, and a value of another
// type or in another order fails at run time, not when compiling.
void addJsonRows()
{
    const QString json = QStringLiteral("project.json");
    QTest::newRow("analysis code") << json
                                   << QByteArray("{\n    \"data\": {\n        \"subject\": \"VASS\"\n    }\n}\n") << 14;
    QTest::newRow("subject in lower case") << json << QByteArray(R"({"data":{"subject":"vass"}})") << 14;
    // Subjects and suffixes have separate numbers: the subject VAS5 gives 14 where the suffix
    // .vas5 gives 12 in bySuffix_data(). Likewise the subject zob in the next row gives 40, and
    // the suffix .zob gives 39.
    QTest::newRow("subject table, not suffix table") << json << QByteArray(R"({"data":{"subject":"VAS5"}})") << 14;
    QTest::newRow("bare stem subject") << json << QByteArray(R"({"data":{"subject":"zob"}})") << 40;
    QTest::newRow("online form") << json << QByteArray(R"({"data":{"subject":"roxs_ol"}})") << 11;
    QTest::newRow("other members ignored")
        << json << QByteArray(R"({"name":"x","data":{"id":7,"subject":"KEV","list":[1]},"more":{}})") << 4;
    QTest::newRow("suffix in upper case")
        << QStringLiteral("PROJECT.JSON") << QByteArray(R"({"data":{"subject":"VASS"}})") << 14;
    // Only the last suffix picks the way of reading. Were the inner .vas6 looked up, the answer
    // would be 31 and not the 17 of the subject.
    QTest::newRow("several suffixes") << QStringLiteral("project.vas6.json")
                                      << QByteArray(R"({"data":{"subject":"HUXS"}})") << 17;
    QTest::newRow("CRLF line ends") << json << QByteArray("{\r\n\"data\":\r\n{\"subject\":\"VASS\"}\r\n}\r\n") << 14;
    // The brace ends the last hex escape. A hex digit placed directly after it would be taken into
    // the escape, so such a text would need a split literal.
    QTest::newRow("UTF-8 byte-order mark") << json << QByteArray("\xef\xbb\xbf{\"data\":{\"subject\":\"VASS\"}}") << 14;

    // From here to the malformed rows the answer is 0 because the subject is absent, of the wrong
    // type or in no table row. The value is compared untrimmed, so one leading blank is enough to
    // miss.
    QTest::newRow("unknown subject") << json << QByteArray(R"({"data":{"subject":"VAS7"}})") << 0;
    QTest::newRow("subject with blanks") << json << QByteArray(R"({"data":{"subject":" VASS"}})") << 0;
    QTest::newRow("empty file") << json << QByteArray() << 0;
    QTest::newRow("top-level array") << json << QByteArray(R"([{"data":{"subject":"VASS"}}])") << 0;
    QTest::newRow("empty object") << json << QByteArray("{}") << 0;
    QTest::newRow("data is a string") << json << QByteArray(R"({"data":"VASS"})") << 0;
    QTest::newRow("data is empty") << json << QByteArray(R"({"data":{}})") << 0;
    QTest::newRow("subject is a number") << json << QByteArray(R"({"data":{"subject":14}})") << 0;
    QTest::newRow("subject is empty") << json << QByteArray(R"({"data":{"subject":""}})") << 0;
    QTest::newRow("subject missing") << json << QByteArray(R"({"data":{"code":"VASS"}})") << 0;
    // Member names must match in case, although the subject's value need not: "vass" is found
    // above, while "Data" and "Subject" are not.
    QTest::newRow("Data with capital") << json << QByteArray(R"({"Data":{"subject":"VASS"}})") << 0;
    QTest::newRow("Subject with capital") << json << QByteArray(R"({"data":{"Subject":"VASS"}})") << 0;
    // The outer brace is missing. In this row and the next two the subject has been read before
    // the error comes, so they show that a found subject does not count until the whole text
    // proves well-formed.
    QTest::newRow("malformed") << json << QByteArray(R"({"data":{"subject":"VASS"})") << 0;
    QTest::newRow("trailing garbage") << json << QByteArray(R"({"data":{"subject":"VASS"}} x)") << 0;
    // The bytes FF and FE occur in no valid UTF-8 text. They stand in a member that is otherwise
    // ignored, and still spoil the document.
    QTest::newRow("invalid UTF-8 elsewhere")
        << json << QByteArray("{\"data\":{\"subject\":\"VASS\"},\"x\":\"\xff\xfe\"}") << 0;
    QTest::newRow("nesting within the parser's limit") << json << deepJson(1000) << 14;
    QTest::newRow("100,000-deep nesting") << json << deepJson(100000) << 0;
}

// Adds the XML rows to the same three columns. The name is taken from the first ProjectInfo
// directly under Project, and from the first ProjectType directly under that.
void addXmlRows()
{
    const QString xml = QStringLiteral("project.xml");
    QTest::newRow("product name") << xml << tessaroXml << 28;
    QTest::newRow("white space and declaration")
        << xml
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n  <ProjectInfo>\n"
                      "    <ProjectType>TESSARO</ProjectType>\n  </ProjectInfo>\n</Project>\n")
        << 28;
    QTest::newRow("product name in lower case") << xml
                                                << QByteArray("<Project><ProjectInfo><ProjectType>tessaro</ProjectType>"
                                                              "</ProjectInfo></Project>")
                                                << 28;
    QTest::newRow("suffix in upper case") << QStringLiteral("project.XML") << tessaroXml << 28;
    // Neither the attribute nor the second ProjectType may win over the first element's text, and
    // the empty ProjectInfo after it must not reset what was found.
    QTest::newRow("other elements and attributes ignored")
        << xml
        << QByteArray("<Project version=\"2\"><Name>x</Name><ProjectInfo id=\"1\"><Other/>"
                      "<ProjectType kind=\"VAS6\">TESSARO</ProjectType><ProjectType>VAS6</ProjectType>"
                      "</ProjectInfo><ProjectInfo/></Project>")
        << 28;
    QTest::newRow("text in CDATA") << xml
                                   << QByteArray("<Project><ProjectInfo><ProjectType><![CDATA[TESSARO]]></ProjectType>"
                                                 "</ProjectInfo></Project>")
                                   << 28;
    // An entity declared inside the document is expanded and its text counts as the name.
    // externalEntityIsNotFetched() covers the opposite case, an entity that points to a file.
    QTest::newRow("internal entity") << xml
                                     << QByteArray("<!DOCTYPE Project [<!ENTITY t \"TESSARO\">]><Project><ProjectInfo>"
                                                   "<ProjectType>&t;</ProjectType></ProjectInfo></Project>")
                                     << 28;
    QTest::newRow("UTF-8 byte-order mark") << xml << QByteArray("\xef\xbb\xbf") + tessaroXml << 28;
    {
        // The UTF-16 units are copied in the byte order of the host, while the mark FF FE
        // announces little-endian, so the row assumes a little-endian machine. The size is doubled
        // because QByteArray counts bytes: two for each character here.
        const QString text = QString::fromLatin1(tessaroXml);
        const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        QTest::newRow("UTF-16 with byte-order mark") << xml << QByteArray("\xff\xfe") + utf16 << 28;
    }
    QTest::newRow("1,024 levels") << xml << deepXml(1024) << 28;

    // Blanks around the name are kept and make it unknown, although its case is ignored.
    QTest::newRow("blank before the name")
        << xml << QByteArray("<Project><ProjectInfo><ProjectType> TESSARO</ProjectType></ProjectInfo></Project>") << 0;
    QTest::newRow("blank after the name")
        << xml << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO </ProjectType></ProjectInfo></Project>") << 0;
    // XML is looked up by product name. VAS6 is known as a file suffix, where it gives 31, but it
    // is no product name.
    QTest::newRow("subject code") << xml
                                  << QByteArray("<Project><ProjectInfo><ProjectType>VAS6</ProjectType></ProjectInfo>"
                                                "</Project>")
                                  << 0;
    QTest::newRow("document element in lower case")
        << xml << QByteArray("<project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></project>") << 0;
    QTest::newRow("product name one level too deep")
        << xml
        << QByteArray("<Project><ProjectInfo><Info><ProjectType>TESSARO</ProjectType></Info></ProjectInfo></Project>")
        << 0;
    // The search stops at the first ProjectInfo even when that one is empty. There is no second
    // try with a later one.
    QTest::newRow("only a later ProjectInfo names it")
        << xml
        << QByteArray("<Project><ProjectInfo/><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")
        << 0;
    QTest::newRow("no ProjectInfo") << xml << QByteArray("<Project><ProjectType>TESSARO</ProjectType></Project>") << 0;
    QTest::newRow("malformed") << xml
                               << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></Project>") << 0;
    QTest::newRow("empty file") << xml << QByteArray() << 0;
    // The suffix alone chooses the reader, and the content is not examined to correct it: the same
    // text in a .json file gives 14.
    QTest::newRow("JSON in an XML file") << xml << QByteArray(R"({"data":{"subject":"VASS"}})") << 0;

    // Text that merely looks like entity references passes the expansion bound.
    QTest::newRow("DOCTYPE and many percent signs")
        << xml
        << QByteArray("<!DOCTYPE Project><Project a=\"") + QByteArray(5000 * 3, 'x').replace("xxx", "50%")
            + QByteArray("\"><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")
        << 28;
    // The 5,000 marks become 10,000 references, each standing for a single character, with only
    // one reference to the declared entity. A bound that counted references instead of the
    // characters they insert could refuse this valid document.
    QTest::newRow("entity declared, many predefined references")
        << xml
        << QByteArray("<!DOCTYPE Project [<!ENTITY t \"TESSARO\">]><Project a=\"")
            + QByteArray(5000, '#').replace("#", "&amp;&#38;")
            + QByteArray("\"><ProjectInfo><ProjectType>&t;</ProjectType></ProjectInfo></Project>")
        << 28;

    // Deep nesting costs the reader no stack.
    QTest::newRow("1,025 levels") << xml << deepXml(1025) << 28;
    QTest::newRow("100,000 levels") << xml << deepXml(100000) << 28;
    // Refused: by Qt's own count of an entity's expansion, and by the bound
    // on the characters that references insert.
    QTest::newRow("entity-expansion bomb") << xml << entityBombXml() << 0;
    QTest::newRow("entity referenced 100,000 times") << xml << manyReferencesXml() << 0;
    // The reader has to decode the text before it looks for entity declarations; a search of the
    // raw bytes would let this document through.
    QTest::newRow("entity referenced 100,000 times, declared in UTF-7") << xml << manyReferencesUtf7Xml() << 0;
}

} // namespace

// QTest runs the private slots in the order of their declaration, after initTestCase(). A slot
// whose name ends in _data is not run as a test: it fills the table for its namesake, which then
// runs once per row. A new test therefore needs its _data slot spelled exactly alike.
class DBTypeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void bySuffix_data();
    void bySuffix();

    void missingDescriptorIsNotLookedUpBySuffix_data();
    void missingDescriptorIsNotLookedUpBySuffix();

    void descriptor_data();
    void descriptor();

    void domParserFetchesNoExternalEntity();
    void domParserRefusesEntityBomb();
    void externalEntityIsNotFetched();

    void deepNestingOnSmallStack_data();
    void deepNestingOnSmallStack();

    void hugeDescriptor_data();
    void hugeDescriptor();

    void jsonReason_data();
    void jsonReason();

#ifdef Q_OS_UNIX
    void sparseDescriptorAnswersAtOnce_data();
    void sparseDescriptorAnswersAtOnce();

    void specialFileIsNotOpened_data();
    void specialFileIsNotOpened();

    void unreadableDescriptor_data();
    void unreadableDescriptor();

    void descriptorOpenedAsStdin_data();
    void descriptorOpenedAsStdin();
#endif
#ifdef Q_OS_LINUX
    // These tests use /proc and a cap on the address space, so they are built for Linux and not
    // for the other Unix systems.
    void jsonSpecialFileReadToItsFirstError_data();
    void jsonSpecialFileReadToItsFirstError();

    void jsonUnderAddressSpaceCap_data();
    void jsonUnderAddressSpaceCap();
#endif

private:
    // Returns the path of the written file. The tests take an empty path as a failed write and
    // check for it before going on.
    QString write(const QString &fileName, const QByteArray &content)
    {
        return m_files.write(fileName, content);
    }

    // One object serves the whole run, so files from earlier rows can still exist while later rows
    // are tested.
    ScratchFiles m_files;
};

// If a check here fails, QTest runs none of the tests. setPermissions() replaces the whole set and
// adds nothing to it, which is why the owner's own rights are listed again.
void DBTypeTest::initTestCase()
{
    QVERIFY(m_files.dir().isValid());
    // Readable to the unprivileged user of unreadableDescriptor().
    QVERIFY(QFile::setPermissions(m_files.dir().path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
}

void DBTypeTest::bySuffix_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("dbType");

    QTest::newRow("digit-6 suffix") << QStringLiteral("/nowhere/project.vas6") << 31;
    QTest::newRow("suffix in upper case") << QStringLiteral("project.VAS6") << 31;
    QTest::newRow("suffix in mixed case") << QStringLiteral("project.Vas6") << 31;
    QTest::newRow("digit-5 suffix") << QStringLiteral("project.vas5") << 12;
    QTest::newRow("bare stem suffix") << QStringLiteral("project.zob") << 39;
    QTest::newRow("P suffix") << QStringLiteral("C:/data/office.pkev") << 3;
    // The .json in the middle does not count: the name goes to the suffix table and gives 2, and
    // no descriptor is read.
    QTest::newRow("only the last suffix counts") << QStringLiteral("project.json.kev4") << 2;
    // The folder's .vas6 would give 31 if the search for the last dot ran over the whole path and
    // not just the file name.
    QTest::newRow("folder part plays no role") << QStringLiteral("/data/a.vas6/project.tav") << 10;
    QTest::newRow("unknown suffix") << QStringLiteral("project.txt") << 0;
    // The counterpart of the descriptor rows: VASS gives 14 as a subject and nothing as a suffix.
    QTest::newRow("subject code is no suffix") << QStringLiteral("project.vass") << 0;
    QTest::newRow("no dot") << QStringLiteral("project") << 0;
    // A trailing dot leaves an empty suffix, which is treated as an unknown one.
    QTest::newRow("trailing dot") << QStringLiteral("project.") << 0;
    QTest::newRow("empty path") << QString() << 0;
}

// No file exists at any of these paths: the suffix alone decides.
void DBTypeTest::bySuffix()
{
    QFETCH(QString, path);
    QFETCH(int, dbType);
    QCOMPARE(GetDBTypeByFile(path), dbType);
}

// A json or xml name whose file is absent must give 0. For missing.vas6.json a fallback to the
// inner suffix would show as 31.
void DBTypeTest::missingDescriptorIsNotLookedUpBySuffix_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("json") << QStringLiteral("missing.json");
    QTest::newRow("Json") << QStringLiteral("missing.Json");
    QTest::newRow("XML") << QStringLiteral("missing.XML");
    QTest::newRow("vas6.json") << QStringLiteral("missing.vas6.json");
}

void DBTypeTest::missingDescriptorIsNotLookedUpBySuffix()
{
    QFETCH(QString, fileName);
    // The folder exists and just the file is missing, so the 0 does not come from a bad folder.
    QCOMPARE(GetDBTypeByFile(m_files.dir().filePath(fileName)), 0);
}

void DBTypeTest::descriptor_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    addJsonRows();
    addXmlRows();
}

// Each row is checked more than once. With a NUL and the file name appended, the path still ends
// in .json or .xml and so reaches the descriptor reader, where a system call would stop at the NUL
// and open the valid file. On Unix a further copy is placed where a lossy encoding of the path
// would find it. Both must give 0, also in rows whose own descriptor is valid.
void DBTypeTest::descriptor()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(GetDBTypeByFile(path), dbType);
    // The system would take the path only up to a NUL: this descriptor.
    QCOMPARE(GetDBTypeByFile(path + QChar(0) + QLatin1Char('/') + fileName), 0);
#ifdef Q_OS_UNIX
    // Qt 5 encodes a lone low surrogate as "?": the descriptor in a folder
    // named so is not the one named.
    const QString folder = m_files.newFolder();
    // The folder really is named with a question mark and holds a copy of the descriptor. A path
    // whose surrogate was silently replaced would open that copy and give the row's DB type.
    QVERIFY(QDir().mkdir(folder + QStringLiteral("/?")));
    QVERIFY(QFile::copy(path, folder + QStringLiteral("/?/") + fileName));
    QString why;
    QCOMPARE(
        VellPublicPrivate::dbTypeByFile(folder + QLatin1Char('/') + QChar(0xDC00) + QLatin1Char('/') + fileName, &why),
        0);
    // Characters are counted from 1: in a folder path of 10 characters the slash is the 11th and
    // the surrogate the 12th, hence the 2. The blank after the number keeps 12 from matching 120.
    QVERIFY2(why.startsWith(QStringLiteral("the path is not valid in the file-name encoding: U+DC00 at character %1 ")
                                .arg(folder.size() + 2)),
        qPrintable(why));
#endif
}

// What the XML path relies on in Qt's DOM parser itself.
void DBTypeTest::domParserFetchesNoExternalEntity()
{
    // The file holds a valid product name, so that fetching it would show up as text where none is
    // expected.
    const QString secret = write(QStringLiteral("secret.txt"), "TESSARO");
    QVERIFY(!secret.isEmpty());
    const QByteArray doc
        = "<!DOCTYPE Project [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(secret) + "\">]><Project>&x;</Project>";
    QDomDocument document;
    // The parse has to succeed: the external reference is no error, it just contributes no text.
    // The check after it would mean little on a document that failed to load.
    QVERIFY(document.setContent(doc, false));
    QCOMPARE(document.documentElement().text(), QString());
}

// The parser must report failure for the nested entities and not try to expand them.
void DBTypeTest::domParserRefusesEntityBomb()
{
    QDomDocument document;
    QVERIFY(!document.setContent(entityBombXml(), false));
}

void DBTypeTest::externalEntityIsNotFetched()
{
    const QString secret = write(QStringLiteral("secret.txt"), "TESSARO");
    QVERIFY(!secret.isEmpty());
    const QByteArray doc = "<!DOCTYPE Project [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(secret)
        + "\">]><Project><ProjectInfo><ProjectType>&x;</ProjectType></ProjectInfo></Project>";
    const QString path = write(QStringLiteral("external.xml"), doc);
    QVERIFY(!path.isEmpty());
    // Had the entity been fetched, the name would read TESSARO and the answer would be 28.
    QCOMPARE(GetDBTypeByFile(path), 0);
}

// The first JSON row passes the nesting limit and gives 0, and the last stays within it and gives
// 14. The XML row has no such limit and must still give its DB type.
void DBTypeTest::deepNestingOnSmallStack_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    QTest::newRow("JSON, 100,000 levels") << QStringLiteral("deep.json") << deepJson(100000) << 0;
    QTest::newRow("XML, 100,000 levels") << QStringLiteral("deep.xml") << deepXml(100000) << 28;
    QTest::newRow("JSON within the limit") << QStringLiteral("deep.json") << deepJson(1000) << 14;
}

// 1 MB is the default stack of a Windows thread.
void DBTypeTest::deepNestingOnSmallStack()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());

    // No row expects -1, so a thread that never stored an answer cannot pass.
    int result = -1;
    // The lambda refers to locals of this function. That holds because wait() below returns only
    // after the thread has ended, which also makes it right to read the result then and to let the
    // scoped pointer delete the thread.
    QScopedPointer<QThread> thread(QThread::create([&] { result = GetDBTypeByFile(path); }));
    // The size must be set before start() to take effect. One megabyte over 100,000 levels leaves
    // about 10 bytes a level, too little for a reader that calls itself once per level.
    thread->setStackSize(1024 * 1024);
    thread->start();
    QVERIFY(thread->wait());
    QCOMPARE(result, dbType);
}

// The content is given in three parts, and hugeDescriptor() repeats the unit between head and
// tail, so that the table itself stays small. The name stands in the head, and the rest must still
// be read and found well-formed.
void DBTypeTest::hugeDescriptor_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<int>("dbType");

    // The JSON reader holds a block, not the file.
    QTest::newRow("JSON with a long member")
        << QStringLiteral("huge.json") << QByteArray("{\"data\":{\"subject\":\"VASS\"},\"pad\":\"") << QByteArray("a")
        << QByteArray("\"}") << 14;
    QTest::newRow("XML with a long text")
        << QStringLiteral("huge.xml")
        << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><Pad>") << QByteArray("a")
        << QByteArray("</Pad></Project>") << 28;
    // 25 million elements: no tree is built, so none is too large.
    QTest::newRow("XML of tiny elements")
        << QStringLiteral("huge.xml")
        << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>") << QByteArray("<a/>")
        << QByteArray("</Project>") << 28;
}

// 100 MB descriptors, made here and gone with the test.
void DBTypeTest::hugeDescriptor()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, tail);
    QFETCH(int, dbType);
#ifdef VELLPUBLIC_SANITIZED
    // Skips this one row, and does so before the file is written.
    if (unit == "<a/>")
        QSKIP("25 million elements: minutes under the sanitizers");
#endif

    const int size = 100 * 1024 * 1024;
    QString path;
    {
        // Head and tail are taken off first, and the division rounds down, so the file never
        // exceeds 104,857,600 bytes; with the 4-byte unit it may fall up to 3 bytes short. The
        // block ends here to free the content before the file is read.
        const QByteArray content = head + unit.repeated((size - head.size() - tail.size()) / unit.size()) + tail;
        path = write(fileName, content);
    }
    QVERIFY(!path.isEmpty());
    QCOMPARE(GetDBTypeByFile(path), dbType);
    // Removed at once so that the rows do not pile up 100 MB each in the scratch folder.
    QVERIFY(QFile::remove(path));
}

// The kind tells jsonReason() what to put at the path, and the content is used only by kinds that
// write a file. The reason is the start of the expected text, because what follows it can come
// from the system.
void DBTypeTest::jsonReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QString file = QStringLiteral("file");
    const QString json = QStringLiteral("x.json");
    QTest::newRow("no such file") << QStringLiteral("missing") << json << QByteArray()
                                  << QStringLiteral("cannot open the file: ");
    QTest::newRow("path with a NUL") << QStringLiteral("nul") << json << QByteArray(R"({"data":{"subject":"VASS"}})")
                                     << QStringLiteral("the path holds a NUL");
    QTest::newRow("folder") << QStringLiteral("folder") << json << QByteArray()
                            << QStringLiteral("cannot open the file: ");
    // The error lies at the end of the input, after all 1,048,576 blanks, so the offset has to be
    // carried on over however many blocks are read.
    QTest::newRow("a megabyte of white space")
        << file << json << QByteArray(1 << 20, ' ')
        << QStringLiteral("not well-formed JSON: illegal value at offset 1048576");
    // The text is 26 bytes long, so the offset points to its end, where the closing brace was
    // expected.
    QTest::newRow("malformed") << file << json << QByteArray(R"({"data":{"subject":"VASS"})")
                               << QStringLiteral("not well-formed JSON: unterminated object at offset 26");
    QTest::newRow("empty file") << file << json << QByteArray()
                                << QStringLiteral("not well-formed JSON: illegal value at offset 0");
    QTest::newRow("top-level array") << file << json << QByteArray(R"([{"data":{"subject":"VASS"}}])")
                                     << QStringLiteral("the top level is not a JSON object");
    QTest::newRow("no data") << file << json << QByteArray(R"({"Data":{"subject":"VASS"}})")
                             << QStringLiteral("no \"data\" object, or an empty one");
    QTest::newRow("data is empty") << file << json << QByteArray(R"({"data":{}})")
                                   << QStringLiteral("no \"data\" object, or an empty one");
    QTest::newRow("subject is a number") << file << json << QByteArray(R"({"data":{"subject":14}})")
                                         << QStringLiteral("no \"subject\" string in \"data\", or an empty one");
    // The reason quotes the subject in upper case, as it is looked up, and not as the file spells
    // it.
    QTest::newRow("unknown subject") << file << json << QByteArray(R"({"data":{"subject":"vas7"}})")
                                     << QStringLiteral("no table row has the subject code \"VAS7\"");
    // The file need not exist, because for this suffix the table decides.
    QTest::newRow("unknown suffix") << QStringLiteral("missing") << QStringLiteral("x.txt") << QByteArray()
                                    << QStringLiteral("no table row has the file suffix \"TXT\"");
#ifdef Q_OS_UNIX
    // 3 GiB that take no space, and whose size needs 64 bits.
    QTest::newRow("sparse, 3 GiB") << QStringLiteral("sparse") << json << QByteArray(R"({"data":{"subject":"VASS"}})")
                                   << QStringLiteral("refused: larger than 1073741824 bytes");
    QTest::newRow("FIFO") << QStringLiteral("fifo") << json << QByteArray()
                          << QStringLiteral("cannot open the file: a FIFO, not a regular file");
    // Replacing operator new reaches Qt's allocations only where the
    // program and Qt share one. The path and a small file cost none: this
    // one is large enough for the reader to take a block for it.
    QTest::newRow("out of memory") << QStringLiteral("oom") << json
                                   << QByteArray(R"({"data":{"subject":"VASS"}})") + QByteArray(8192, ' ')
                                   << QStringLiteral("out of memory");
#endif
}

// Each 0 of the JSON path and of the suffix table says why; %1 stands for
// the path.
void DBTypeTest::jsonReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString folder = m_files.newFolder();
    QVERIFY(!folder.isEmpty());
    QString path = folder + QLatin1Char('/') + fileName;
    // A chain of cases by kind. "folder" and "fifo" create something other than a file, "missing"
    // creates nothing, and the remaining kinds fall through to an ordinary file with the row's
    // content.
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
#endif
    } else if (kind != QLatin1String("missing")) {
        // The path now comes from write() and replaces the one built above.
        path = write(fileName, content);
        QVERIFY(!path.isEmpty());
        if (kind == QLatin1String("sparse"))
            QVERIFY(QFile(path).resize(qint64(3) << 30));
    }
    // The part after the NUL ends in .json again, so that the path still goes to the descriptor
    // reader and is not answered by the suffix table.
    if (kind == QLatin1String("nul"))
        path += QChar(0) + QStringLiteral("/x.json");

    // A marker that no reason starts with: it shows here that a reason was written, and further
    // down that none was.
    QString given = QStringLiteral("untouched");
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("oom"))
        FailingAllocation::failAt(1);
#endif
    const int dbType = VellPublicPrivate::dbTypeByFile(path, &given);
#ifdef Q_OS_UNIX
    // Reset before any check, because a failed QCOMPARE or QVERIFY returns from the function and
    // would leave the setting in force for the rows after it.
    FailingAllocation::failAt(0);
#endif
    QCOMPARE(dbType, 0);
    // arg() warns when a text has no place marker, so it is called only where there is one.
    const QString expected = reason.contains(QLatin1String("%1")) ? reason.arg(path) : reason;
    QVERIFY2(given.startsWith(expected), qPrintable(given));
    if (kind == QLatin1String("folder"))
        QVERIFY2(given.contains(QLatin1String("not a regular file")), qPrintable(given));
    // The expected text ends with a colon, and the system's own explanation must follow it. The
    // row with the .txt file is left out, as its reason is already complete.
    if (kind == QLatin1String("missing") && fileName.endsWith(QLatin1String(".json")))
        QVERIFY2(given.size() > expected.size(), qPrintable(given));

    // A descriptor that is recognised leaves the reason as it was.
    const QString good = write(QStringLiteral("good.json"), R"({"data":{"subject":"VASS"}})");
    // Set again because the call above has replaced it with its reason.
    given = QStringLiteral("untouched");
    QCOMPARE(VellPublicPrivate::dbTypeByFile(good, &given), 14);
    QCOMPARE(given, QStringLiteral("untouched"));
}

#ifdef Q_OS_UNIX
void DBTypeTest::sparseDescriptorAnswersAtOnce_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::newRow("XML") << QStringLiteral("sparse.xml");
    QTest::newRow("JSON") << QStringLiteral("sparse.json");
}

// 3 GiB that take no space: refused unread, where reading it whole would
// take minutes or fail on memory. A test that hangs here has failed.
void DBTypeTest::sparseDescriptorAnswersAtOnce()
{
    QFETCH(QString, fileName);
    // The XML text serves the JSON row too: the file is refused for its size, so its content plays
    // no part.
    const QString path = write(fileName, tessaroXml);
    QVERIFY(!path.isEmpty());
    QFile file(path);
    // The cast comes before the shift, since 3 shifted by 30 does not fit in a 32-bit int. The
    // added bytes read as zeros and take up no disk blocks.
    QVERIFY(file.resize(qint64(3) << 30));
    QCOMPARE(GetDBTypeByFile(path), 0);
}

void DBTypeTest::specialFileIsNotOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("FIFO named like JSON") << QStringLiteral("fifo") << QStringLiteral("x.json");
    QTest::newRow("FIFO named like XML") << QStringLiteral("fifo") << QStringLiteral("x.xml");
    QTest::newRow("link to /dev/zero named like XML") << QStringLiteral("zero") << QStringLiteral("x.xml");
    QTest::newRow("link to /dev/zero named like JSON") << QStringLiteral("zero") << QStringLiteral("x.json");
    QTest::newRow("folder named like JSON") << QStringLiteral("folder") << QStringLiteral("x.json");
    QTest::newRow("folder named like XML") << QStringLiteral("folder") << QStringLiteral("x.xml");
    QTest::newRow("socket named like JSON") << QStringLiteral("socket") << QStringLiteral("x.json");
    QTest::newRow("dangling link named like JSON") << QStringLiteral("dangling") << QStringLiteral("x.json");
}

// A FIFO would block the open, /dev/zero would never end: a test that
// hangs here has failed.
void DBTypeTest::specialFileIsNotOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    const QString folder = m_files.newFolder();
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QLatin1Char('/') + fileName;
    // The POSIX calls below need the name in bytes, encoded the way QFile encodes it, or they
    // would create something under another name.
    const QByteArray native = QFile::encodeName(path);

    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(native.constData(), 0644), 0);
    } else if (kind == QLatin1String("zero")) {
        QCOMPARE(::symlink("/dev/zero", native.constData()), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("dangling")) {
        // The target is relative to the new folder, which holds nothing else, so the link leads
        // nowhere.
        QCOMPARE(::symlink("nothing-here.json", native.constData()), 0);
    } else {
        // The socket is the default case: a kind misspelled in a row would end up here and still
        // pass.
        QVERIFY(makeUnixSocket(native));
    }
    QCOMPARE(GetDBTypeByFile(path), 0);
}

// descriptorOpenedAsStdin_data() uses these rows as well, so both tests must be able to handle a
// row added here.
void DBTypeTest::unreadableDescriptor_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    QTest::newRow("JSON") << QStringLiteral("x.json") << QByteArray(R"({"data":{"subject":"VASS"}})") << 14;
    QTest::newRow("XML") << QStringLiteral("x.xml") << tessaroXml << 28;
}

// The same descriptor gives its DB type while readable and 0 once it is not,
// to a user that is not root.
void DBTypeTest::unreadableDescriptor()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());
    const QFileInfo info(path);
    // The other user must be able to pass through the file's own folder as well as the top folder
    // that initTestCase() opened.
    QVERIFY(QFile::setPermissions(
        info.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));

    // The first call proves that this user can reach and read the file. Without it, the 0 below
    // could just as well come from a folder that is closed to that user.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    QCOMPARE(Unprivileged::run([&] { return GetDBTypeByFile(path); }), dbType);

    // Takes the read right from everyone. Root would read the file regardless of these bits, so
    // the call has to run as another user.
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
    QCOMPARE(Unprivileged::run([&] { return GetDBTypeByFile(path); }), 0);
}

void DBTypeTest::descriptorOpenedAsStdin_data()
{
    unreadableDescriptor_data();
}

// In a host without stdin the descriptor is opened as 0: read like any
// other, and closed.
void DBTypeTest::descriptorOpenedAsStdin()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());
    // The answer comes back through this captured variable, so the lambda has to run in this
    // process; otherwise -1 would remain and fail the check.
    int result = -1;
    // A Unix system hands out the lowest free descriptor, which is 0 here. Code that took 0 for a
    // failed open would give no DB type. The list that run() returns must be empty.
    QCOMPARE(StdinClosed::run([&] { result = GetDBTypeByFile(path); }), QStringList());
    QCOMPARE(result, dbType);
}
#endif // Q_OS_UNIX

#ifdef Q_OS_LINUX
// Both targets count as regular files to stat, so a check of the file type does not stop them, and
// a size of 0 must not be taken for an empty file. The status text begins with "Name:", and N
// starts no JSON value, so one byte is enough for the error.
void DBTypeTest::jsonSpecialFileReadToItsFirstError_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("reason");
    // Size 0 to stat, and without end: 8 bytes per page of the address space.
    QTest::newRow("/proc/self/pagemap") << QByteArray("/proc/self/pagemap")
                                        << QStringLiteral("not well-formed JSON: illegal value at offset 1");
    // Size 0 to stat, and short.
    QTest::newRow("/proc/self/status") << QByteArray("/proc/self/status")
                                       << QStringLiteral("not well-formed JSON: illegal value at offset 1");
}

// Read no further than the error: a test that hangs or runs out of memory
// here has failed.
void DBTypeTest::jsonSpecialFileReadToItsFirstError()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, reason);
    const QString folder = m_files.newFolder();
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QStringLiteral("/x.json");
    // The link supplies the .json name that selects the JSON reader. Unlike the links to
    // /dev/zero, it leads to a file that is opened and read.
    QCOMPARE(::symlink(target.constData(), QFile::encodeName(path).constData()), 0);
    QString given;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &given), 0);
    // The whole reason is compared, so the offset of 1 is exact: it shows that the reader stopped
    // at the first byte.
    QCOMPARE(given, reason);
}

// At no more than 80 bytes a byte, 1 MiB costs Qt's parser 80 MiB, which fits under the cap. At no
// less than 48, 32 MiB cost 1,536 MiB, which do not. Hence plainAborts is true for the larger size
// alone.
void DBTypeTest::jsonUnderAddressSpaceCap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("plainAborts");
    QTest::newRow("1 MiB") << (1 << 20) << false;
    QTest::newRow("32 MiB") << (32 << 20) << true;
}

// Qt's parser aborts the program when an allocation fails inside it, with
// no exception to catch. Nested arrays cost it 48 to 80 bytes a byte: with
// 256 MB of address space to spare, 32 MB of them make Qt's parse abort,
// while the library's reader, which keeps no tree, answers.
void DBTypeTest::jsonUnderAddressSpaceCap()
{
#ifdef VELLPUBLIC_SANITIZED
    QSKIP("The sanitizers reserve far more address space than the cap");
#endif
    QFETCH(int, size);
    QFETCH(bool, plainAborts);
    QString path;
    {
        // The array is opened here and closed by the last bytes appended below. Together with the
        // object around it, it adds 2 levels to the 500 of a unit, far fewer than the 1,001 that
        // descriptor() accepts.
        const QByteArray head = R"({"data":{"subject":"VASS"},"pad":[)";
        // Qt appends each array to its parent while it unwinds, where an
        // allocation failure cannot be caught.
        const QByteArray unit = QByteArray(500, '[') + QByteArray(500, ']') + ',';
        // For 1 MiB: the head has 34 bytes and the closing text 3, which leaves 1,048,539, enough
        // for 1,047 units of 1,001 bytes.
        QByteArray content = head + unit.repeated((size - head.size() - 3) / unit.size());
        // Blanks bring the file to exactly the wanted size, 492 of them in the 1 MiB case. The 0
        // is needed because the last unit ends in a comma, after which JSON demands another value.
        content += QByteArray(size - content.size() - 3, ' ') + "0]}";
        path = write(QStringLiteral("nested.json"), content);
    }
    QVERIFY(!path.isEmpty());

    // Each reading in a child with 256 MB of address space beyond what it
    // holds: 0 when it ended as it should, 1 when its answer differed, and
    // a signal when it was aborted.
    const auto inCappedChild = [&](auto reading) {
        // The cap and the signal settings hold for the child alone, so the test program keeps its
        // own, and an abort in a reading ends just that child.
        return ChildProcess::waitStatus([&] {
            // One reading is expected to abort, and a limit of 0 keeps it from leaving a core
            // file.
            const rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // With default handling an abort ends the child by the signal itself, which is what
            // WIFSIGNALED and WTERMSIG look for below.
            PlainReading::restoreDefaultSignals();
            // Set last, directly before the reading, so that the 256 MB are there for the reading
            // and not used up by the preparations.
            PlainReading::limitAddressSpace(rlim_t(256) << 20);
            return reading() ? 0 : 1;
        });
    };
    const int library = inCappedChild([&] { return GetDBTypeByFile(path) == 14; });
    // The number printed on failure is the raw wait status, not the exit code: a wrong answer,
    // exit code 1, appears as 256, and a plain abort as 6.
    QVERIFY2(WIFEXITED(library) && WEXITSTATUS(library) == 0, qPrintable(QString::number(library)));
    // Guards the test itself. If Qt's parser also got through under this cap, the library's
    // success would prove nothing about its use of memory.
    if (plainAborts) {
        // The cap is tight enough: Qt's parse of the whole file aborts.
        const int plain = inCappedChild([&] {
            try {
                // The 32 MiB of text fit under the cap by themselves; it is the tree built from
                // them that does not.
                QFile file(path);
                return file.open(QIODevice::ReadOnly | QIODevice::Text)
                    && QJsonDocument::fromJson(file.readAll()).isObject();
            } catch (const std::bad_alloc &) {
                // A failure that can be caught ends the child with exit code 1, which the check
                // below rejects: it asks for an abort by signal and nothing else.
                return false;
            }
        });
        QVERIFY2(WIFSIGNALED(plain) && WTERMSIG(plain) == SIGABRT, qPrintable(QString::number(plain)));
    }
}
#endif // Q_OS_LINUX

// Runs the tests without an application object, so the library's calls must work without one and
// without an event loop. The class is declared in a source file, which is why the moc output has
// to be included after it.
QTEST_APPLESS_MAIN(DBTypeTest)

#include "dbtypetest.moc"
