// readingOfSuffix(), GetDBTypeByFile's own suffix finder, beside
// QFileInfo(path).suffix().toUpper(), which it writes out: the same suffix,
// and the JSON or XML reading exactly where that suffix is "JSON" or "XML".
// A table of the rule's edges, then seeded random paths.

#include "suffix_p.h"
#include "testrandom.h"

#include <QFileInfo>
#include <QTest>

namespace
{

using namespace VellPublicPrivate;

// Empty if the finder agrees with QFileInfo on @p path, otherwise both
// answers.
QString differenceFromQt(const QString &path)
{
    // toUpper() follows Unicode, so the result can be longer than the suffix or turn other letters
    // into ASCII capitals.
    const QString expected = QFileInfo(path).suffix().toUpper();
    const SuffixReading wanted = expected == QLatin1String("JSON") ? SuffixReading::Json
        : expected == QLatin1String("XML")                         ? SuffixReading::Xml
                                                                   : SuffixReading::Table;
    // A marker that shows up in the comparison if the finder reports the table without setting the
    // suffix.
    QString upper = QStringLiteral("untouched");
    const SuffixReading reading = readingOfSuffix(path, upper);
    // The upper-case text counts only for the table; for JSON and XML the reading alone is
    // compared.
    if (reading == wanted && (reading != SuffixReading::Table || upper == expected))
        return QString();
    const auto name = [](SuffixReading r) {
        return r == SuffixReading::Json ? QStringLiteral("JSON")
            : r == SuffixReading::Xml   ? QStringLiteral("XML")
                                        : QStringLiteral("the table");
    };
    // The path is cut to 80 characters because some are over 32,000 long; its full size is given
    // beside it.
    return QStringLiteral("\"%1\" (%2 characters): the finder reads %3 with \"%4\", QFileInfo's suffix is \"%5\"")
        .arg(path.left(80))
        .arg(path.size())
        .arg(name(reading), upper, expected);
}

} // namespace

class SuffixTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edges_data();
    void edges();
    void randomPaths();
};

void SuffixTest::edges_data()
{
    QTest::addColumn<QString>("path");

    // Without a length, fromUtf16 stops at the first NUL, which is why the row with a NUL in it
    // passes its six characters explicitly.
    const auto u = [](const char16_t *text) { return QString::fromUtf16(text); };
    QTest::newRow("XML") << QStringLiteral("/home/user/project.xml");
    QTest::newRow("XML in mixed case") << QStringLiteral("project.XmL");
    QTest::newRow("JSON") << QStringLiteral("a/b/project.json");
    QTest::newRow("JSON in capitals") << QStringLiteral("PROJECT.JSON");
    QTest::newRow("a table's suffix") << QStringLiteral("/home/user/projects/office block.vas5");
    QTest::newRow("only the last dot counts") << QStringLiteral("archive.xml.bak");
    QTest::newRow("a name that only begins with a dot") << QStringLiteral("dir/.xml");
    QTest::newRow("a dot at the end") << QStringLiteral("project.xml.");
    QTest::newRow("no dot") << QStringLiteral("dir/projectxml");
    QTest::newRow("no dot, no folder") << QStringLiteral("xml");
    // The last dot comes before the last separator, so there is no suffix.
    QTest::newRow("a dot in a folder's name only") << QStringLiteral("/data.xml/project");
    QTest::newRow("a folder path") << QStringLiteral("/data.xml/");
    QTest::newRow("dot and dot-dot") << QStringLiteral("..");
    QTest::newRow("the empty path") << QString();
    // Where a backslash is not a separator, the suffix here is "x\name".
    QTest::newRow("a backslash in the name") << QStringLiteral("dir.x\\name");
    QTest::newRow("a backslash before the suffix") << QStringLiteral("a\\b.xml");
    QTest::newRow("a drive letter") << QStringLiteral("C:project.xml");
    QTest::newRow("a drive letter before a dot") << QStringLiteral("C:.json");
    QTest::newRow("every ASCII letter and digit")
        << QStringLiteral("a.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // These lie just outside the ranges A to Z and a to z, or between them, and must come out
    // unchanged.
    QTest::newRow("the characters around the letters") << QStringLiteral("a.@[`{_~");
    QTest::newRow("XML with near letters") << QStringLiteral("a.xmk");
    QTest::newRow("JSON but one letter longer") << QStringLiteral("a.jsonx");
    // The escape ends before "s", which is no hex digit, so it is the single character 0x0A. That
    // differs from "J" (0x4A) only in the bit 0x40, which a comparison by loose masking would
    // miss.
    QTest::newRow("a letter that is 0x20 from a capital") << QStringLiteral("a.\x0asON");
    QTest::newRow("a NUL in the suffix") << QString::fromUtf16(u"a.x\0ml", 6);
    // Three characters become the four of "SSML", so the result cannot be written over the suffix
    // one for one.
    QTest::newRow("sharp s: two capitals") << u(u"a.\u00dfml");
    // Upper-cased this is exactly "JSON", so the JSON reading is expected although the suffix is
    // not ASCII.
    QTest::newRow("long s: the capital S") << u(u"a.j\u017fon");
    QTest::newRow("ligature ff: two capitals") << u(u"a.\ufb00");
    QTest::newRow("dotted capital I") << u(u"a.\u0130xml");
    QTest::newRow("n preceded by an apostrophe") << u(u"a.\u0149");
    // One letter in two UTF-16 units, which have to be upper-cased as a pair.
    QTest::newRow("a letter beyond the BMP") << u(u"a.\U00010428");
    QTest::newRow("accented letters") << u(u"projet.\u00e9t\u00e9");
    // Their capitals are full-width too, so this is not "XML".
    QTest::newRow("full-width letters") << u(u"a.\uff58\uff4d\uff4c");
    // 32,760 letters and the 7 characters of "/b.json" make 32,767, the largest signed 16-bit
    // number; the next row is one longer.
    QTest::newRow("32,767 characters") << QString(32760, QLatin1Char('a')) + QStringLiteral("/b.json");
    QTest::newRow("32,768 characters") << QString(32761, QLatin1Char('a')) + QStringLiteral("/b.json");
    QTest::newRow("a dot beyond 32,767 characters") << QString(40000, QLatin1Char('a')) + QStringLiteral(".xml");
    // Searched from the end, the separator comes only after 40,000 characters, and the dot before
    // it must not count.
    QTest::newRow("a separator beyond 32,767 characters")
        << QStringLiteral("x.xml/") + QString(40000, QLatin1Char('a'));
    QTest::newRow("a dot before 32,767 characters in a longer path")
        << QStringLiteral("a.") + QString(40000, QLatin1Char('b'));
}

void SuffixTest::edges()
{
    QFETCH(QString, path);
    const QString difference = differenceFromQt(path);
    if (!difference.isEmpty())
        QFAIL(qPrintable(difference));
}

void SuffixTest::randomPaths()
{
    // Each piece has room for a surrogate pair and its NUL. The dot stands in the list three times
    // and the slash twice, so that suffixes and folders come up often.
    static const char16_t pieces[][3] = {u"a", u"b", u"x", u"m", u"l", u"X", u"M", u"L", u"j", u"s", u"o", u"n", u"J",
        u"S", u"O", u"N", u".", u".", u".", u"/", u"/", u"\\", u":", u" ", u"\u00df", u"\u017f", u"\ufb00", u"\u0130",
        u"\u0149", u"\u00e9", u"\U00010428", u"\u0131", u"\uff58"};
    // The fixed seed gives the same paths on every run, so the number in a failure message leads
    // back to its path.
    Random random(20270103);
    for (int i = 0; i < 5000; ++i) {
        QString path;
        const int count = random.below(16);
        for (int k = 0; k < count; ++k)
            path += QString::fromUtf16(pieces[random.below(int(std::size(pieces)))]);
        // Now and then about the length beyond which Qt's positions overflow.
        if (random.chance(2))
            path.prepend(QString(32760 + random.below(16), QLatin1Char('a')));
        const QString difference = differenceFromQt(path);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("path %1: ").arg(i) + difference));
    }
}

QTEST_GUILESS_MAIN(SuffixTest)

#include "suffixtest.moc"
