// The XML reader's rules and bounds, one row each, and each row beside the
// plain reading (QDomDocument::setContent() of the file on Qt 5) wherever
// that can run: Qt 5.15's rules that the reader writes down (what is
// well-formed and where an error is reported, name characters, references
// and entities, white space and CDATA in text(), decoding), and every bound
// at its figure and one beyond. A row fails when its rule is changed by one:
// a boundary moved, a case of the rule turned the other way.
//
// Each row states the answer and reason of the library on every build,
// which on a Qt 5 build must also be the plain reading's; on Qt 6 the plain
// reading is no reference (its DOM reads with another parser), so the rows'
// statements, made against Qt 5, stand alone there.

#include "plainreading.h"
#include "scratchfiles.h"
#include "vellpublic_p.h"
#include "xmlbounds_p.h"
#include "xmlchars_p.h"
#include "xmlentities_p.h"

#include <QDomDocument>
#include <QTest>
#include <QTextCodec>
#include <QThread>

namespace
{

using namespace VellPublicPrivate;

constexpr bool PlainReadingIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

const QByteArray Head = "<Project><ProjectInfo><ProjectType>";
const QByteArray Tail = "</ProjectType></ProjectInfo></Project>";

// A descriptor whose product name is @p type, after a subset of @p dtd.
QByteArray typed(const QByteArray &type, const QByteArray &dtd = QByteArray())
{
    return (dtd.isNull() ? QByteArray() : "<!DOCTYPE Project [" + dtd + "]>") + Head + type + Tail;
}

// The product's descriptor with @p inner inside its document element.
QByteArray around(const QByteArray &inner, const QByteArray &dtd = QByteArray())
{
    return (dtd.isNull() ? QByteArray() : "<!DOCTYPE Project [" + dtd + "]>")
        + "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>" + inner + "</Project>";
}

QString quoted(const QString &text)
{
    if (text.size() <= 64)
        return QStringLiteral("\"%1\"").arg(text);
    return QStringLiteral("\"%1...\" (%2 characters)").arg(text.left(64)).arg(text.size());
}

QString notProduct(const QString &text)
{
    return QStringLiteral("the product name is not TESSARO: ") + quoted(text);
}

QString malformed(const char *message, int line, int column)
{
    return QStringLiteral("not well-formed XML: %1 at line %2, column %3")
        .arg(QLatin1String(message))
        .arg(line)
        .arg(column);
}

// The library's answer and reason in one text: "28", or the reason for 0.
QString libraryOutcome(const QString &path)
{
    QString reason;
    const int dbType = dbTypeByFile(path, &reason);
    return dbType != 0 ? QString::number(dbType) : reason;
}

// The plain reading's, in the same words.
QString plainOutcome(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("cannot open");
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, false, &message, &line, &column))
        return QStringLiteral("not well-formed XML: %1 at line %2, column %3").arg(message).arg(line).arg(column);
    const QDomElement project = document.documentElement();
    if (project.tagName() != QLatin1String("Project"))
        return QStringLiteral("the document element is not \"Project\"");
    const QDomElement info = project.firstChildElement(QStringLiteral("ProjectInfo"));
    if (info.isNull())
        return QStringLiteral("no \"ProjectInfo\" element in \"Project\"");
    const QDomElement type = info.firstChildElement(QStringLiteral("ProjectType"));
    if (type.isNull())
        return QStringLiteral("no \"ProjectType\" element in the first \"ProjectInfo\"");
    const QString text = type.text();
    return text.compare(QLatin1String("TESSARO"), Qt::CaseInsensitive) == 0 ? QStringLiteral("28") : notProduct(text);
}

#ifdef Q_OS_UNIX
// For the large rows: the library on a thread with a host's 1 MiB stack
// under a 64 MB address-space cap, and the plain reading with a large stack.
constexpr size_t HostStack = size_t(1) << 20;
constexpr rlim_t HostMemory = rlim_t(64) << 20;

int libraryReading(const QString &path)
{
    int dbType = 0;
    QScopedPointer<QThread> thread(QThread::create([&] { dbType = GetDBTypeByFile(path); }));
    thread->setStackSize(HostStack);
    thread->start();
    thread->wait();
    return dbType;
}
#endif

// A plain reading that these rows do not run: it would take longer than the
// test may.
constexpr int NotRead = -100;

#ifdef VELLPUBLIC_SANITIZED
constexpr qint64 MaxSanitizedSize = 4 << 20;
#else
constexpr qint64 MaxSanitizedSize = qint64(1) << 40;
#endif

} // namespace

class XmlReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_files.dir().isValid()); }

    void qtRules_data();
    void qtRules();

    void bounds_data();
    void bounds();

    void utf8AtSliceBoundaries_data();
    void utf8AtSliceBoundaries();

    void nameCharactersAreQt5s();
    void spaceIsQt5s();
    void entityBytesAreCounted();

private:
    ScratchFiles m_files;
};

void XmlReaderTest::qtRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("outcome");
    const QString yes = QStringLiteral("28");

    // Well-formedness: what Qt 5's reader takes that XML does not, and the
    // other way round.
    QTest::newRow("two document type declarations")
        << "<!DOCTYPE a><!DOCTYPE b [<!ENTITY t \"TESSARO\">]>" + typed("&t;") << yes;
    QTest::newRow("XML 1.1") << "<?xml version=\"1.1\"?>" + typed("TESSARO") << yes;
    QTest::newRow("XML declaration after white space")
        << " <?xml version=\"1.0\"?>" + typed("TESSARO") << malformed("invalid name for processing instruction", 1, 7);
    QTest::newRow("XML declaration in capitals")
        << "<?XML version=\"1.0\"?>" + typed("TESSARO") << malformed("invalid name for processing instruction", 1, 6);
    QTest::newRow("processing instruction named xml-stylesheet") << "<?xml-stylesheet x?>" + typed("TESSARO") << yes;
    QTest::newRow("standalone twice") << "<?xml version='1.0' standalone='yes' standalone='no'?>" + typed("TESSARO")
                                      << malformed("unexpected character", 1, 38);
    QTest::newRow("standalone neither yes nor no") << "<?xml version='1.0' standalone='maybe'?>" + typed("TESSARO")
                                                   << malformed("wrong value for standalone declaration", 1, 39);
    QTest::newRow("double quote in a single-quoted public id")
        << "<!DOCTYPE Project PUBLIC 'a\"b' \"s\">" + typed("TESSARO") << malformed("unexpected character", 1, 28);
    QTest::newRow("single quote in a double-quoted public id")
        << "<!DOCTYPE Project PUBLIC \"a'b\" \"s\">" + typed("TESSARO") << malformed("unexpected character", 1, 28);
    QTest::newRow("duplicate attributes") << "<Project a=\"1\" a=\"2\"><ProjectInfo><ProjectType>TESSARO" + Tail << yes;
    QTest::newRow("attributes without white space between")
        << "<Project a=\"1\"b=\"2\"><ProjectInfo><ProjectType>TESSARO" + Tail << yes;
    QTest::newRow("control character in text") << typed("TESS\x01"
                                                        "ARO")
                                               << notProduct(QStringLiteral("TESS\x01"
                                                                            "ARO"));
    QTest::newRow("]]> in text") << typed("]]>") << malformed("error occurred while parsing content", 1, 38);
    QTest::newRow("]]> after an element") << around("<a/>]]>") << yes;
    QTest::newRow("-- in a comment") << around("<!-- a -- b -->")
                                     << malformed("error occurred while parsing comment", 1, 80);
    QTest::newRow("comment <!-->-->") << around("<!-->-->") << yes;
    QTest::newRow("text after the document element")
        << typed("TESSARO") + "x" << malformed("unexpected character", 1, 81);

    // Name characters: Qt 5.15's Unicode 13 categories, not the build's.
    QTest::newRow("name character new in Unicode 14: U+0870")
        << around("<x\xe0\xa1\xb0/>") << malformed("error occurred while parsing element", 1, 73);
    QTest::newRow("name character new in Unicode 14: U+2C2F")
        << around("<x\xe2\xb0\xaf/>") << malformed("error occurred while parsing element", 1, 73);
    QTest::newRow("name character new in Unicode 14: U+A7C0")
        << around("<x\xea\x9f\x80/>") << malformed("error occurred while parsing element", 1, 73);
    QTest::newRow("a digit (Nd) cannot start a name")
        << around("<\xd9\xa0/>") << malformed("error occurred while parsing element", 1, 72);
    QTest::newRow("a digit (Nd) follows") << around("<a\xd9\xa0/>") << yes;
    QTest::newRow("a combining mark (Mn) follows") << around("<a\xcc\x81/>") << yes;
    QTest::newRow("a letter number (Nl) starts a name") << around("<\xe2\x85\xa0/>") << yes;
    QTest::newRow("middle dot (Po) in a name")
        << around("<a\xc2\xb7/>") << malformed("error occurred while parsing element", 1, 73);
    QTest::newRow("a character beyond the BMP in a name")
        << around("<a\xf0\x9f\x98\x80/>") << malformed("error occurred while parsing element", 1, 73);

    // Character references: QString::toUInt(), then QChar(uint).
    QTest::newRow("character reference keeps 16 bits") << typed("&#65620;ESSARO") << yes;
    QTest::newRow("character reference of 2^32 - 1") << typed("&#4294967295;") << notProduct(QString(QChar(0xffff)));
    QTest::newRow("character reference of 2^32")
        << typed("&#4294967296;") << malformed("error occurred while parsing reference", 1, 48);
    QTest::newRow("hexadecimal character reference of 2^32")
        << typed("&#x100000000;") << malformed("error occurred while parsing reference", 1, 48);
    QTest::newRow("character reference with leading zeros") << typed("&#x00000000000000054;ESSARO") << yes;
    QTest::newRow("character reference with a capital X")
        << typed("&#X54;ESSARO") << malformed("error occurred while parsing reference", 1, 38);

    // Entities.
    QTest::newRow("a predefined entity wins over a declared one")
        << typed("TESSARO&quot;", "<!ENTITY quot \"\">") << notProduct(QStringLiteral("TESSARO\""));
    QTest::newRow("the first declaration binds") << typed("&t;", "<!ENTITY t \"TESSARO\"><!ENTITY t \"OTHER\">") << yes;
    QTest::newRow("a parameter entity takes the name of a general one")
        << typed("&t;", "<!ENTITY % t \"x\"><!ENTITY t \"TESSARO\">") << notProduct(QString());
    QTest::newRow("an entity declared after the one that uses it")
        << typed("&t;", "<!ENTITY t \"TESS&u;\"><!ENTITY u \"ARO\">") << yes;
    QTest::newRow("an entity that holds elements") << QByteArray(
        "<!DOCTYPE Project [<!ENTITY i \"<ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>"
        "\">]><Project>&i;</Project>") << yes;
    QTest::newRow("an entity that opens and one that closes") << QByteArray(
        "<!DOCTYPE Project [<!ENTITY o \"<ProjectInfo><ProjectType>\"><!ENTITY c \"</ProjectType>\">]>"
        "<Project>&o;TESSARO&c;</ProjectInfo></Project>") << yes;
    QTest::newRow("a quote from an entity in an attribute value")
        << "<!DOCTYPE Project [<!ENTITY q '\"'>]><Project a=\"&q;\"><ProjectInfo><ProjectType>TESSARO" + Tail << yes;
    QTest::newRow("a '<' from an entity in an attribute value")
        << QByteArray("<!DOCTYPE Project [<!ENTITY l '&#60;'>]><Project a=\"&l;\"/>")
        << malformed("unexpected character", 1, 55);
    QTest::newRow("a parameter entity's quotes in an entity value")
        << typed("&t;", "<!ENTITY % p '\"'><!ENTITY t \"TESSARO%p;\">") << notProduct(QStringLiteral("TESSARO\""));
    QTest::newRow("an external entity in an attribute value")
        << QByteArray("<!DOCTYPE Project [<!ENTITY z SYSTEM 'z'>]><Project a='&z;'/>")
        << malformed("external parsed general entity reference not allowed in attribute value", 1, 58);
    QTest::newRow("an unparsed entity in content") << typed("&u;TESSARO", "<!ENTITY u SYSTEM 'u' NDATA n>")
                                                   << malformed("unparsed entity reference in wrong context", 1, 89);
    QTest::newRow("an unparsed entity in an entity value")
        << typed("TESSARO", "<!ENTITY u SYSTEM 'u' NDATA n><!ENTITY e \"&u;\">")
        << malformed("unparsed entity reference in wrong context", 1, 64);
    QTest::newRow("a recursive entity") << typed("&e;", "<!ENTITY e \"&e;\">")
                                        << malformed("recursive entities", 1, 76);
    QTest::newRow("a recursive entity never used") << typed("TESSARO", "<!ENTITY e \"&e;\">") << yes;
    // Texts open at once: at most one more than entities of the more
    // numerous kind (here one of each, a parameter entity's text and a
    // general one's inside it).
    QTest::newRow("as many texts open as entities, plus one")
        << typed("TESSARO", "<!ENTITY e \"v\"><!ENTITY % p \"<!ATTLIST a b CDATA '&e;'>\">%p;") << yes;
    QTest::newRow("an entity's character reference to U+FFFF ends the document")
        << typed("&e;", "<!ENTITY e \"&#xFFFF;\">") << malformed("unexpected end of file", 1, 81);

    // No more markup declarations once three parameter entities are declared.
    QTest::newRow("two parameter entities, then a declaration")
        << typed("TESSARO", "<!ENTITY % a \"\"><!ENTITY % b \"\"><!ENTITY d \"\">") << yes;
    QTest::newRow("three parameter entities, then a declaration")
        << typed("TESSARO", "<!ENTITY % a \"\"><!ENTITY % b \"\"><!ENTITY % c \"\"><!ENTITY d \"\">")
        << malformed("DTD parsing exceeded recursion limit of 2.", 1, 68);
    QTest::newRow("three parameter entities, then only a reference")
        << typed("TESSARO", "<!ENTITY % a \"\"><!ENTITY % b \"\"><!ENTITY % c \"\">%a;") << yes;

    // Qt 5's count of a general entity's expansion, at most 4,096, judged
    // when the next general entity is declared.
    const QByteArray k1 = QByteArray(1024, 'x');
    const QByteArray four = "<!ENTITY a \"" + k1 + "\"><!ENTITY b \"&a;&a;&a;&a;\">";
    QTest::newRow("expansion count of 4,096") << typed("TESSARO", four + "<!ENTITY c \"\">") << yes;
    QTest::newRow("expansion count of 4,097")
        << typed("TESSARO", four.left(four.size() - 2) + "x\"><!ENTITY c \"\">")
        << malformed("The XML entity \"b\" expands to a string that is too large to process (4097 characters > 4096).",
               1, 1098);
    QTest::newRow("expansion count of the last entity never judged")
        << typed("TESSARO", four.left(four.size() - 2) + "x\">") << yes;
    QTest::newRow("expansion count judged by a new name only")
        << typed("TESSARO", four.left(four.size() - 2) + "x\"><!ENTITY b \"\">") << yes;
    QTest::newRow("expansion count judged by a general entity only")
        << typed("TESSARO", four.left(four.size() - 2) + "x\"><!ENTITY % c \"\">") << yes;
    QTest::newRow("expansion count without the references it strikes") << typed("TESSARO",
        "<!ENTITY a \"" + QByteArray(4000, 'x') + "\"><!ENTITY b \"&a;" + QByteArray(96, 'y') + "\"><!ENTITY c \"\">")
                                                                       << yes;
    // c: its own 1,097, and b's count (500) and expanded size (500 + 2 * 1,000).
    QTest::newRow("expansion count adds an entity's own count and expanded size")
        << typed("TESSARO",
               "<!ENTITY a \"" + QByteArray(1000, 'x') + "\"><!ENTITY b \"&a;&a;" + QByteArray(500, 'y')
                   + "\"><!ENTITY c \"&b;" + QByteArray(1097, 'z') + "\"><!ENTITY d \"\">")
        << malformed("The XML entity \"c\" expands to a string that is too large to process (4097 characters > 4096).",
               1, 2681);
    QTest::newRow("expansion count of a reference to itself")
        << typed("TESSARO", "<!ENTITY e \"&e;" + QByteArray(1400, 'x') + "\"><!ENTITY f \"\">")
        << malformed("The XML entity \"e\" expands to a string that is too large to process (4200 characters > 4096).",
               1, 1450);
    QTest::newRow("expansion count strikes a joined reference of a later name")
        << typed("TESSARO",
               "<!ENTITY a \"" + QByteArray(2500, 'x') + "\"><!ENTITY b \"" + QByteArray(2000, 'y')
                   + "\"><!ENTITY c \"&#38;&a;b;\"><!ENTITY d \"\">")
        << malformed("The XML entity \"c\" expands to a string that is too large to process (4500 characters > 4096).",
               1, 4585);
    QTest::newRow("expansion count leaves a joined reference of an earlier name") << typed("TESSARO",
        "<!ENTITY a \"" + QByteArray(2500, 'x') + "\"><!ENTITY b \"" + QByteArray(2000, 'y')
            + "\"><!ENTITY c \"&#38;&b;a;\"><!ENTITY d \"\">") << yes;
    QTest::newRow("expansion count leaves a joined reference of the same name") << typed("TESSARO",
        "<!ENTITY a \"" + QByteArray(2000, 'x') + "\"><!ENTITY c \"&#38;&a;a;" + QByteArray(97, 'y')
            + "\"><!ENTITY d \"\">") << yes;
    QTest::newRow("expansion count wraps at 32 bits") << typed("TESSARO",
        "<!ENTITY r \"" + QByteArray(1 << 16, 'x') + "\"><!ENTITY s \"" + QByteArray("&r;").repeated(1 << 16)
            + "\"><!ENTITY t \"\">") << yes;

    // Text as QDomElement::text() gives it.
    QTest::newRow("white space runs are dropped") << typed(" <a/>TESSARO<b/>\r\n") << yes;
    QTest::newRow("a no-break space run is white space") << typed("&#xA0;<a/>TESSARO") << yes;
    QTest::newRow("an ideographic space run is white space") << typed("&#x3000;<a/>TESSARO") << yes;
    QTest::newRow("a zero-width space is not white space")
        << typed("&#x200B;<a/>TESSARO") << notProduct(QString(QChar(0x200b)) + QStringLiteral("TESSARO"));
    QTest::newRow("white space in the run of the name") << typed(" TESSARO") << notProduct(QStringLiteral(" TESSARO"));
    QTest::newRow("CDATA white space is kept")
        << typed("TESSARO<![CDATA[ ]]>") << notProduct(QStringLiteral("TESSARO "));
    QTest::newRow("the name split by CDATA, comments and elements")
        << typed("T<![CDATA[E]]>S<!---->S<a>A</a>R<?p?>O") << yes;
    QTest::newRow("an undeclared entity ends a run") << typed(" &x;TESSARO") << yes;
    QTest::newRow("an external entity does not: before the name")
        << typed(" &z;TESSARO", "<!ENTITY z SYSTEM \"x\">") << notProduct(QStringLiteral(" TESSARO"));
    QTest::newRow("an external entity does not: after the name")
        << typed("TESSARO&z; ", "<!ENTITY z SYSTEM \"x\">") << notProduct(QStringLiteral("TESSARO "));
    QTest::newRow("an external entity does not: a pretty-printed line after it")
        << typed("TESSARO&z;\r\n    ", "<!ENTITY z SYSTEM \"x\">") << notProduct(QStringLiteral("TESSARO\r\n    "));
    QTest::newRow("a lone CR is kept") << typed("TESSARO\r") << notProduct(QStringLiteral("TESSARO\r"));
    QTest::newRow("case folds: long s") << typed("TE\xc5\xbf\xc5\xbf"
                                                 "ARO")
                                        << yes;
    QTest::newRow("case folds: lower case") << typed("tessaro") << yes;
    QTest::newRow("case folds: no other letter")
        << typed("TESSAR\xe2\x93\x84") << notProduct(QStringLiteral("TESSAR\u24c4"));
    QTest::newRow("the second ProjectInfo is not looked at")
        << QByteArray("<Project><ProjectInfo/><ProjectInfo><ProjectType>TESSARO" + Tail)
        << QStringLiteral("no \"ProjectType\" element in the first \"ProjectInfo\"");

    // Lines and columns: lines end after LF, CRLF and a lone CR; columns
    // count UTF-16 units of the document, none of an entity's text.
    QTest::newRow("lines end after CRLF") << QByteArray("<Project>\r\n<a>\r\n</b>") << malformed("tag mismatch", 3, 4);
    QTest::newRow("lines end after a lone CR") << QByteArray("<Project>\r<a>\r</b>") << malformed("tag mismatch", 3, 4);
    QTest::newRow("columns count UTF-16 units") << QByteArray("<Project>\xf0\x9f\x98\x80<</Project>")
                                                << malformed("error occurred while parsing content", 1, 13);
    QTest::newRow("an entity's characters take no columns")
        << typed("&e;x<", "<!ENTITY e \"abcdef\">") << malformed("error occurred while parsing content", 1, 82);
    QTest::newRow("an entity ending in a line feed ends a line")
        << typed("&e;x<", "<!ENTITY e \"\n\">") << malformed("error occurred while parsing content", 3, 3);
    QTest::newRow("the end of the file") << QByteArray("<Project>\r\n") << malformed("unexpected end of file", 2, 1);

    // Decoding, as QXmlInputSource chooses the codec, in slices of 1,024 bytes.
    const QString document = QString::fromLatin1(typed("TESSARO"));
    const auto utf16 = [](const QString &text, bool bigEndian) {
        QByteArray bytes;
        for (const QChar c : text) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xff);
            bytes += bigEndian ? QByteArray {&high, 1} + QByteArray {&low, 1}
                               : QByteArray {&low, 1} + QByteArray {&high, 1};
        }
        return bytes;
    };
    const auto utf32 = [](const QString &text, bool bigEndian) {
        QByteArray bytes;
        for (const uint c : text.toUcs4()) {
            for (int i = 0; i < 4; ++i)
                bytes += char(c >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
        return bytes;
    };
    QTest::newRow("UTF-32 BE by its byte-order mark") << utf32(QChar(0xfeff) + document, true) << yes;
    QTest::newRow("UTF-32 LE by its byte-order mark") << utf32(QChar(0xfeff) + document, false) << yes;
    QTest::newRow("UTF-32 BE by its first '<'") << utf32(document, true) << yes;
    QTest::newRow("UTF-32 LE by its first '<'") << utf32(document, false) << yes;
    QTest::newRow("UTF-16 BE by its byte-order mark") << utf16(QChar(0xfeff) + document, true) << yes;
    QTest::newRow("UTF-16 LE by its first '<'") << utf16(document, false) << yes;
    QTest::newRow("UTF-16 LE declared UTF-16")
        << utf16(QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + document, false) << yes;
    QTest::newRow("UTF-16 BE with byte-order mark declared UTF-16LE") << utf16(
        QString(QChar(0xfeff)) + QString::fromLatin1("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>") + document, true)
                                                                      << malformed("unexpected end of file", 1, 1);
    QTest::newRow("UTF-8 byte-order mark declared GBK") << "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"GBK\"?>"
            + typed("TESSARO") << malformed("error occurred while parsing element", 1, 1);
    QTest::newRow("GBK declared") << "<?xml version=\"1.0\" encoding=\"GBK\"?>" + typed("\xcf\xee")
                                  << notProduct(QString::fromUtf8("项"));
    QTest::newRow("GBK declared in single quotes")
        << "<?xml version='1.0' encoding='GBK'?>" + typed("\xcf\xee") << notProduct(QString::fromUtf8("项"));
    QTest::newRow("an encoding named outside an XML declaration")
        << QByteArray("<Project encoding=\"GBK\"><ProjectInfo><ProjectType>\xcf\xee" + Tail)
        << notProduct(QString(2, QChar(0xfffd)));
    QTest::newRow("an encoding that the build does not know")
        << "<?xml version=\"1.0\" encoding=\"ANSI\"?>" + typed("TESSARO") << yes;
    QTest::newRow("U+FFFE in content ends the document") << typed("TESS\xef\xbf\xbe"
                                                                  "ARO")
                                                         << malformed("unexpected end of file", 1, 40);
    QTest::newRow("U+FFFF after the document element ends it") << typed("TESSARO") + "\xef\xbf\xbf junk <" << yes;
    {
        // A slice that decodes to nothing ends the document: HZ's "~\n" makes
        // no character (a codec of Linux builds: ICU's).
        QByteArray head = "<?xml version=\"1.0\" encoding=\"HZ-GB-2312\"?><Project><ProjectInfo><ProjectType>TESSARO"
                          "</ProjectType></ProjectInfo><Pad>";
        head += QByteArray(1024 - head.size(), 'x');
        QTest::newRow("a slice of 1,024 bytes that decodes to nothing")
            << head + QByteArray("~\n").repeated(512) + "y</Pad></Project>"
            << (QTextCodec::codecForName("HZ-GB-2312") ? malformed("unexpected end of file", 1, 1025) : yes);
    }
}

void XmlReaderTest::qtRules()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, outcome);
    const QString path = m_files.write(QStringLiteral("project.xml"), content);
    QVERIFY(!path.isEmpty());
    if (PlainReadingIsReference)
        QCOMPARE(plainOutcome(path), outcome);
    QCOMPARE(libraryOutcome(path), outcome);
}

void XmlReaderTest::utf8AtSliceBoundaries_data()
{
    QTest::addColumn<QByteArray>("content");
    // The answer of the plain reading on Qt 5 built with SSE2 (x86-64, the
    // DLL's Qt), which the library gives on every build.
    QTest::addColumn<QString>("outcome");
    // The plain reading's on Qt 5 built without SSE2 (Debian's i386 Qt),
    // whose UTF-8 codec differs at the slices' boundaries.
    QTest::addColumn<QString>("bytewise");

    // The first slice, 1,024 ASCII bytes, ending at the product name.
    QByteArray head = "<Project><ProjectInfo><!--";
    head += QByteArray(1024 - head.size() - 3 - 13, 'x') + "--><ProjectType>";
    QTest::newRow("U+FEFF beginning the second slice after ASCII is dropped") << head
            + "\xef\xbb\xbf"
              "TESSARO"
            + Tail << QStringLiteral("28") << notProduct(QChar(0xfeff) + QStringLiteral("TESSARO"));
    // An invalid byte that ends the first slice, in a comment: Qt 6's codec
    // would swallow the comment's first '-' with it.
    QByteArray cut = "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><!--";
    cut += QByteArray(1023 - cut.size(), 'x')
        + "\xc3"
          "--></Project>";
    QTest::newRow("an invalid byte cut by the first slice's end")
        << cut << QStringLiteral("28") << QStringLiteral("28");
}

void XmlReaderTest::utf8AtSliceBoundaries()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, outcome);
    QFETCH(QString, bytewise);
    const QString path = m_files.write(QStringLiteral("project.xml"), content);
    QVERIFY(!path.isEmpty());
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0) && defined(Q_PROCESSOR_X86_32) && defined(Q_OS_LINUX)
    QCOMPARE(plainOutcome(path), bytewise);
#elif QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCOMPARE(plainOutcome(path), outcome);
#endif
    QCOMPARE(libraryOutcome(path), outcome);
}

void XmlReaderTest::bounds_data()
{
    // The document: before, then unit count times, middle, second unit
    // count times, after; made by the test, so that the table stays small.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QByteArray>("middle");
    QTest::addColumn<QByteArray>("unit2");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("plainReading");
    const QString yes = QStringLiteral("28");
    const auto row
        = [](const char *name, const QByteArray &before, const QByteArray &unit, const QByteArray &middle,
              const QByteArray &unit2, qint64 count, const QByteArray &after, const QString &outcome, int plain) {
              QTest::newRow(name) << before << unit << middle << unit2 << count << after << outcome << plain;
          };
    const auto plain = [&](const char *name, const QByteArray &content, const QString &outcome, int plainReading) {
        row(name, content, QByteArray(), QByteArray(), QByteArray(), 0, QByteArray(), outcome, plainReading);
    };
    const QByteArray prefix = "<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo>";
    const QByteArray suffix = "</Project>";
    const QByteArray tessaro = typed("TESSARO");

    // The plain reading takes minutes at this depth; at 10,000 levels it
    // gives 28 (dbtypedifferentialtest).
    row("elements nested to the bound", prefix, "<a>", "", "</a>", MaxXmlDepth - 1, suffix, yes, NotRead);
    row("elements nested one deeper", prefix, "<a>", "", "</a>", MaxXmlDepth, suffix,
        QStringLiteral("refused: elements nested deeper than 524288 levels"), NotRead);
    const QByteArray model = "<!DOCTYPE Project [<!ELEMENT Project ";
    row("content model brackets to the bound", model, "(", "a", ")", MaxXmlDepth, ">]>" + tessaro, yes, 28);
    row("content model brackets one deeper", model, "(", "a", ")", MaxXmlDepth + 1, ">]>" + tessaro,
        QStringLiteral("refused: content model brackets nested deeper than 524288"), 28);

    // 2^25 characters: 8,192 references to 4,096.
    const QByteArray e4096 = "<!DOCTYPE Project [<!ENTITY e \"" + QByteArray(4096, 'x') + "\">";
    const QString expansion = QStringLiteral("refused: entity references insert more than 33554432 characters");
    const qint64 references = MaxXmlExpansion / 4096;
    row("expansion to the bound, in text", e4096 + "]>" + prefix + "<a>", "&e;", "", "", references, "</a>" + suffix,
        yes, 28);
    row("expansion one beyond, in text", e4096 + "<!ENTITY f \"x\">]>" + prefix + "<a>", "&e;", "", "", references,
        "&f;</a>" + suffix, expansion, 28);
    // A quote read inside an attribute value reads as its six-character
    // escape.
    const QByteArray quotes = QByteArray(100, '\'') + "\">]>" + prefix + "<a b=\"";
    row("expansion to the bound, quotes in an attribute",
        e4096 + "<!ENTITY q \"" + QByteArray(4096 - 6 * 100, 'x') + quotes, "&e;", "", "", references - 1,
        "&q;\"/>" + suffix, yes, 28);
    row("expansion one beyond, quotes in an attribute",
        e4096 + "<!ENTITY q \"" + QByteArray(4096 - 6 * 100 + 1, 'x') + quotes, "&e;", "", "", references - 1,
        "&q;\"/>" + suffix, expansion, 28);
    // A parameter entity's text in the subset, a space on either side.
    const QByteArray comment = "<!DOCTYPE Project [<!ENTITY % p \"<!--";
    row("expansion to the bound, a parameter entity", comment + QByteArray(4096 - 2 - 7, 'x') + "-->\">", "%p;", "", "",
        references, "]>" + tessaro, yes, 28);
    row("expansion one beyond, a parameter entity", comment + QByteArray(4096 - 2 - 7 + 1, 'x') + "-->\">", "%p;", "",
        "", references, "]>" + tessaro, expansion, 28);

    // The entity "e" with a value of v characters takes 2 * (1 + v) bytes, a
    // record and the index's first slots.
    const qint64 value = (MaxXmlEntityBytes - XmlEntities::RecordBytes - XmlEntities::FirstIndexBytes) / 2 - 1;
    const QByteArray entity = "<!DOCTYPE Project [<!ENTITY e \"";
    row("declared entities to the bound", entity, "v", "", "", value, "\">]>" + tessaro, yes, 28);
    row("declared entities one character beyond", entity, "v", "", "", value + 1, "\">]>" + tessaro,
        QStringLiteral("refused: the declared entities take more than 16777216 bytes"), 28);

    const QString name = QStringLiteral("refused: a name longer than 65536 characters");
    row("an element name to the bound", prefix + "<", "a", "", "", MaxXmlNameLength, "/>" + suffix, yes, 28);
    row("an element name one longer", prefix + "<", "a", "", "", MaxXmlNameLength + 1, "/>" + suffix, name, 28);
    row("an entity name to the bound", "<!DOCTYPE Project [<!ENTITY ", "e", "", "", MaxXmlNameLength,
        " \"v\">]>" + tessaro, yes, 28);
    row("an entity name one longer", "<!DOCTYPE Project [<!ENTITY ", "e", "", "", MaxXmlNameLength + 1,
        " \"v\">]>" + tessaro, name, 28);
    row("a reference name beyond the bound is undeclared", Head + "TESSARO&", "r", "", "", MaxXmlNameLength + 1,
        ";" + Tail, yes, 28);

    // The document element's seven characters, and names of 65,536.
    const QByteArray longName(MaxXmlNameLength, 'n');
    const qint64 names = (MaxXmlOpenNameCharacters - 7) / MaxXmlNameLength;
    const QByteArray last(int((MaxXmlOpenNameCharacters - 7) % MaxXmlNameLength), 'm');
    row("open element names to the bound", prefix, "<" + longName + ">", "<" + last + "></" + last + ">",
        "</" + longName + ">", names, suffix, yes, 28);
    row("open element names one beyond", prefix, "<" + longName + ">", "<" + last + "m></" + last + "m>",
        "</" + longName + ">", names, suffix,
        QStringLiteral("refused: the open elements' names hold more than 2097152 characters"), 28);

    // Long runs are never held: each of 100 MB within the cap.
    const qint64 run = 100 << 20;
    row("a comment of 100 MB", prefix + "<!--", "x", "", "", run, "-->" + suffix, yes, 28);
    row("a processing instruction of 100 MB", prefix + "<?p ", "x", "", "", run, "?>" + suffix, yes, 28);
    row("a CDATA section of 100 MB", prefix + "<a><![CDATA[", "x", "", "", run, "]]></a>" + suffix, yes, 28);
    row("a text of 100 MB", prefix + "<a>", "x", "", "", run, "</a>" + suffix, yes, 28);
    row("white space of 100 MB", prefix, " ", "", "", run, suffix, yes, 28);
    row("an attribute value of 100 MB", prefix + "<a b=\"", "x", "", "", run, "\"/>" + suffix, yes, 28);
    row("an unused entity value of 100 MB", entity, "v", "", "", run, "\">]>" + tessaro,
        QStringLiteral("refused: the declared entities take more than 16777216 bytes"), 28);
    row("a product name of 100 MB", Head, "x", "", "", run, Tail,
        QStringLiteral("the product name is not TESSARO: \"%1...\" (%2 characters)")
            .arg(QString(64, QLatin1Char('x')))
            .arg(run),
        0);
    row("a comment of 130 MiB", prefix + "<!--", "x", "", "", qint64(130) << 20, "-->" + suffix, yes, NotRead);
    row("a comment of 400 MB", prefix + "<!--", "x", "", "", qint64(400) << 20, "-->" + suffix, yes, NotRead);
    {
        // The plain reading takes minutes: it checks each new entity against
        // every one before it.
        QByteArray declarations;
        for (int i = 0; i < 60000; ++i)
            declarations += "<!ENTITY e" + QByteArray::number(i) + " 'v'>";
        plain("60,000 declarations from a parameter entity",
            typed("TESSARO", "<!ENTITY % d \"" + declarations + "\">%d;"), yes, NotRead);
    }
    {
        QByteArray declarations;
        for (int i = 0; i < 1000000; ++i)
            declarations += "<!ENTITY x" + QByteArray::number(i) + " SYSTEM \"x\">";
        plain("a million external entities", typed("TESSARO", declarations),
            QStringLiteral("refused: the declared entities take more than 16777216 bytes"), 28);
    }

    // Harmless shapes that the bounds let through.
    {
        QByteArray dtd;
        for (int i = 0; i < 253; ++i)
            dtd += "<!ENTITY c" + QByteArray::number(i) + " \"" + char('a' + i % 26) + "\">";
        for (int i = 0; i < 2250; ++i) {
            const QByteArray n = QByteArray::number(i);
            dtd += "\n<!ELEMENT item" + n + " (#PCDATA)>\n<!ATTLIST item" + n + " id CDATA #IMPLIED kind (a|b) \"a\">";
        }
        plain("253 entities and 4,500 element and attribute lists", typed("TESSARO", dtd), yes, 28);
    }
    {
        QByteArray dtd;
        for (int i = 0; i < 1000; ++i)
            dtd += "<!ENTITY c" + QByteArray::number(i) + " \"v\">";
        plain("1,000 entities and a 70 KB comment",
            typed("TESSARO", dtd + "<!--" + QByteArray(70 << 10, '-').replace("--", "- ") + "-->"), yes, 28);
    }
    row("an entity of 4,096 characters 4,000 times in an attribute default", e4096 + "<!ATTLIST a b CDATA \"", "&e;",
        "", "", 4000, "\">]>" + tessaro, yes, 28);
    {
        QByteArray dtd;
        for (int i = 0; i < 2645; ++i)
            dtd += "<!ENTITY c" + QByteArray::number(i) + " \"v\">";
        plain("2,645 one-character entities", typed("TESSARO", dtd), yes, 28);
    }
}

// In a child with a host's small stack and a 64 MB cap; the reason in this
// process; the plain reading in a child of its own, where it is run.
void XmlReaderTest::bounds()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, unit);
    QFETCH(QByteArray, middle);
    QFETCH(QByteArray, unit2);
    QFETCH(qint64, count);
    QFETCH(QByteArray, after);
    QFETCH(QString, outcome);
    QFETCH(int, plainReading);
    const qint64 size = before.size() + (unit.size() + unit2.size()) * count + middle.size() + after.size();
    if (size > MaxSanitizedSize)
        QSKIP("100 MB and more: minutes under the sanitizers");
    // Written a megabyte at a time: a 32-bit test could not hold 400 MB.
    const QString path = m_files.write(QStringLiteral("project.xml"), before);
    QVERIFY(!path.isEmpty());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        const auto repeat = [&](const QByteArray &part) {
            if (part.isEmpty())
                return true;
            const qint64 perChunk = qMax<qint64>(1, (1 << 20) / part.size());
            const QByteArray chunk = part.repeated(int(qMin(perChunk, count)));
            for (qint64 left = count; left > 0; left -= perChunk) {
                const QByteArray piece = left >= perChunk ? chunk : part.repeated(int(left));
                if (file.write(piece) != piece.size())
                    return false;
            }
            return true;
        };
        QVERIFY(
            repeat(unit) && file.write(middle) == middle.size() && repeat(unit2) && file.write(after) == after.size());
    }
    QCOMPARE(libraryOutcome(path), outcome);
#ifdef Q_OS_UNIX
    const int dbType = outcome == QLatin1String("28") ? 28 : 0;
    QCOMPARE(PlainReading::inChild(libraryReading, path, 60, HostStack, HostMemory), dbType);
    if (PlainReadingIsReference && plainReading != NotRead)
        QCOMPARE(PlainReading::inChild(PlainReading::dbType, path, 120), plainReading);
#else
    Q_UNUSED(plainReading);
#endif
    QFile::remove(path);
}

// The reader's table of name characters is Qt 5.15's, character by character.
void XmlReaderTest::nameCharactersAreQt5s()
{
    if (!PlainReadingIsReference)
        QSKIP("the table is Qt 5's; Qt 6's categories are newer");
    for (uint u = 0; u <= 0xffff; ++u) {
        const QChar c(u);
        XmlChars::NameClass expected = XmlChars::NameClass::None;
        if (u < 0x80) {
            if (c.isLetter() || u == '_' || u == ':')
                expected = XmlChars::NameClass::Start;
            else if (c.isDigit() || u == '-' || u == '.')
                expected = XmlChars::NameClass::Part;
        } else {
            const QChar::Category category = c.category();
            if ((category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other)
                || category == QChar::Number_Letter)
                expected = XmlChars::NameClass::Start;
            else if ((category >= QChar::Number_DecimalDigit && category <= QChar::Number_Other)
                || (category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing))
                expected = XmlChars::NameClass::Part;
        }
        if (XmlChars::nameClass(char16_t(u)) != expected)
            QFAIL(qPrintable(
                QStringLiteral("U+%1 is classed otherwise than Qt 5 classes it").arg(u, 4, 16, QLatin1Char('0'))));
    }
}

// What QString::simplified() takes for white space, as Qt 5.15 has it.
void XmlReaderTest::spaceIsQt5s()
{
    if (!PlainReadingIsReference)
        QSKIP("Qt 5's white space");
    for (uint u = 0; u <= 0xffff; ++u)
        QCOMPARE(XmlChars::isSpace(char16_t(u)), QChar(u).isSpace());
}

// The entities' count: two bytes a character, a record each, the index.
void XmlReaderTest::entityBytesAreCounted()
{
    XmlEntities entities(4096);
    const char16_t name[] = u"e";
    QVERIFY(entities.begin(name, 1));
    for (int i = 0; i < 10; ++i)
        QVERIFY(entities.append(u'v'));
    QVERIFY(entities.add(XmlEntities::Kind::General));
    QCOMPARE(entities.bytes(), 2 * 11 + XmlEntities::RecordBytes + XmlEntities::FirstIndexBytes);
    const qint64 room = (4096 - entities.bytes()) / 2;
    QVERIFY(entities.begin(u"f", 1));
    for (qint64 i = 1; i < room; ++i)
        QVERIFY(entities.append(u'w'));
    QCOMPARE(entities.bytes(), 4096 - (4096 - 2 * 11 - XmlEntities::RecordBytes - XmlEntities::FirstIndexBytes) % 2);
    QVERIFY(!entities.append(u'w'));
    QVERIFY(entities.refused());
}

QTEST_GUILESS_MAIN(XmlReaderTest)

#include "xmlreadertest.moc"
