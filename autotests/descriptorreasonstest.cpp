// The reason beside each 0 of the XML descriptor path, from the internal
// entry point that the export wraps: the same reading gives the answer and
// its reason. A malformed descriptor's reason is Qt 5's message, line and
// column, as QDomDocument::setContent() reports them on Qt 5.

#include "scratchfiles.h"
#include "vellpublic_p.h"
#include "xmlbounds_p.h"

#include <QDomDocument>
#include <QTest>

// Checks that the reader returns 0 with the exact expected reason, one table row per way to fail.
// reason_data() builds each descriptor in memory, and reason() writes it into the scratch
// directory, reads it back through dbTypeByFile() and compares the text. On Qt 5 the malformed
// rows are also parsed by QDomDocument, which checks the expected texts themselves. missingFile()
// stands apart because reason() needs a file that exists.
class DescriptorReasonsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and skips the test functions if it fails, so no row runs without a
    // directory to write in.
    void initTestCase() { QVERIFY(m_files.dir().isValid()); }

    void reason_data();
    void reason();

    void missingFile();

private:
    ScratchFiles m_files;
};

namespace
{
// The type goes in raw, not escaped, so a row can pass markup or references. 35 characters precede
// it on one line: its text starts at column 36, and the 'Z' of "&#xZ;" is at column 39.
QByteArray productType(const QByteArray &type)
{
    return "<Project><ProjectInfo><ProjectType>" + type + "</ProjectType></ProjectInfo></Project>";
}

// The default type is the accepted product name, so a row that leaves it out gets its 0 from the
// declarations. These start at column 20, after the 19 characters of the DOCTYPE opening.
QByteArray subset(const QByteArray &declarations, const QByteArray &type = "TESSARO")
{
    return "<!DOCTYPE Project [" + declarations + "]>" + productType(type);
}
} // namespace

void DescriptorReasonsTest::reason_data()
{
    using namespace VellPublicPrivate;
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // Malformed: Qt 5's message, line and column.
    const auto row = [](const char *name, const QByteArray &content, const char *message, int line, int column) {
        QTest::newRow(name) << content
                            << QStringLiteral("not well-formed XML: %1 at line %2, column %3")
                                   .arg(QLatin1String(message))
                                   .arg(line)
                                   .arg(column);
    };
    row("tag mismatch", "<Project>\n  <ProjectInfo>\n</Project>", "tag mismatch", 3, 10);
    row("empty file", "", "unexpected end of file", 1, 1);
    row("end of file after CRLF", "<Project>\r\n", "unexpected end of file", 2, 1);
    row("lone CR ends a line", "<Project>\r<a>\r</b>", "tag mismatch", 3, 4);
    // The emoji is four bytes in UTF-8 but two UTF-16 units, columns 10 and 11. The stray '<' is
    // at 12, and the error falls on the '<' after it, at 13.
    row("column counts UTF-16 units", "<Project>\xf0\x9f\x98\x80<</Project>", "error occurred while parsing content", 1,
        13);
    // The reference "&e;" takes columns 77 to 79 as written, 'x' is at 80 and the error is at the
    // second '<', 82. Counting the six inserted characters would move it.
    row("an entity's characters take no columns", subset("<!ENTITY e \"abcdef\">", "&e;x<"),
        "error occurred while parsing content", 1, 82);
    row("an entity ending in a line feed ends a line", subset("<!ENTITY e \"\n\">", "&e;x<"),
        "error occurred while parsing content", 3, 3);
    row("reference", productType("&#xZ;"), "error occurred while parsing reference", 1, 39);
    row("name expected", "<Project><1/></Project>", "error occurred while parsing element", 1, 11);
    row("recursive entity", subset("<!ENTITY e \"&e;\">", "&e;"), "recursive entities", 1, 76);
    // 4294967296 is 2^32, one more than 32 bits hold; the error is at the closing ';'.
    row("character reference beyond 32 bits", productType("&#4294967296;"), "error occurred while parsing reference", 1,
        48);
    row("XML declaration not first", " <?xml version=\"1.0\"?><Project/>", "invalid name for processing instruction", 1,
        7);
    row("three parameter entities", subset("<!ENTITY % a \"\"><!ENTITY % b \"\"><!ENTITY % c \"\"><!ENTITY d \"\">"),
        "DTD parsing exceeded recursion limit of 2.", 1, 68);
    {
        // Entity b expands to 5 * 1000 = 5000 characters, over 4096. The expected column is that
        // of the '>' ending the declaration of c, so c has to follow b.
        QByteArray big = "<!ENTITY a \"" + QByteArray(1000, 'x') + "\"><!ENTITY b \"&a;&a;&a;&a;&a;\"><!ENTITY c \"\">";
        QTest::newRow("Qt's expansion count")
            << subset(big)
            << QStringLiteral("not well-formed XML: The XML entity \"b\" expands to a string "
                              "that is too large to process (5000 characters > 4096). at line "
                              "1, column 1076");
    }

    // From here the XML is well-formed, and the rows go down the path in order: document element,
    // ProjectInfo, ProjectType, then the name.
    QTest::newRow("document element") << QByteArray("<project/>")
                                      << QStringLiteral("the document element is not \"Project\"");
    QTest::newRow("no ProjectInfo") << QByteArray("<Project><Info/></Project>")
                                    << QStringLiteral("no \"ProjectInfo\" element in \"Project\"");
    QTest::newRow("no ProjectType") << QByteArray("<Project><ProjectInfo/></Project>")
                                    << QStringLiteral("no \"ProjectType\" element in the first \"ProjectInfo\"");
    QTest::newRow("other product") << productType("VAS6")
                                   << QStringLiteral("the product name is not TESSARO: \"VAS6\"");
    QTest::newRow("empty product name") << productType("") << QStringLiteral("the product name is not TESSARO: \"\"");
    QTest::newRow("long product name") << productType(QByteArray(100, 'T'))
                                       << QStringLiteral("the product name is not TESSARO: \"%1...\" (100 characters)")
                                              .arg(QString(64, QLatin1Char('T')));
    // The external entity adds no text, but the space after it stays and is enough to make the
    // name differ.
    QTest::newRow("name after an unfetched entity") << subset("<!ENTITY z SYSTEM \"x\">", "TESSARO&z; ")
                                                    << QStringLiteral("the product name is not TESSARO: \"TESSARO \"");

    // Project is itself a level, so MaxXmlDepth nested elements inside it go one past the bound.
    // Nothing is closed: the refusal has to come before the end of the file is reached.
    QTest::newRow("depth") << "<Project>" + QByteArray("<a>").repeated(MaxXmlDepth)
                           << QStringLiteral("refused: elements nested deeper than 524288 levels");
    QTest::newRow("content model brackets")
        << "<!DOCTYPE Project [<!ELEMENT Project " + QByteArray(MaxXmlDepth + 1, '(') + ">]><Project/>"
        << QStringLiteral("refused: content model brackets nested deeper than 524288");
    // The entity's 4096 characters do not exceed Qt's own limit of 4096, so the total decides:
    // 33554432 / 4096 + 1 = 8193 references insert 33558528 characters.
    QTest::newRow("expansion") << subset("<!ENTITY e \"" + QByteArray(4096, 'x') + "\">",
        "<a b=\"" + QByteArray("&e;").repeated(MaxXmlExpansion / 4096 + 1) + "\"/>")
                               << QStringLiteral("refused: entity references insert more than 33554432 characters");
    QTest::newRow("declared entities") << subset("<!ENTITY e \"" + QByteArray(int(MaxXmlEntityBytes / 2), 'x')
        + "\">") << QStringLiteral("refused: the declared entities take more than 16777216 bytes");
    QTest::newRow("element name") << "<" + QByteArray(MaxXmlNameLength + 1, 'a') + "/>"
                                  << QStringLiteral("refused: a name longer than 65536 characters");
    QTest::newRow("entity name") << subset("<!ENTITY " + QByteArray(MaxXmlNameLength + 1, 'e') + " \"v\">")
                                 << QStringLiteral("refused: a name longer than 65536 characters");
    // Each name is exactly as long as allowed, so the limit on a single name does not apply.
    // 2097152 / 65536 = 32 of them fill the bound, and the 7 characters of "Project" pass it.
    const QByteArray longName(MaxXmlNameLength, 'a');
    QTest::newRow("open element names") << "<Project>"
            + ("<" + longName + ">").repeated(int(MaxXmlOpenNameCharacters / MaxXmlNameLength))
                                        << QStringLiteral(
                                               "refused: the open elements' names hold more than 2097152 characters");
}

// The reason; for a malformed descriptor, also that it names what Qt 5's
// DOM reports.
void DescriptorReasonsTest::reason()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    const QString path = m_files.write(QStringLiteral("project.xml"), content);
    QVERIFY(!path.isEmpty());
    QString given;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &given), 0);
    QCOMPARE(given, reason);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // The other reasons are the library's own, with no message from Qt to compare.
    if (!reason.startsWith(QLatin1String("not well-formed XML: ")))
        return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    // Namespace processing is off. The parse has to fail here, since the message and position are
    // filled in only for an error.
    QVERIFY(!document.setContent(&file, false, &message, &line, &column));
    QCOMPARE(given, QStringLiteral("not well-formed XML: %1 at line %2, column %3").arg(message).arg(line).arg(column));
#endif
}

void DescriptorReasonsTest::missingFile()
{
    const QString path = m_files.dir().filePath(QStringLiteral("missing.xml"));
    // Only the start of the reason is fixed; what follows the prefix may vary, as long as it
    // leaves out the path.
    QString given;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &given), 0);
    // The caller names the path; the reason does not repeat it.
    QVERIFY2(given.startsWith(QStringLiteral("cannot open the file: ")) && !given.contains(path), qPrintable(given));
}

// No application object is created, so the code under test has to work without one.
QTEST_APPLESS_MAIN(DescriptorReasonsTest)

#include "descriptorreasonstest.moc"
