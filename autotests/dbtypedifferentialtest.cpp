// GetDBTypeByFile beside the plain reading (plainreading.h) on descriptors
// that the test writes: every one that is not hostile gets the plain
// reading's answer; the hostile ones, which make the plain reading crash or
// spend far more than the file, give 0, each for the bound it names. The
// plain reading runs in a child process with a large stack and a time limit.

#include "plainreading.h"
#include "scratchfiles.h"
#include "vellpublic.h"

#include <QTest>

#include <climits>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// The answers below are those of the plain reading on Qt 5's DOM, the
// reference on every build. On Qt 6 the plain reading is no reference: Qt 6's
// DOM is rebuilt on another parser, which refuses many descriptors that Qt 5
// reads; the library reads with Qt 5's parser there too.
constexpr bool PlainReadingIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

// A typical descriptor with a product name and a line of text, with CRLF
// line ends as editors on Windows save them.
QString descriptorText(const QString &name, const QString &declaration = QString())
{
    return declaration
        + QStringLiteral("<Project>\r\n  <ProjectInfo>\r\n    <Name>%1</Name>\r\n"
                         "    <ProjectType>TESSARO</ProjectType>\r\n  </ProjectInfo>\r\n</Project>\r\n")
              .arg(name);
}

QByteArray declaration(const QByteArray &encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n";
}

QByteArray descriptor(const QByteArray &name, const QByteArray &prolog = QByteArray())
{
    return prolog + "<Project>\r\n  <ProjectInfo>\r\n    <Name>" + name
        + "</Name>\r\n    <ProjectType>TESSARO</ProjectType>\r\n  </ProjectInfo>\r\n</Project>\r\n";
}

// @p text in UTF-16 or UTF-32, with or without a byte-order mark.
QByteArray utf16(const QString &text, bool bigEndian, bool byteOrderMark = true)
{
    QByteArray bytes;
    for (const QChar c : (byteOrderMark ? QString(QChar(0xfeff)) : QString()) + text) {
        const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
        bytes
            += bigEndian ? QByteArray {&high, 1} + QByteArray {&low, 1} : QByteArray {&low, 1} + QByteArray {&high, 1};
    }
    return bytes;
}

QByteArray utf32(const QString &text, bool bigEndian, bool byteOrderMark = true)
{
    QByteArray bytes;
    for (const uint c : ((byteOrderMark ? QString(QChar(0xfeff)) : QString()) + text).toUcs4()) {
        for (int i = 0; i < 4; ++i)
            bytes += char(c >> (bigEndian ? 24 - 8 * i : 8 * i));
    }
    return bytes;
}

// "项目管理" (project management) in GBK, which GB18030 spells the same.
const QByteArray ChineseGbk = "\xcf\xee\xc4\xbf\xb9\xdc\xc0\xed";
const QString ChineseText = QString::fromUtf8("项目管理不");

// The product name nested @p depth levels deep, after @p before.
QByteArray deep(int depth, const QByteArray &before = "<Project>")
{
    return before + "<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>"
        + QByteArray("<a>").repeated(depth - 1) + QByteArray("</a>").repeated(depth - 1) + "</Project>";
}

// @p references references to an entity of 1,000 characters, in the text of
// an element (or an attribute, or through a parameter entity).
QByteArray expansion(int references, const QByteArray &where = "text")
{
    const QByteArray head = "<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>";
    if (where == "parameter") {
        return "<!DOCTYPE Project [<!ENTITY % c \"<!--" + QByteArray(1000, 'x') + "-->\">"
            + QByteArray("%c;").repeated(references) + "]><Project>" + head + "</Project>";
    }
    const QByteArray dtd = "<!DOCTYPE Project [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]>";
    const QByteArray refs = QByteArray("&e;").repeated(references);
    if (where == "attribute")
        return dtd + "<Project a=\"" + refs + "\">" + head + "</Project>";
    return dtd + "<Project>" + head + "<Pad>" + refs + "</Pad></Project>";
}

// A descriptor that lists its items, @p items of them: 65 bytes each.
QByteArray itemList(int items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project>\n<ProjectInfo>"
                     "<ProjectType>TESSARO</ProjectType></ProjectInfo>\n<Items>\n";
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        xml += "<Item id=\"" + n + "\"><Name>item " + n + "</Name><Quantity>12.5</Quantity></Item>\n";
    }
    return xml + "</Items>\n</Project>\n";
}

// Descriptors of megabytes take a minute each under the sanitizers; the
// plain build reads them.
#ifdef VELLPUBLIC_SANITIZED
constexpr int MaxSanitizedSize = 1024 * 1024;
#else
constexpr int MaxSanitizedSize = INT_MAX;
#endif

int plainReadingInChild(const QString &path)
{
    return PlainReading::inChild(PlainReading::dbType, path);
}

// Limits the process to what it has mapped now and 100 MB more.
void limitAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        ::_exit(254);
    const rlim_t mapped = rlim_t(statm.readAll().split(' ').value(0).toLongLong()) * rlim_t(::sysconf(_SC_PAGESIZE));
    const rlimit space = {mapped + (rlim_t(100) << 20), mapped + (rlim_t(100) << 20)};
    ::setrlimit(RLIMIT_AS, &space);
}

int libraryShortOfMemory(const QString &path)
{
    limitAddressSpace();
    return GetDBTypeByFile(path);
}

int plainReadingShortOfMemory(const QString &path)
{
    limitAddressSpace();
    return PlainReading::dbType(path);
}

} // namespace

class DBTypeDifferentialTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    // First: its children fork from a process that has not yet held the
    // other cases' trees, whose freed memory would make them slow.
    void allocationFailureGivesZero();

    void agreesWithPlainReading_data();
    void agreesWithPlainReading();

    void resourcePath_data();
    void resourcePath();

    void refused_data();
    void refused();

private:
    QString write(const QString &fileName, const QByteArray &content) { return m_files.write(fileName, content); }

    ScratchFiles m_files;
};

void DBTypeDifferentialTest::initTestCase()
{
    QVERIFY(m_files.dir().isValid());
}

void DBTypeDifferentialTest::agreesWithPlainReading_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    const QString xml = QStringLiteral("project.xml");
    const QString json = QStringLiteral("project.json");
    const QString unicode = descriptorText(ChineseText, QStringLiteral("<?xml version=\"1.0\"?>\r\n"));

    // Encodings, as the parser detects and decodes them.
    QTest::newRow("UTF-8 declared") << xml << descriptor("x", declaration("UTF-8")) << 28;
    QTest::newRow("UTF-8 with byte-order mark") << xml << "\xef\xbb\xbf" + descriptor(ChineseText.toUtf8()) << 28;
    QTest::newRow("UTF-8, lone CR after the name")
        << xml << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO\r</ProjectType></ProjectInfo></Project>") << 0;
    QTest::newRow("UTF-16 LE with byte-order mark and CRLF") << xml << utf16(unicode, false) << 28;
    QTest::newRow("UTF-16 BE with byte-order mark and CRLF") << xml << utf16(unicode, true) << 28;
    QTest::newRow("UTF-16 LE without byte-order mark") << xml << utf16(unicode, false, false) << 28;
    QTest::newRow("UTF-16 LE, one trailing CRLF")
        << xml
        << utf16(QStringLiteral("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>\r\n"),
               false)
        << 28;
    QTest::newRow("UTF-16 BE, the product name in a CR byte")
        << xml
        << utf16(QStringLiteral("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>"
                                "<Note>\u4e0d\u0d0d</Note></Project>"),
               true)
        << 28;
    QTest::newRow("UTF-32 LE with byte-order mark") << xml << utf32(unicode, false) << 28;
    QTest::newRow("UTF-32 BE without byte-order mark") << xml << utf32(unicode, true, false) << 28;
    QTest::newRow("GBK declared") << xml << descriptor(ChineseGbk, declaration("GBK")) << 28;
    QTest::newRow("GB18030 declared") << xml << descriptor(ChineseGbk + "\x81\x30\x81\x30", declaration("GB18030"))
                                      << 28;
    QTest::newRow("GBK without declaration") << xml << descriptor(ChineseGbk) << 28;
    QTest::newRow("GBK declared as UTF-8") << xml << descriptor(ChineseGbk, declaration("UTF-8")) << 28;
    QTest::newRow("GB18030 without declaration") << xml << descriptor("\x81\x30\x81\x30" + ChineseGbk) << 28;
    QTest::newRow("Latin-1 declared") << xml << descriptor("caf\xe9", declaration("ISO-8859-1")) << 28;
    QTest::newRow("Latin-1 without declaration") << xml << descriptor("caf\xe9") << 28;
    QTest::newRow("cp1252 quotes in UTF-8") << xml << descriptor("\x93quoted\x94", declaration("UTF-8")) << 28;
    QTest::newRow("encoding ANSI") << xml << descriptor("x", declaration("ANSI")) << 28;
    QTest::newRow("encoding with a trailing space") << xml << descriptor("x", declaration("UTF-8 ")) << 28;
    QTest::newRow("product name in GBK declared") << xml
                                                  << declaration("GBK") + "<Project><ProjectInfo><ProjectType>"
            + ChineseGbk + "</ProjectType></ProjectInfo></Project>"
                                                  << 0;

    // What QXmlStreamReader refuses and the DOM parser takes.
    QTest::newRow("XML 1.1") << xml << descriptor("x", "<?xml version=\"1.1\"?>") << 28;
    QTest::newRow("undeclared namespace prefix")
        << xml
        << QByteArray("<Project x:a=\"1\"><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("xsi:nil without its xmlns") << xml << descriptor("<Code xsi:nil=\"true\"/>") << 28;
    QTest::newRow("prefixed elements") << xml << descriptor("<x:Code>1</x:Code>") << 28;
    QTest::newRow("undeclared entities") << xml << descriptor("&nbsp;&copy; 2024") << 28;
    QTest::newRow("undeclared entity in an attribute") << xml << descriptor("<Code a=\"&nbsp;\"/>") << 28;
    QTest::newRow("undeclared entity in the product name")
        << xml << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO&x;</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("control character") << xml << descriptor("a\x01z") << 28;
    QTest::newRow("duplicate attributes") << xml << descriptor("<Code a=\"1\" a=\"2\"/>") << 28;
    QTest::newRow("character reference to a surrogate") << xml << descriptor("&#xD800;") << 28;
    QTest::newRow("invalid UTF-8 in a comment") << xml << "<!-- \xff\xfe -->" + descriptor("x") << 28;
    QTest::newRow("internal entity over 4,096 characters, used once")
        << xml << descriptor("&long;", "<!DOCTYPE Project [<!ENTITY long \"" + QByteArray(5000, 'x') + "\">]>") << 28;
    QTest::newRow("noncharacter ends the document")
        << xml
        << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>\xef\xbf\xbf<")
        << 28;

    // Other shapes of ordinary descriptors.
    QTest::newRow("internal subset with an entity")
        << xml
        << QByteArray("<!DOCTYPE Project [<!ENTITY t \"TESSARO\">]><Project><ProjectInfo><ProjectType>&t;"
                      "</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("entity declared after the one that uses it")
        << xml
        << QByteArray("<!DOCTYPE Project [<!ENTITY t \"TESS&u;\"><!ENTITY u \"ARO\">]><Project><ProjectInfo>"
                      "<ProjectType>&t;</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("entity that holds elements")
        << xml
        << QByteArray("<!DOCTYPE Project [<!ENTITY i \"<ProjectInfo><ProjectType>TESSARO</ProjectType>"
                      "</ProjectInfo>\">]><Project>&i;</Project>")
        << 28;
    QTest::newRow("parameter entity declaring an entity")
        << xml
        << QByteArray("<!DOCTYPE Project [<!ENTITY % p \"<!ENTITY t 'TESSARO'>\">%p;]><Project><ProjectInfo>"
                      "<ProjectType>&t;</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("recursive entity") << xml
                                      << QByteArray("<!DOCTYPE Project [<!ENTITY e \"&e;\">]><Project><ProjectInfo>"
                                                    "<ProjectType>TESSARO&e;</ProjectType></ProjectInfo></Project>")
                                      << 0;
    QTest::newRow("external DTD, not fetched")
        << xml << descriptor("x", "<!DOCTYPE Project SYSTEM \"project.dtd\">") << 28;
    QTest::newRow("CDATA") << xml
                           << QByteArray("<Project><ProjectInfo><ProjectType><![CDATA[TESS]]>ARO</ProjectType>"
                                         "</ProjectInfo></Project>")
                           << 28;
    QTest::newRow("character references")
        << xml
        << QByteArray("<Project><ProjectInfo><ProjectType>&#84;&#x45;SSARO</ProjectType></ProjectInfo></Project>")
        << 28;
    QTest::newRow("comments and processing instructions before the root")
        << xml << descriptor("x", "<?xml version=\"1.0\"?><!-- saved --><?editor version=\"2\"?>\n<!---->") << 28;
    QTest::newRow("percent signs and ampersands in text")
        << xml << descriptor(QByteArray("C%3A%5Cdata &amp; more ").repeated(2000)) << 28;
    {
        QString chinese;
        for (int i = 0; i < 12000; ++i)
            chinese += ChineseText + QStringLiteral("&amp;");
        QTest::newRow("120 KB in UTF-16, Chinese") << xml << utf16(descriptorText(chinese), false) << 28;
    }
    QTest::newRow("GBK with 4,097 percent signs") << xml << descriptor(ChineseGbk + QByteArray(4097, '%')) << 28;
    QTest::newRow("1,024 levels") << xml << deep(1024) << 28;
    QTest::newRow("a million small elements")
        << xml << deep(2, "<Project>" + QByteArray("<a/>").repeated(1000000)) << 28;
    QTest::newRow("10 MB list of items") << xml << itemList(160000) << 28;
    QTest::newRow("expansion within the bound") << xml << expansion(16000) << 28;

    // The JSON path reads as the plain reading does.
    QTest::newRow("JSON with CRLF") << json << QByteArray("{\r\n\"data\":\r\n{\"subject\":\"VASS\"}\r\n}\r\n") << 14;
    QTest::newRow("JSON with byte-order mark")
        << json << QByteArray("\xef\xbb\xbf{\"data\":{\"subject\":\"VASS\"}}") << 14;
    QTest::newRow("JSON with invalid UTF-8")
        << json << QByteArray("{\"data\":{\"subject\":\"VASS\",\"x\":\"\xff\"}}") << 0;
}

void DBTypeDifferentialTest::agreesWithPlainReading()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());
    if (content.size() > MaxSanitizedSize)
        QSKIP("megabytes: a minute under the sanitizers");
    if (PlainReadingIsReference)
        QCOMPARE(plainReadingInChild(path), dbType);
    QCOMPARE(GetDBTypeByFile(path), dbType);
}

void DBTypeDifferentialTest::resourcePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("dbType");
    QTest::newRow("XML") << QStringLiteral(":/descriptors/tessaro.xml") << 28;
    QTest::newRow("JSON") << QStringLiteral(":/descriptors/vass.json") << 14;
    QTest::newRow("missing") << QStringLiteral(":/descriptors/missing.xml") << 0;
}

// Qt's resources, which the system cannot open.
void DBTypeDifferentialTest::resourcePath()
{
    QFETCH(QString, path);
    QFETCH(int, dbType);
    QCOMPARE(plainReadingInChild(path), dbType);
    QCOMPARE(GetDBTypeByFile(path), dbType);
}

void DBTypeDifferentialTest::refused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("plainReading");
    const QByteArray prefixed = "<Project x:a=\"1\">";

    // Depth: the plain reading crashes at 3,000 to 5,000 levels on a 1 MB
    // stack; here it has 512 MB (and 100,000 levels would take it 35 s).
    QTest::newRow("depth: 1,025 levels") << deep(1025) << 28;
    QTest::newRow("depth: 10,000 levels") << deep(10000) << 28;
    QTest::newRow("depth: 10,000 levels after an undeclared prefix") << deep(10000, prefixed) << 28;
    QTest::newRow("depth: 10,000 levels after an undeclared entity") << deep(10000, "<Project>&x;") << 28;
    QTest::newRow("depth: 100,000 levels (not read plainly)") << deep(100000) << 0;
    QTest::newRow("depth: 2,000 levels opened by entities")
        << "<!DOCTYPE Project [<!ENTITY o \"<a>\"><!ENTITY c \"</a>\">]>"
            + deep(2, "<Project>" + QByteArray("&o;").repeated(2000) + QByteArray("&c;").repeated(2000))
        << 28;

    // Expansion: 17 million characters.
    QTest::newRow("expansion: in text") << expansion(17000) << 28;
    QTest::newRow("expansion: in an attribute") << expansion(17000, "attribute") << 28;
    QTest::newRow("expansion: parameter entity") << expansion(17000, "parameter") << 28;
}

// Each gives 0; the plain reading's own answer, where it is read (not 0),
// shows what the bound refuses.
void DBTypeDifferentialTest::refused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, plainReading);
    const QString path = write(QStringLiteral("hostile.xml"), content);
    QVERIFY(!path.isEmpty());
    if (content.size() > MaxSanitizedSize)
        QSKIP("megabytes: a minute under the sanitizers");
    if (PlainReadingIsReference && plainReading != 0)
        QCOMPARE(plainReadingInChild(path), plainReading);
    QCOMPARE(GetDBTypeByFile(path), 0);
}

// The plain reading lets std::bad_alloc reach the host, which dies of it.
void DBTypeDifferentialTest::allocationFailureGivesZero()
{
#ifdef VELLPUBLIC_SANITIZED
    QSKIP("the sanitizers reserve far more address space than the limit leaves");
#endif
    // One text of 64 million characters, which the parser holds whole.
    const QString path = write(QStringLiteral("text.xml"), deep(2, "<Project>" + QByteArray(64 << 20, 'x')));
    QVERIFY(!path.isEmpty());
    // Children first: memory that this process has used and freed stays
    // mapped, and a child could use it without mapping more.
    QCOMPARE(PlainReading::inChild(libraryShortOfMemory, path), 0);
    QCOMPARE(PlainReading::inChild(plainReadingShortOfMemory, path), PlainReading::Crashed);
    QCOMPARE(GetDBTypeByFile(path), 28);
}

QTEST_APPLESS_MAIN(DBTypeDifferentialTest)

#include "dbtypedifferentialtest.moc"
