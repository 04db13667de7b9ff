// XmlUtf8Decoder, the XML reader's UTF-8 decoder, beside a QTextDecoder of
// Qt's own UTF-8 codec (QTextCodec::codecForName("UTF-8")), slice by slice as
// QXmlInputSource hands it the bytes: what each slice decodes to must be the
// same. Edge sequences are cut at every boundary; seeded random mixes are fed
// in random slices.
//
// The reference is Qt 5's codec as it is built for x86-64 and for the DLL,
// which takes ASCII sixteen bytes at a time (SSE2). Other builds' codecs
// differ at slice boundaries: Qt 6's (Core5Compat) and Qt 5's without that
// path (Debian's i386 Qt) keep a byte-order mark that the reference drops,
// and Qt 6's treats a cut invalid sequence otherwise. There each edge row
// and the random mixes are held to digests of the reference's answers,
// written on an x86-64 Qt 5 build, and codecDifferences() states both
// answers: the library's, which is the reference's, and that build's Qt's.

#include "testrandom.h"
#include "xmlutf8_p.h"

#include <QCryptographicHash>
#include <QTest>
#include <QTextCodec>

#include <memory>
#include <utility>

namespace
{

using namespace VellPublicPrivate;

// Whether this build's Qt decodes as the reference does; if not, whether it
// is Qt 6's codec or Qt 5's without the sixteen-byte path.
enum class Codec { Reference, Qt6, Bytewise };
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
constexpr Codec ThisCodec = Codec::Qt6;
#elif defined(Q_PROCESSOR_X86_32) && defined(Q_OS_LINUX)
constexpr Codec ThisCodec = Codec::Bytewise;
#else
constexpr Codec ThisCodec = Codec::Reference;
#endif
constexpr bool QtIsReference = ThisCodec == Codec::Reference;

const QByteArray Mark = "\xef\xbb\xbf";

// What each slice of @p bytes, of the sizes @p slices, decodes to with the
// library's decoder. Each slice gets an output of exactly the room that
// decode() asks for, so that a sanitizer sees a unit written beyond it.
QStringList ours(const QByteArray &bytes, const QVector<int> &slices)
{
    XmlUtf8Decoder decoder;
    QStringList out;
    int at = 0;
    for (const int size : slices) {
        const std::unique_ptr<char16_t[]> units(new char16_t[size_t(size) + 1]);
        const int length = decoder.decode(bytes.constData() + at, size, units.get());
        out << QString(reinterpret_cast<const QChar *>(units.get()), length);
        at += size;
    }
    return out;
}

// The same with Qt's codec.
QStringList qts(const QByteArray &bytes, const QVector<int> &slices)
{
    const std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    QStringList out;
    int at = 0;
    for (const int size : slices) {
        out << decoder->toUnicode(bytes.constData() + at, size);
        at += size;
    }
    return out;
}

QString hex(const QByteArray &bytes, const QVector<int> &slices)
{
    QStringList parts;
    int at = 0;
    for (const int size : slices) {
        parts << QString::fromLatin1(bytes.mid(at, size).toHex(' '));
        at += size;
    }
    return parts.join(QLatin1String(" | "));
}

// A digest of what slices decoded to, to hold a build to the reference's
// answers: each slice's length, then its UTF-16 units, little-endian.
class Digest
{
public:
    void add(const QStringList &slices)
    {
        for (const QString &slice : slices) {
            QByteArray bytes;
            const auto put = [&](uint unit) { bytes.append(char(unit & 0xff)).append(char(unit >> 8)); };
            put(uint(slice.size()) & 0xffff);
            put(uint(slice.size()) >> 16);
            for (const QChar c : slice)
                put(c.unicode());
            m_hash.addData(bytes);
        }
        m_hash.addData(QByteArray(1, '/'));
    }
    QByteArray hex() const { return m_hash.result().toHex().left(16); }

private:
    QCryptographicHash m_hash {QCryptographicHash::Sha256};
};

// Decodes the slices with the library's decoder into @p digest; on a build
// whose Qt is the reference, also with Qt's codec. Empty if both decoded
// alike, otherwise both answers.
QString decodeBoth(const QByteArray &bytes, const QVector<int> &slices, Digest &digest)
{
    const QStringList mine = ours(bytes, slices);
    digest.add(mine);
    if (!QtIsReference)
        return QString();
    const QStringList theirs = qts(bytes, slices);
    if (mine == theirs)
        return QString();
    return QStringLiteral("%1: the library gives \"%2\", Qt \"%3\"")
        .arg(hex(bytes, slices), mine.join(QLatin1String(" | ")), theirs.join(QLatin1String(" | ")));
}

// Pieces that random inputs are made of: each a way a sequence may be
// right or wrong, and ASCII runs about the lengths at which the codec
// changes path.
QByteArray piece(Random &random)
{
    static const char *const sequences[] = {"\xc3\xa9", "\xdf\xbf", "\xe2\x82\xac", "\xe0\xa0\x80", "\xed\x9f\xbf",
        "\xee\x80\x80", "\xef\xbf\xbf", "\xf0\x9f\x98\x80", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf", "\xef\xbb\xbf",
        "\xef\xbb\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xc0\xaf", "\xc1\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xfe", "\x80", "\xbf", "\xc3", "\xe2\x82", "\xf0\x9f\x98",
        "\xef\xbb", "\xe2", "\xf0"};
    switch (random.below(4)) {
    case 0: {
        static const int runs[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33};
        QByteArray ascii(runs[random.below(int(std::size(runs)))], 'a');
        for (char &c : ascii)
            c = char(random.below(3) == 0 ? random.below(0x80) : 'a' + random.below(26));
        return ascii;
    }
    case 1:
        return QByteArray(1, char(random.below(256)));
    default:
        return QByteArray(sequences[random.below(int(std::size(sequences)))]);
    }
}

} // namespace

class XmlUtf8Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void edges_data();
    void edges();
    void randomMixes();
    void codecDifferences_data();
    void codecDifferences();
};

void XmlUtf8Test::edges_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The reference's answer for the bytes in one slice.
    QTest::addColumn<QString>("decoded");
    // A digest of its answers for every cutting that edges() makes.
    QTest::addColumn<QByteArray>("cuttings");

    const QString r(QChar(0xfffd));
    const QString a16(16, QLatin1Char('a'));
    QTest::newRow("ASCII") << QByteArray("<a>b</a>") << QStringLiteral("<a>b</a>") << QByteArray("dc6e80480cb4e0c1");
    QTest::newRow("NUL bytes") << QByteArray("\0a\0", 3) << QString::fromUtf16(u"\0a\0", 3)
                               << QByteArray("8832cb0513c689d3");
    QTest::newRow("two-byte sequences") << QByteArray("\xc2\x80\xc3\xa9\xdf\xbf") << QString::fromUtf16(u"\x80é\x7ff")
                                        << QByteArray("7f49610d2951c60f");
    QTest::newRow("three-byte sequences") << QByteArray("\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbd")
                                          << QString::fromUtf16(u"\x800€\xfffd") << QByteArray("b37e0e511d73cc53");
    QTest::newRow("four-byte sequence: a surrogate pair")
        << QByteArray("\xf0\x90\x80\x80\xf0\x9f\x98\x80") << QString::fromUtf16(u"\U00010000\U0001F600")
        << QByteArray("db7efc9ffc198d57");
    QTest::newRow("highest code point") << QByteArray("\xf4\x8f\xbf\xbf") << QString::fromUtf16(u"\U0010FFFF")
                                        << QByteArray("80dc35ed38bfc387");
    QTest::newRow("above U+10FFFF: one U+FFFD a byte")
        << QByteArray("\xf4\x90\x80\x80") << r.repeated(4) << QByteArray("568174a6113fc2db");
    QTest::newRow("lead bytes F5 to FF") << QByteArray("\xf5\x80\xf8\xfe\xff") << r.repeated(5)
                                         << QByteArray("395e78aa05a2551d");
    QTest::newRow("continuation bytes alone")
        << QByteArray("a\x80\xbf"
                      "b")
        << QString(QLatin1Char('a')) + r + r + QLatin1Char('b') << QByteArray("571ee5f37d1fdf3c");
    QTest::newRow("lead bytes C0 and C1: overlong")
        << QByteArray("\xc0\x80\xc1\xbf") << r.repeated(4) << QByteArray("47c7e6a3297c7bcf");
    QTest::newRow("overlong three-byte form")
        << QByteArray("\xe0\x80\xaf") << r.repeated(3) << QByteArray("3ce4d102beff3240");
    QTest::newRow("overlong four-byte form")
        << QByteArray("\xf0\x8f\xbf\xbf") << r.repeated(4) << QByteArray("568174a6113fc2db");
    QTest::newRow("encoded surrogates") << QByteArray("\xed\xa0\x80\xed\xbf\xbf") << r.repeated(6)
                                        << QByteArray("441d2bd589963d0c");
    QTest::newRow("around the surrogates") << QByteArray("\xed\x9f\xbf\xee\x80\x80")
                                           << QString::fromUtf16(u"\xd7ff\xe000") << QByteArray("207b1f50b621a5e0");
    QTest::newRow("noncharacters pass") << QByteArray("\xef\xbf\xbe\xef\xbf\xbf")
                                        << QString(QChar(0xfffe)) + QChar(0xffff) << QByteArray("4071ffb2bddcb7ef");
    QTest::newRow("lead byte before ASCII")
        << QByteArray("\xc3"
                      "A\xe2\x82"
                      "B")
        << r + QLatin1Char('A') + r + r + QLatin1Char('B') << QByteArray("8801c3cb22a1cb9d");
    QTest::newRow("lead byte before a lead byte")
        << QByteArray("\xe2\xc3\xa9") << r + QString::fromUtf16(u"é") << QByteArray("4002e5a7aa613542");
    QTest::newRow("truncated two-byte sequence at the end")
        << QByteArray("a\xc3") << QStringLiteral("a") << QByteArray("c5f71bf38bb884a9");
    QTest::newRow("truncated three-byte sequence at the end")
        << QByteArray("a\xe2\x82") << QStringLiteral("a") << QByteArray("811bd779c60aeb9d");
    QTest::newRow("truncated four-byte sequence at the end")
        << QByteArray("a\xf0\x9f\x98") << QStringLiteral("a") << QByteArray("8dbf308e0a3a5288");
    QTest::newRow("truncated sequence alone") << QByteArray("\xf0\x9f") << QString() << QByteArray("a6f1983ef90bfacb");
    QTest::newRow("byte-order mark at the start")
        << Mark + "<a/>" << QStringLiteral("<a/>") << QByteArray("f3ca2aec27ad9d3d");
    QTest::newRow("byte-order mark alone") << Mark << QString() << QByteArray("63e474faf8f6bbce");
    QTest::newRow("byte-order mark after a character")
        << "\xc3\xa9" + Mark << QString::fromUtf16(u"é\xfeff") << QByteArray("5897454216ff4c8b");
    QTest::newRow("byte-order mark after ASCII")
        << "a" + Mark << QString::fromUtf16(u"a\xfeff") << QByteArray("c8e400db3350107f");
    QTest::newRow("two byte-order marks") << Mark + Mark << QString(QChar(0xfeff)) << QByteArray("41319547c9bfd597");
    QTest::newRow("byte-order mark after an invalid byte")
        << "\x80" + Mark << r + QChar(0xfeff) << QByteArray("41edc07a0a68b3b8");
    QTest::newRow("byte-order mark after 7 ASCII bytes")
        << QByteArray(7, 'a') + Mark << QString(7, QLatin1Char('a')) + QChar(0xfeff) << QByteArray("3f04f8f40411a254");
    QTest::newRow("byte-order mark after 8 ASCII bytes")
        << QByteArray(8, 'a') + Mark << QString(8, QLatin1Char('a')) + QChar(0xfeff) << QByteArray("e42c0184096274ee");
    QTest::newRow("byte-order mark after 15 ASCII bytes")
        << QByteArray(15, 'a') + Mark << QString(15, QLatin1Char('a')) + QChar(0xfeff)
        << QByteArray("63bdc606f492331a");
    QTest::newRow("byte-order mark after 16 ASCII bytes")
        << QByteArray(16, 'a') + Mark << QString(16, QLatin1Char('a')) + QChar(0xfeff)
        << QByteArray("8270d317d5321478");
    QTest::newRow("byte-order mark after 32 ASCII bytes")
        << QByteArray(32, 'a') + Mark << QString(32, QLatin1Char('a')) + QChar(0xfeff)
        << QByteArray("7abaab5470430ab9");
    QTest::newRow("non-ASCII as the 8th byte")
        << QByteArray(7, 'a') + "\xc3\xa9" + QByteArray(16, 'b')
        << QString(7, QLatin1Char('a')) + QChar(0xe9) + QString(16, QLatin1Char('b')) << QByteArray("8dd5de662e70de98");
    QTest::newRow("non-ASCII as the 16th byte")
        << QByteArray(15, 'a') + "\xc3\xa9" + QByteArray(16, 'b')
        << QString(15, QLatin1Char('a')) + QChar(0xe9) + QString(16, QLatin1Char('b'))
        << QByteArray("9ab1555a633c41ad");
    QTest::newRow("non-ASCII as the 17th byte")
        << a16.toLatin1() + "\xc3\xa9" + QByteArray(16, 'b') << a16 + QChar(0xe9) + QString(16, QLatin1Char('b'))
        << QByteArray("2ea2cb3144958e12");
    QTest::newRow("invalid bytes inside a sixteen-byte run") << QByteArray(
        "aaa\x80"
        "aaaaaaa\xff"
        "aaaaaaaaaaaa") << QStringLiteral("aaa") + r + QLatin1String("aaaaaaa") + r + QLatin1String("aaaaaaaaaaaa")
                                                             << QByteArray("7025849c13c6dfcb");
    QTest::newRow("sixteen ASCII bytes, then the mark, then more")
        << a16.toLatin1() + Mark + "b" << a16 + QChar(0xfeff) + QLatin1Char('b') << QByteArray("4b49e108b8b2c9aa");
}

void XmlUtf8Test::edges()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, decoded);
    QFETCH(QByteArray, cuttings);

    const int n = int(bytes.size());
    QCOMPARE(ours(bytes, {n}), QStringList {decoded});
    if (QtIsReference)
        QCOMPARE(qts(bytes, {n}), QStringList {decoded});
    // Cut into two and three slices at every boundary, and byte by byte.
    QVector<QVector<int>> slicings;
    slicings << QVector<int>(n, 1);
    for (int i = 1; i < n; ++i) {
        slicings << QVector<int> {i, n - i};
        for (int j = i + 1; j < n; ++j)
            slicings << QVector<int> {i, j - i, n - j};
    }
    Digest digest;
    for (const QVector<int> &slices : std::as_const(slicings)) {
        const QString difference = decodeBoth(bytes, slices, digest);
        if (!difference.isEmpty())
            QFAIL(qPrintable(difference));
    }
    QCOMPARE(digest.hex(), cuttings);
}

void XmlUtf8Test::randomMixes()
{
    Random random(20270103);
    Digest digest;
    for (int input = 0; input < 4000; ++input) {
        QByteArray bytes;
        const int pieces = 1 + random.below(12);
        for (int i = 0; i < pieces; ++i)
            bytes += piece(random);
        QVector<int> slices;
        for (int left = int(bytes.size()); left > 0;) {
            const int size = qMin(left, random.below(8) == 0 ? 1024 : 1 + random.below(20));
            slices << size;
            left -= size;
        }
        const QString difference = decodeBoth(bytes, slices, digest);
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("input %1, ").arg(input) + difference));
    }
    // The reference's answers, on a build whose Qt is not the reference.
    QCOMPARE(digest.hex(), QByteArray("a6067a1e1bf0ad8d"));
}

void XmlUtf8Test::codecDifferences_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QVector<int>>("slices");
    // What each slice decodes to: the reference's answer, which the library
    // gives on every build, and Qt 6's and Qt 5's without the sixteen-byte
    // path.
    QTest::addColumn<QStringList>("reference");
    QTest::addColumn<QStringList>("qt6");
    QTest::addColumn<QStringList>("bytewise");

    const QString r(QChar(0xfffd));
    const QString mark(QChar(0xfeff));
    const QString a16(16, QLatin1Char('a'));
    const QString a7(7, QLatin1Char('a'));
    // The reference drops U+FEFF as a byte-order mark while no character has
    // gone through its byte-at-a-time path: ASCII runs do not.
    QTest::newRow("mark beginning the slice after sixteen ASCII bytes")
        << a16.toLatin1() + Mark << QVector<int> {16, 3} << QStringList {a16, QString()} << QStringList {a16, mark}
        << QStringList {a16, mark};
    QTest::newRow("mark completing a sequence cut after seven ASCII bytes")
        << a7.toLatin1() + Mark << QVector<int> {8, 2} << QStringList {a7, QString()} << QStringList {a7, mark}
        << QStringList {a7, mark};
    // A cut sequence that the next slice does not complete is one U+FFFD,
    // and that slice is decoded from its first byte on; Qt 6's codec loses
    // that byte.
    QTest::newRow("lead byte cut before ASCII")
        << QByteArray("\xc3"
                      "A")
        << QVector<int> {1, 1} << QStringList {QString(), r + QLatin1Char('A')} << QStringList {QString(), r}
        << QStringList {QString(), r + QLatin1Char('A')};
    QTest::newRow("lead byte cut before a sequence")
        << QByteArray("\xe2\xc3\xa9") << QVector<int> {1, 1, 1} << QStringList {QString(), r, QString(QChar(0xe9))}
        << QStringList {QString(), r, r} << QStringList {QString(), r, QString(QChar(0xe9))};
    QTest::newRow("encoded surrogate cut byte by byte")
        << QByteArray("\xed\xa0\x80") << QVector<int> {1, 1, 1} << QStringList {QString(), QString(), r + r}
        << QStringList {QString(), QString(), r} << QStringList {QString(), QString(), r + r};
}

void XmlUtf8Test::codecDifferences()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QVector<int>, slices);
    QFETCH(QStringList, reference);
    QFETCH(QStringList, qt6);
    QFETCH(QStringList, bytewise);

    QCOMPARE(ours(bytes, slices), reference);
    switch (ThisCodec) {
    case Codec::Reference:
        QCOMPARE(qts(bytes, slices), reference);
        break;
    case Codec::Qt6:
        QCOMPARE(qts(bytes, slices), qt6);
        break;
    case Codec::Bytewise:
        QCOMPARE(qts(bytes, slices), bytewise);
        break;
    }
}

QTEST_GUILESS_MAIN(XmlUtf8Test)

#include "xmlutf8test.moc"
