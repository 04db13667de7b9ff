// GetDBTypeByFile beside the plain reading (plainreading.h) on descriptors
// that the test writes, judged by the oracle of descriptororacle.h: every
// row has the plain reading's answer beside it, and the library must give
// that answer or, where a row expects otherwise, 0 with a named refusal.
// The plain reading runs in a child process with a large stack and a time
// limit; the hostile rows run the library in a child too, on the host's
// small stack under a memory cap.

#include "descriptororacle.h"
#include "itemlist.h"
#include "plainreading.h"
#include "repeatedcontent.h"
#include "scratchfiles.h"
#include "unicodebytes.h"
#include "vellpublic.h"

#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <climits>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#else
#include <QElapsedTimer>
#include <QProcess>
#endif

namespace
{

using UnicodeBytes::utf16;
using UnicodeBytes::utf32;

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

// Descriptors of megabytes take a minute each under the sanitizers; the
// plain build reads them.
#ifdef VELLPUBLIC_SANITIZED
constexpr int MaxSanitizedSize = 1024 * 1024;
#else
constexpr int MaxSanitizedSize = INT_MAX;
#endif

// The product name's element with @p inner as its content, in a descriptor
// with @p dtd as its internal subset.
QByteArray productType(const QByteArray &inner, const QByteArray &dtd = QByteArray())
{
    return (dtd.isEmpty() ? QByteArray() : "<!DOCTYPE Project [" + dtd + "]>") + "<Project><ProjectInfo><ProjectType>"
        + inner + "</ProjectType></ProjectInfo></Project>";
}

// A subset that declares the entity @p name of @p length characters, and
// content that refers to it @p references times.
QByteArray references(const QByteArray &name, int length, int references, const QByteArray &more = QByteArray())
{
    return "<!DOCTYPE Project [<!ENTITY " + name + " \"" + QByteArray(length, 'x') + "\">]>"
        + deep(2, "<Project><Pad>" + ("&" + name + ";").repeated(references) + more + "</Pad>");
}

// The general entities @p count times in the form @p form, '#' standing
// for each one's number.
QByteArray declarations(const QByteArray &form, int count)
{
    return RepeatedContent {QByteArray(), form, count, QByteArray()}.bytes();
}

// A JSON descriptor of VASS listing @p count items, some 35 bytes each.
QByteArray jsonItems(int count)
{
    return RepeatedContent {"{\"data\":{\"subject\":\"VASS\",\"items\":[", "{\"id\":#,\"name\":\"item #\"},", count - 1,
        "{\"id\":0,\"name\":\"last\"}]}}"}
        .bytes();
}

// A descriptor naming TESSARO with one long run of one kind, of about
// @p bytes bytes.
struct LongRun
{
    QByteArray name;
    RepeatedContent content;
};
QList<LongRun> longRuns(qint64 bytes)
{
    const QByteArray type = "<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>";
    const QByteArray x(1024, 'x');
    const qint64 units = bytes / 1024;
    const auto run
        = [&](const QByteArray &name, const QByteArray &before, const QByteArray &unit, const QByteArray &after) {
              return LongRun {name, {before, unit, units, after}};
          };
    return {
        run("comment", "<Project>" + type + "<!--", x, "--></Project>"),
        run("processing instruction", "<Project>" + type + "<?pi ", x, "?></Project>"),
        run("CDATA section", "<Project>" + type + "<a><![CDATA[", x, "]]></a></Project>"),
        run("text", "<Project>" + type + "<a>", x, "</a></Project>"),
        run("white space", "<Project>" + type, QByteArray(1023, ' ') + '\n', "</Project>"),
        run("attribute value", "<Project>" + type + "<a b=\"", x, "\"/></Project>"),
        run("unused entity value", "<!DOCTYPE Project [<!ENTITY e \"", x, "\">]><Project>" + type + "</Project>"),
    };
}

// What the library's reading may use: the host's small stack, some memory
// beyond what it has, and a few seconds.
constexpr size_t HostStack = size_t(1) << 20;
constexpr quint64 HostMemory = quint64(192) << 20;
constexpr unsigned HostSeconds = 30;

// The library's reading on a thread with the host's small stack.
PlainReading::Reading readOnHostStack(const QString &path)
{
    PlainReading::Reading answer;
    QScopedPointer<QThread> thread(QThread::create([&] { answer = DescriptorOracle::library(path); }));
    thread->setStackSize(HostStack);
    thread->start();
    thread->wait();
    return answer;
}

#ifdef Q_OS_UNIX
int plainReadingInChild(const QString &path)
{
    return PlainReading::inChild(PlainReading::dbType, path);
}

PlainReading::Reading libraryShortOfMemory(const QString &path)
{
    PlainReading::limitAddressSpace(rlim_t(100) << 20);
    return DescriptorOracle::library(path);
}

int plainReadingShortOfMemory(const QString &path)
{
    PlainReading::limitAddressSpace(rlim_t(100) << 20);
    return PlainReading::dbType(path);
}
#else
// This program, which a child runs with "--read <path>".
QString programPath;
#endif

// The library's reading of @p path in a child, with the host's small stack
// and, where there is fork, a memory cap (Windows has no such cap here),
// for HostSeconds: its answer and reason, or a crash or time-out; @p cost
// what it cost (where there is fork, its peak memory too).
PlainReading::Reading libraryInChild(const QString &path, PlainReading::ChildCost *cost)
{
#ifdef Q_OS_UNIX
    return PlainReading::inChildWithReason(readOnHostStack, path, HostSeconds, HostStack, rlim_t(HostMemory), cost);
#else
    // No peak memory here; the wall time stands for the processor's.
    QElapsedTimer timer;
    timer.start();
    QProcess child;
    child.start(programPath, {QStringLiteral("--read"), path});
    if (!child.waitForFinished(int(HostSeconds) * 1000)) {
        child.kill();
        child.waitForFinished();
        return {PlainReading::TimedOut, QString()};
    }
    cost->milliseconds = timer.elapsed();
    if (child.exitStatus() != QProcess::NormalExit)
        return {PlainReading::Crashed, QString()};
    return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput())};
#endif
}

// The plain reading's answer beside a row: read here, or, where that
// costs far more than the test may spend, as it was read once (with an
// unbounded stack, on Qt 5.15 amd64) and written down.
struct Plain
{
    int answer;
    bool read;
};
Plain plain(int answer)
{
    return {answer, true};
}
Plain readOnce(int answer)
{
    return {answer, false};
}

} // namespace

Q_DECLARE_METATYPE(Plain)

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

    void hostile_data();
    void hostile();

    void longRun_data();
    void longRun();

private:
    QString write(const QString &fileName, const QByteArray &content) { return m_files.write(fileName, content); }
    void readInChild(const QString &path, int dbType, const Plain &plainReading);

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

    // The text of the first ProjectType as the DOM gives it: runs of
    // character data that are only white space are dropped, CDATA is kept.
    const QByteArray space = "<!ENTITY sp \" \">";
    QTest::newRow("name split by a comment") << xml << productType("TESS<!-- x -->ARO") << 28;
    QTest::newRow("name split by a processing instruction") << xml << productType("TESS<?x y?>ARO") << 28;
    QTest::newRow("name split by CDATA") << xml << productType("TE<![CDATA[SS]]>ARO") << 28;
    QTest::newRow("name split by references") << xml << productType("T&#69;S&t;O", "<!ENTITY t \"SAR\">") << 28;
    QTest::newRow("name split by nested elements") << xml << productType("TE<a>S<b>S</b>A</a><c/>RO") << 28;
    QTest::newRow("white space CDATA after the name") << xml << productType("TESSARO<![CDATA[ ]]>") << 0;
    QTest::newRow("white space before the name in one run") << xml << productType(" &#x20;TESSARO") << 0;
    QTest::newRow("white space run before an element") << xml << productType(" \r\n<a/>TESSARO") << 28;
    QTest::newRow("white space by reference before an element") << xml << productType("&#32;<a/>TESSARO") << 28;
    QTest::newRow("no-break space run before an element") << xml << productType("&#xA0;<a/>TESSARO") << 28;
    QTest::newRow("white space entity before the name") << xml << productType("&sp;TESSARO", space) << 0;
    QTest::newRow("white space entity before an element") << xml << productType("&sp;&sp;<a/>TESSARO", space) << 28;
    QTest::newRow("white space before an undeclared entity") << xml << productType(" &x;TESSARO") << 28;
    QTest::newRow("name in an entity after white space") << xml << productType("  &t;", "<!ENTITY t \"TESSARO\">") << 0;
    QTest::newRow("long product name") << xml << productType(QByteArray(100, 'T')) << 0;
    QTest::newRow("second ProjectInfo holds the name")
        << xml
        << QByteArray("<Project><ProjectInfo/><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>")
        << 0;
    QTest::newRow("second ProjectType holds the name")
        << xml
        << QByteArray("<Project><ProjectInfo><ProjectType>x</ProjectType><ProjectType>TESSARO</ProjectType>"
                      "</ProjectInfo></Project>")
        << 0;
    QTest::newRow("first ProjectType holds the name")
        << xml
        << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType><ProjectType>x</ProjectType>"
                      "</ProjectInfo><ProjectInfo/></Project>")
        << 28;
    QTest::newRow("ProjectType outside the first ProjectInfo")
        << xml << QByteArray("<Project><ProjectType>TESSARO</ProjectType><ProjectInfo/></Project>") << 0;
    QTest::newRow("ProjectType below a child of ProjectInfo")
        << xml << QByteArray("<Project><ProjectInfo><a><ProjectType>TESSARO</ProjectType></a></ProjectInfo></Project>")
        << 0;
    QTest::newRow("error after the name")
        << xml << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><a></Project>")
        << 0;
    QTest::newRow("Project inside another document element")
        << xml << "<Root>" + productType("TESSARO") + "</Root>" << 0;
    QTest::newRow("prefixed ProjectInfo")
        << xml << QByteArray("<Project><x:ProjectInfo><ProjectType>TESSARO</ProjectType></x:ProjectInfo></Project>")
        << 0;

    // Entity accounting: what is declared but never inserted costs nothing.
    QTest::newRow("self-referencing entity never used") << xml << productType("TESSARO", "<!ENTITY e \"&e;\">") << 28;
    QTest::newRow("reference whose name begins another")
        << xml << references("e", 1, 1, "abc;").replace("]>", "<!ENTITY eabc \"y\">]>") << 28;
    QTest::newRow("attribute default and unused external entity")
        << xml << productType("TESSARO", "<!ATTLIST Project a CDATA \"d&amp;\"><!ENTITY ext SYSTEM \"ext.xml\">") << 28;
    QTest::newRow("first reference after its declaration")
        << xml << productType("&t;", "<!ENTITY t \"TESSARO\">") << 28;
    {
        // The parameter entity's declaration ends at the end of the first
        // slice the reader decodes, its reference begins the next.
        const QByteArray head = "<!DOCTYPE Project [<!ENTITY % p \"<!ENTITY t 'TESSARO'>\"><!--";
        const QByteArray tail = "-->%p;]><Project><ProjectInfo><ProjectType>&t;</ProjectType></ProjectInfo></Project>";
        QTest::newRow("parameter reference at a slice boundary")
            << xml << head + QByteArray(1024 - head.size() - 3, 'x') + tail << 28;
        QTest::newRow("parameter reference in the slice of its declaration")
            << xml << head + QByteArray(100, 'x') + tail << 28;
    }

    // The JSON path reads as the plain reading does.
    QTest::newRow("JSON with CRLF") << json << QByteArray("{\r\n\"data\":\r\n{\"subject\":\"VASS\"}\r\n}\r\n") << 14;
    QTest::newRow("JSON with byte-order mark")
        << json << QByteArray("\xef\xbb\xbf{\"data\":{\"subject\":\"VASS\"}}") << 14;
    QTest::newRow("JSON with invalid UTF-8")
        << json << QByteArray("{\"data\":{\"subject\":\"VASS\",\"x\":\"\xff\"}}") << 0;
    QTest::newRow("JSON with a CR inside a string, which text mode drops")
        << json << QByteArray("{\"data\":{\"subject\":\"VA\rSS\"}}") << 14;

    // Realistic descriptors of any size are read: no size refusal.
    {
        const QByteArray small = jsonItems(1);
        QTest::newRow("JSON of 1 MiB and a byte")
            << json << QByteArray(small).insert(small.size() - 3, QByteArray(1048577 - small.size(), ' ')) << 14;
    }
    QTest::newRow("JSON of 13.9 MB: 400,000 small objects") << json << jsonItems(400000) << 14;
    // More than 16 members, "data" twice, lone surrogates escaped in names
    // beside names of U+FFFF, U+10000 and U+1F600: Qt 5 sorts the members
    // with std::sort, whose order of equal names beyond 16 members depends
    // on how every name compares, and a lone surrogate escaped compares with
    // a name in UTF-8 as U+FFFD. Qt 5 keeps the first "data" here.
    QTest::newRow("JSON: repeated data among names with lone surrogates")
        << json
        << QByteArray("{\"\xef\xbf\xbf\":0,\"\xf0\x90\x80\x80\":0,\"k2\":0,\"k3\":0,\"k4\":0,\"\xef\xbf\xbf\":0,"
                      "\"data\":{\"subject\":\"HUXS\"},\"\xf0\x9f\x98\x80\":0,\"k8\":0,\"k9\":0,\"\\udc00\":0,"
                      "\"k11\":0,\"\\udc00\":0,\"k13\":0,\"k14\":0,\"k15\":0,\"data\":{\"subject\":\"DRUS\"},"
                      "\"\\ud800\":0}")
        << 17;

    // Harmless internal subsets that a count of what Qt's reader might do
    // refused.
    {
        QByteArray dtd;
        for (int i = 0; i < 253; ++i)
            dtd += "<!ENTITY c" + QByteArray::number(i) + " \"x\">\n";
        for (int i = 0; i < 2250; ++i) {
            const QByteArray n = QByteArray::number(i);
            dtd += "<!ELEMENT item" + n + " (#PCDATA)>\n<!ATTLIST item" + n
                + " id CDATA #IMPLIED name CDATA #IMPLIED unit CDATA #IMPLIED price CDATA #IMPLIED>\n";
        }
        QTest::newRow("subset: 253 entities, then 4,500 ELEMENT and ATTLIST lines")
            << xml << productType("TESSARO", dtd) << 28;
    }
    QTest::newRow("subset: 1,000 entities and a comment of 70 KB")
        << xml
        << productType("TESSARO", declarations("<!ENTITY c# \"x\">", 1000) + "<!--" + QByteArray(70000, 'c') + "-->")
        << 28;
    QTest::newRow("subset: an entity of 4,096 characters 4,000 times in an attribute default")
        << xml
        << productType("TESSARO",
               "<!ENTITY big \"" + QByteArray(4096, 'x') + "\"><!ATTLIST Project a CDATA \""
                   + QByteArray("&big;").repeated(4000) + "\">")
        << 28;
    QTest::newRow("subset: 2,645 one-character entities")
        << xml << productType("TESSARO", declarations("<!ENTITY e# \"x\">\n", 2645)) << 28;

    // One long run of a kind, at a size that the plain reading reads here
    // (the rows of longRun have them at 100 MB).
    for (const LongRun &run : longRuns(1 << 20))
        QTest::newRow(("1 MB " + run.name).constData()) << xml << run.content.bytes() << 28;

    // Names: Qt 5's own tables of name characters (Unicode 13), which know
    // nothing of the characters new in Unicode 14.
    for (const char *character : {"\xe0\xa1\xb0", "\xe2\xb0\xaf", "\xea\x9f\x80"}) {
        const QByteArray tag = "element name with U+"
            + QByteArray::number(QString::fromUtf8(character).at(0).unicode(), 16).toUpper().rightJustified(4, '0')
            + ", new in Unicode 14";
        QTest::newRow(tag.constData()) << xml
                                       << "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><a"
                + QByteArray(character) + "/></Project>"
                                       << 0;
    }

    // An external entity is not fetched: its reference adds nothing, and
    // the white space beside it is a run of its own that is not only white
    // space once joined, so it stays in the text.
    const QByteArray external = "<!ENTITY z SYSTEM \"x\">";
    QTest::newRow("space after an external entity after the name") << xml << productType("TESSARO&z; ", external) << 0;
    QTest::newRow("space before an external entity before the name")
        << xml << productType(" &z;TESSARO", external) << 0;
    QTest::newRow("pretty-printed line end after an external entity")
        << xml << productType("TESSARO&z;\n      ", external) << 0;
    QTest::newRow("external entity right after the name") << xml << productType("TESSARO&z;", external) << 28;
}

void DBTypeDifferentialTest::agreesWithPlainReading()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = write(fileName, content);
    QVERIFY(!path.isEmpty());
    if (fileName.endsWith(QLatin1String(".xml")) && content.size() > MaxSanitizedSize)
        QSKIP("megabytes of XML: a minute under the sanitizers");
#ifdef Q_OS_UNIX
    if (PlainReadingIsReference)
        QCOMPARE(plainReadingInChild(path), dbType);
#endif
    const PlainReading::Reading answer = DescriptorOracle::library(path);
    QVERIFY2(answer.dbType == dbType, DescriptorOracle::describe(answer, dbType).constData());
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
#ifdef Q_OS_UNIX
    QCOMPARE(plainReadingInChild(path), dbType);
#endif
    const PlainReading::Reading answer = DescriptorOracle::library(path);
    QVERIFY2(answer.dbType == dbType, DescriptorOracle::describe(answer, dbType).constData());
}

void DBTypeDifferentialTest::hostile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<Plain>("plainReading");
    const QByteArray prefixed = "<Project x:a=\"1\">";
    const QByteArray head = "<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>";

    // Depth: nesting costs the reader heap, never stack. The plain reading
    // crashes at 2,000 to 4,000 levels on a 1 MiB stack; here it has 512 MB.
    QTest::newRow("depth: 1,025 levels") << deep(1025) << 28 << plain(28);
    QTest::newRow("depth: 10,000 levels") << deep(10000) << 28 << plain(28);
    QTest::newRow("depth: 10,000 levels after an undeclared prefix") << deep(10000, prefixed) << 28 << plain(28);
    QTest::newRow("depth: 10,000 levels after an undeclared entity") << deep(10000, "<Project>&x;") << 28 << plain(28);
    // 13 s for the plain reading.
    QTest::newRow("depth: 100,000 levels") << deep(100000) << 28 << readOnce(28);
    QTest::newRow("depth: 2,000 levels opened by entities")
        << "<!DOCTYPE Project [<!ENTITY o \"<a>\"><!ENTITY c \"</a>\">]>"
            + deep(2, "<Project>" + QByteArray("&o;").repeated(2000) + QByteArray("&c;").repeated(2000))
        << 28 << plain(28);
    // Brackets of a content model: checked for their shape, never nested
    // on the stack.
    const auto model = [&](int brackets) {
        return "<!DOCTYPE Project [<!ELEMENT Project " + QByteArray("(").repeated(brackets) + "a"
            + QByteArray(")").repeated(brackets) + ">]><Project>" + head + "</Project>";
    };
    QTest::newRow("brackets: 256") << model(256) << 28 << plain(28);
    QTest::newRow("brackets: 257") << model(257) << 28 << plain(28);
    QTest::newRow("brackets: 20,000") << model(20000) << 28 << plain(28);
    QTest::newRow("brackets: 5,000 from a parameter entity")
        << "<!DOCTYPE Project [<!ENTITY % b \"" + QByteArray("(").repeated(5000) + "a" + QByteArray(")").repeated(5000)
            + "\"><!ELEMENT Project %b;>]><Project>" + head + "</Project>"
        << 0 << plain(0);

    // Expansion: what entity references insert is bounded, far above the
    // 17 million characters of these rows (the plain reading's answer).
    QTest::newRow("expansion: 2^24 characters") << references("e", 4096, 4096) << 28 << plain(28);
    QTest::newRow("expansion: 2^24 characters and one more")
        << references("e", 4096, 4096, "&f;").replace("]>", "<!ENTITY f \"x\">]>") << 28 << plain(28);
    QTest::newRow("expansion: in text") << expansion(17000) << 28 << plain(28);
    QTest::newRow("expansion: in an attribute") << expansion(17000, "attribute") << 28 << plain(28);
    QTest::newRow("expansion: parameter entity") << expansion(17000, "parameter") << 28 << plain(28);
    QTest::newRow("expansion: nested entities used 5,000 times")
        << references("b", 0, 5000)
               .replace("<!ENTITY b \"\">", "<!ENTITY a \"" + QByteArray(1000, 'x') + "\"><!ENTITY b \"&a;&a;&a;&a;\">")
        << 28 << plain(28);
    QTest::newRow("expansion: whatever the padding after it")
        << expansion(17000) + "<!--" + QByteArray(32 << 20, ' ') + "-->" << 28 << plain(28);
    QTest::newRow("expansion: parameter references spelled as character references")
        << "<!DOCTYPE Project [<!ENTITY % b \"<!--" + QByteArray(1000, 'x') + "-->\"><!ENTITY % a \""
            + QByteArray("&#37;b;").repeated(1000) + "\">" + QByteArray("%a;").repeated(20) + "]><Project>" + head
            + "</Project>"
        << 28 << plain(28);
    QTest::newRow("expansion: general references built while expanding")
        << "<!DOCTYPE Project [<!ENTITY a \"&#38;\"><!ENTITY x \"" + QByteArray(1000, 'x') + "\">]><Project>" + head
            + "<Pad>" + QByteArray("&a;x;").repeated(20000) + "</Pad></Project>"
        << 28 << plain(28);
    // 2^28 characters out of 200 KB: refused. The plain reading takes 0.5
    // to 1 GB and 2 s.
    QTest::newRow("expansion: 2^28 characters") << references("e", 4096, 65536) << 0 << readOnce(28);
    QTest::newRow("expansion: 2^28 characters in an attribute")
        << references("e", 4096, 0, "<a b='" + QByteArray("&e;").repeated(65536) + "'/>") << 0 << readOnce(28);
    QTest::newRow("entities: 2,000 nested") << [] {
        QByteArray dtd = "<!ENTITY e0 \"TESSARO\">";
        for (int i = 1; i < 2000; ++i)
            dtd += "<!ENTITY e" + QByteArray::number(i) + " \"&e" + QByteArray::number(i - 1) + ";\">";
        return productType("&e1999;", dtd);
    }() << 28 << plain(28);

    // Attributes: the reader keeps none of them. The plain reading's tree
    // takes 270 MB for 1.8 million.
    const auto attributes = [](int count, const QByteArray &value = QByteArray()) {
        return deep(2, "<Project><a" + (" b=\"" + value + "\"").repeated(count) + "/>");
    };
    QTest::newRow("attributes: 2^18 in one tag") << attributes(1 << 18) << 28 << plain(28);
    QTest::newRow("attributes: one more") << attributes((1 << 18) + 1) << 28 << plain(28);
    QTest::newRow("attributes: 1.8 million in one tag") << attributes(1800000) << 28 << plain(28);
    QTest::newRow("attributes: values with = and >") << attributes(100000, "=>='") << 28 << plain(28);
    QTest::newRow("attributes: after a comment that looks like a tag")
        << "<!-- <x ' -->" + attributes((1 << 18) + 1) << 28 << plain(28);
    QTest::newRow("attributes: a comment that looks like a tag")
        << deep(2, "<Project><!-- <a " + QByteArray("k=v ").repeated((1 << 18) + 1) + "-->") << 28 << plain(28);
    QTest::newRow("attributes: 2^18 in each of two tags")
        << deep(2, "<Project>" + ("<a" + QByteArray(" b=\"\"").repeated(1 << 18) + "/>").repeated(2)) << 28
        << plain(28);

    // Declarations: what the reader holds of them is their text; Qt's
    // reader checks each general entity against all before it, which takes
    // the plain reading 18 s for 30,000 declarations.
    QTest::newRow("declarations: 30,000 entities")
        << productType("TESSARO", declarations("<!ENTITY e# \"v\">", 30000)) << 28 << readOnce(28);
    QTest::newRow("declarations: 1,000 entities")
        << productType("TESSARO", declarations("<!ENTITY e# \"v\">", 1000)) << 28 << plain(28);
    QTest::newRow("declarations: 30,000 notations and external entities") << productType("TESSARO",
        declarations("<!NOTATION n# SYSTEM \"n\"><!ENTITY x# SYSTEM \"x\"><!ENTITY u# SYSTEM \"u\" NDATA n0>", 30000))
                                                                          << 28 << plain(28);
    QTest::newRow("declarations: an unused value of 300,000 ampersands")
        << productType("TESSARO", "<!ENTITY e \"" + QByteArray("&#38;").repeated(300000) + "x;\">") << 28 << plain(28);
    // Out of a parameter entity: the plain reading takes 7 s for 20,000,
    // more than a minute for 60,000.
    const auto fromParameterEntity = [&](int count) {
        return "<!DOCTYPE Project [<!ENTITY % d \"" + declarations("<!ENTITY e# 'v'>", count) + "\">%d;]><Project>"
            + head + "</Project>";
    };
    QTest::newRow("declarations: 20,000 out of a parameter entity") << fromParameterEntity(20000) << 28 << readOnce(28);
    QTest::newRow("declarations: 60,000 out of a parameter entity") << fromParameterEntity(60000) << 28 << readOnce(28);

    // Harmless shapes.
    QTest::newRow("harmless: one tag with 100,000 attributes")
        << deep(2, "<Project><a" + QByteArray(" b=\"\"").repeated(100000) + "/>") << 28 << plain(28);
    QTest::newRow("harmless: 1.67 million = in a text")
        << deep(2, "<Project><a>" + QByteArray("k=v ").repeated(1670000) + "</a>") << 28 << plain(28);
    QTest::newRow("harmless: 1.67 million = in an attribute value")
        << deep(2, "<Project><a b=\"" + QByteArray("k=v ").repeated(1670000) + "\"/>") << 28 << plain(28);
    QTest::newRow("harmless: 1.67 million = in a comment")
        << deep(2, "<Project><!-- " + QByteArray("k=v ").repeated(1670000) + "-->") << 28 << plain(28);
    QTest::newRow("harmless: CDATA of 17 MB of k=v lines")
        << deep(2, "<Project><a><![CDATA[" + QByteArray("key=value\n").repeated(1700000) + "]]></a>") << 28
        << plain(28);
    QTest::newRow("harmless: 12 MB pretty-printed") << [] {
        QByteArray xml = "<Project>\n  <ProjectInfo>\n    <ProjectType>TESSARO</ProjectType>\n  </ProjectInfo>\n";
        while (xml.size() < 12 << 20)
            xml += "  <Item>\n    <Name>item</Name>\n    <Quantity>1</Quantity>\n  </Item>\n";
        return xml + "</Project>\n";
    }() << 28 << plain(28);
    QTest::newRow("harmless: 10 MB list of items") << itemList(160000) << 28 << plain(28);
    // Trees of 1.2 GB and more for the plain reading.
    QTest::newRow("harmless: 50 MB list of items") << itemList(800000) << 28 << readOnce(28);
    QTest::newRow("harmless: 5 million elements")
        << deep(2, "<Project>" + QByteArray("<a/>").repeated(5000000)) << 28 << readOnce(28);
}

// The library in a child with the host's small stack, a memory cap and a
// time limit: the row's answer, and a named refusal wherever that is not
// the plain reading's; the plain reading, with a large stack, where it is
// read here.
void DBTypeDifferentialTest::readInChild(const QString &path, int dbType, const Plain &plainReading)
{
    PlainReading::ChildCost cost;
    const PlainReading::Reading answer = libraryInChild(path, &cost);
    qInfo("%s: %d%s, %lld KB, %lld ms", QTest::currentDataTag(), answer.dbType,
        answer.reason.isEmpty() ? "" : qPrintable(QStringLiteral(" (%1)").arg(answer.reason)), cost.peakBytes / 1024,
        cost.milliseconds);
    QVERIFY2(answer.dbType == dbType,
        ("expected " + QByteArray::number(dbType) + ": " + DescriptorOracle::describe(answer, plainReading.answer))
            .constData());
    if (dbType != plainReading.answer)
        QVERIFY2(
            DescriptorOracle::isRefusal(answer), DescriptorOracle::describe(answer, plainReading.answer).constData());
#ifdef Q_OS_UNIX
    if (PlainReadingIsReference && plainReading.read)
        QCOMPARE(plainReadingInChild(path), plainReading.answer);
#endif
}

void DBTypeDifferentialTest::hostile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    QFETCH(Plain, plainReading);
    const QString path = write(QStringLiteral("hostile.xml"), content);
    QVERIFY(!path.isEmpty());
    if (content.size() > MaxSanitizedSize)
        QSKIP("megabytes of XML: a minute under the sanitizers");
    readInChild(path, dbType, plainReading);
}

// Descriptors of hundreds of megabytes, written from their shape and
// removed after their row: what the reader holds of a long run.
void DBTypeDifferentialTest::longRun_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<RepeatedContent>("content");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<Plain>("plainReading");
    // The plain reading takes 200 to 400 MB and seconds for each of these;
    // agreesWithPlainReading reads the same runs of 1 MB. The declared
    // entities are held, within a bound that 100 MB of an entity value and
    // a million declarations exceed: those two are refused.
    for (const LongRun &run : longRuns(100 << 20)) {
        const int dbType = run.name == "unused entity value" ? 0 : 28;
        QTest::newRow(("100 MB " + run.name).constData())
            << QStringLiteral("long.xml") << run.content << dbType << readOnce(28);
    }
    const RepeatedContent comment = longRuns(130 << 20).at(0).content;
    QTest::newRow("130 MiB comment") << QStringLiteral("long.xml") << comment << 28 << readOnce(28);
    // 455 MB for the plain reading.
    QTest::newRow("1,000,000 external entity declarations")
        << QStringLiteral("long.xml")
        << RepeatedContent {"<!DOCTYPE Project [", "<!ENTITY x# SYSTEM \"x\">", 1000000,
               "]><Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>"}
        << 0 << readOnce(28);
    QTest::newRow("JSON of 100 MB: 3 million small objects")
        << QStringLiteral("long.json")
        << RepeatedContent {"{\"data\":{\"subject\":\"VASS\",\"items\":[", "{\"id\":#,\"name\":\"item #\"},", 3000000,
               "{\"id\":0,\"name\":\"last\"}]}}"}
        << 14 << readOnce(14);
}

void DBTypeDifferentialTest::longRun()
{
    QFETCH(QString, fileName);
    QFETCH(RepeatedContent, content);
    QFETCH(int, dbType);
    QFETCH(Plain, plainReading);
#ifdef VELLPUBLIC_SANITIZED
    QSKIP("hundreds of megabytes: minutes under the sanitizers");
#endif
    const QString folder = m_files.newFolder();
    QVERIFY(!folder.isEmpty());
    const QString path = folder + QLatin1Char('/') + fileName;
    const auto removed = qScopeGuard([&] { QFile::remove(path); });
    QVERIFY(content.write(path));
    readInChild(path, dbType, plainReading);
}

// The plain reading lets std::bad_alloc reach the host, which dies of it;
// the library, short of memory, answers all the same: 28 where it holds
// little of the file, or 0 for the failed allocation.
void DBTypeDifferentialTest::allocationFailureGivesZero()
{
#ifndef Q_OS_UNIX
    QSKIP("no address space cap for a child here");
#endif
#ifdef VELLPUBLIC_SANITIZED
    QSKIP("the sanitizers reserve far more address space than the limit leaves");
#endif
    // One text of 64 million characters, which the DOM holds whole.
    const QString path = write(QStringLiteral("text.xml"), deep(2, "<Project>" + QByteArray(64 << 20, 'x')));
    QVERIFY(!path.isEmpty());
    // Children first: memory that this process has used and freed stays
    // mapped, and a child could use it without mapping more.
#ifdef Q_OS_UNIX
    const PlainReading::Reading shortOfMemory = PlainReading::inChildWithReason(libraryShortOfMemory, path);
    QVERIFY2(shortOfMemory.dbType == 28
            || (shortOfMemory.dbType == 0 && shortOfMemory.reason == QLatin1String("out of memory")),
        DescriptorOracle::describe(shortOfMemory, 28).constData());
    QCOMPARE(PlainReading::inChild(plainReadingShortOfMemory, path), PlainReading::Crashed);
#endif
    QCOMPARE(DescriptorOracle::library(path).dbType, 28);
}

int main(int argc, char **argv)
{
#ifndef Q_OS_UNIX
    // A child of libraryInChild(): one reading, its answer as the exit
    // code, its reason on standard output.
    if (argc == 3 && qstrcmp(argv[1], "--read") == 0) {
        const PlainReading::Reading answer = readOnHostStack(QString::fromLocal8Bit(argv[2]));
        std::fputs(answer.reason.toUtf8().constData(), stdout);
        return answer.dbType;
    }
    programPath = QString::fromLocal8Bit(argv[0]);
#endif
    DBTypeDifferentialTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "dbtypedifferentialtest.moc"
