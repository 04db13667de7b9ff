// JSON descriptors as files: the plain reading beside the library (in a
// child, where there is fork), what text mode does to the bytes, what a
// hostile descriptor may cost, and the issue's findings. The answers in the
// rows are Qt 5's, the product's, on every build: on Qt 6 the plain reading
// keeps another member of a repeated name and is no reference.

#include "descriptorfile_p.h"
#include "jsonbounds_p.h"
#include "plainreading.h"
#include "scratchfiles.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QTest>
#include <QThread>

namespace
{

constexpr bool PlainReadingIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

// An object of the members @p names, the i-th with the value value(i).
template<typename Value> QByteArray jsonObject(const QList<QByteArray> &names, Value value)
{
    QByteArray object = "{";
    for (int i = 0; i < names.size(); ++i)
        object += (i ? ",\"" : "\"") + names.at(i) + "\":" + value(i);
    return object + '}';
}

// @p name @p count times.
QList<QByteArray> repeatedName(const QByteArray &name, int count)
{
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names.append(name);
    return names;
}

// Several "data" objects, the @p vass-th naming VASS and the others KEV.
QByteArray repeatedData(int count, int vass)
{
    return jsonObject(repeatedName("data", count),
        [&](int i) { return i == vass ? QByteArray(R"({"subject":"VASS"})") : QByteArray(R"({"subject":"KEV"})"); });
}

// One "data" object whose "subject" comes @p count times, VASS the @p vass-th.
QByteArray repeatedSubject(int count, int vass)
{
    return "{\"data\":" + jsonObject(repeatedName("subject", count), [&](int i) {
        return QByteArray(i == vass ? "\"VASS\"" : "\"KEV\"");
    }) + '}';
}

// A realistic descriptor: the subject, then a list of @p items small items.
QByteArray itemDescriptor(int items, const QByteArray &lineEnd = QByteArray())
{
    QByteArray json = "{\"data\":{\"subject\":\"VASS\",\"items\":[" + lineEnd;
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        json += (i ? "," + lineEnd : QByteArray()) + "{\"id\":" + n + ",\"name\":\"item " + n + "\",\"qty\":1.5}";
    }
    return json + lineEnd + "]}}" + lineEnd;
}

// The library on a thread with a host's small stack.
int readOnSmallStack(const QString &path)
{
    int dbType = -1;
    QScopedPointer<QThread> thread(QThread::create([&] { dbType = GetDBTypeByFile(path); }));
    thread->setStackSize(1 << 20);
    thread->start();
    thread->wait();
    return dbType;
}

// What a hostile descriptor may take: 64 MB beyond what the library holds
// when loaded, on the stack of a host's thread.
constexpr quint64 HostileBytes = quint64(64) << 20;

} // namespace

class JsonDescriptorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void duplicateNames_data();
    void duplicateNames();

    void besideThePlainReading_data();
    void besideThePlainReading();

    void findings_data();
    void findings();

#ifdef Q_OS_UNIX
    void hostile_data();
    void hostile();
#ifndef VELLPUBLIC_SANITIZED
    void realisticUnderCap();
    void repeatedReadingsKeepNoMemory();
#endif
#endif

private:
    ScratchFiles m_files;
};

void JsonDescriptorTest::duplicateNames_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<int>("qt6DBType");

    // dbType is Qt 5's answer, the product's; qt6DBType what Qt 6 alone gives.
    QTest::newRow("data 16 times, VASS last") << repeatedData(16, 15) << 14 << 14;
    QTest::newRow("data 17 times, VASS last") << repeatedData(17, 16) << 4 << 14;
    QTest::newRow("data 20 times, VASS last") << repeatedData(20, 19) << 4 << 14;
    QTest::newRow("data 20 times, VASS first") << repeatedData(20, 0) << 4 << 4;
    QTest::newRow("data 20 times, VASS second") << repeatedData(20, 1) << 14 << 4;
    QTest::newRow("data 100 times, VASS last") << repeatedData(100, 99) << 4 << 14;
    QTest::newRow("subject 16 times, VASS last") << repeatedSubject(16, 15) << 14 << 14;
    QTest::newRow("subject 17 times, VASS last") << repeatedSubject(17, 16) << 4 << 14;
    QTest::newRow("subject 20 times, VASS last") << repeatedSubject(20, 19) << 4 << 14;
    QTest::newRow("subject 20 times, VASS second") << repeatedSubject(20, 1) << 14 << 4;
    QTest::newRow("data 20 times, the kept one empty") << jsonObject(repeatedName("data", 20), [](int i) {
        return i == 1 ? QByteArray("{}") : QByteArray(R"({"subject":"VASS"})");
    }) << 0 << 14;
    QTest::newRow("data 20 times, the kept one a string") << jsonObject(repeatedName("data", 20), [](int i) {
        return i == 1 ? QByteArray(R"("VASS")") : QByteArray(R"({"subject":"VASS"})");
    }) << 0 << 14;
    {
        QList<QByteArray> names;
        for (int i = 0; i < 20; ++i)
            names.append(i % 2 ? "data" : "d\\u0061ta");
        QTest::newRow("data 20 times, every other one spelled with an escape") << jsonObject(names, [](int i) {
            return i == 19 ? QByteArray(R"({"subject":"VASS"})") : QByteArray(R"({"subject":"KEV"})");
        }) << 4 << 14;
    }
    QTest::newRow("data 20 times, the others arrays and objects") << jsonObject(repeatedName("data", 20), [](int i) {
        return i == 1 ? QByteArray(R"({"subject":"VASS"})")
                      : QByteArray(i % 2 ? R"([{"subject":"VASS"},[[]]])" : R"({"subject":{"a":[1]}})");
    }) << 14 << 0;
    {
        QList<QByteArray> names = repeatedName("x", 19);
        names.append("data");
        QTest::newRow("data once beside 19 repeated names")
            << jsonObject(names, [](int i) { return QByteArray(i == 19 ? R"({"subject":"VASS"})" : "1"); }) << 14 << 14;
    }
}

// Beyond 16 members, Qt 5 keeps another of several members with one name
// than Qt 6 does; every build answers as Qt 5.
void JsonDescriptorTest::duplicateNames()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    QFETCH(int, qt6DBType);
    const QString path = m_files.write(QStringLiteral("project.json"), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(GetDBTypeByFile(path), dbType);
    QCOMPARE(PlainReading::jsonDBType(content), QT_VERSION_MAJOR >= 6 ? qt6DBType : dbType);
}

void JsonDescriptorTest::besideThePlainReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");

    const QByteArray vass = R"({"data":{"subject":"VASS"})";
    const struct
    {
        const char *name;
        QByteArray content;
        int dbType;
    } rows[] = {
        {"pretty-printed", "{\n    \"data\": {\n        \"subject\": \"VASS\"\n    }\n}\n", 14},
        // Text mode drops every CR byte, wherever it stands.
        {"CRLF line ends", "{\r\n\"data\":\r\n{\"subject\":\"VASS\"}\r\n}\r\n", 14},
        {"CR inside the subject", "{\"data\":{\"subject\":\"VA\rSS\"}}", 14},
        {"CR inside a name", "{\"da\rta\":{\"subject\":\"VASS\"}}", 14},
        {"CR inside a literal and a number", vass + ",\"t\":t\rrue,\"n\":1\r2}", 14},
        {"CR inside the byte-order mark", "\xef\r\xbb\xbf" + vass + '}', 14},
        {"CR inside an escape", "{\"data\":{\"subject\":\"\\\ru0056\r\\u0041SS\"}}", 14},
        {"CR before the closing quote at the end", "[\"a\"\r", 0},
        {"CR bytes alone", "\r\r\r", 0},
        {"byte-order mark", "\xef\xbb\xbf" + vass + '}', 14},
        {"two byte-order marks", "\xef\xbb\xbf\xef\xbb\xbf" + vass + '}', 0},
        {"UTF-16 with byte-order mark", QByteArray("\xff\xfe{\0}\0", 6), 0},
        {"invalid UTF-8 in the subject", "{\"data\":{\"subject\":\"VASS\xff\"}}", 0},
        {"Latin-1 byte elsewhere", vass + ",\"x\":\"caf\xe9\"}", 0},
        {"GBK bytes elsewhere", vass + ",\"x\":\"\xd6\xd0\xce\xc4\"}", 0},
        {"UTF-8 surrogate elsewhere", vass + ",\"x\":\"\xed\xa0\x80\"}", 0},
        {"lone surrogate escape elsewhere", vass + R"(,"x":"\ud800"})", 14},
        {"escapes in the subject", R"({"data":{"subject":"\u0056A\SS"}})", 14},
        {"escaped NUL after the subject", R"({"data":{"subject":"VASS\u0000"}})", 0},
        {"NUL inside the subject", QByteArray("{\"data\":{\"subject\":\"VA\0SS\"}}", 28), 0},
        {"NUL after the document", vass + QByteArray("}\0", 2), 0},
        {"control character in the subject", "{\"data\":{\"subject\":\"VA\x01SS\"}}", 0},
        {"byte-order mark in the subject", "{\"data\":{\"subject\":\"\xef\xbb\xbfVASS\"}}", 14},
        {"long s in the subject", "{\"data\":{\"subject\":\"va\xc5\xbf\xc5\xbf\"}}", 14},
        {"full-width letter in the subject",
            "{\"data\":{\"subject\":\"\xef\xbc\xb6"
            "ASS\"}}",
            0},
        {"number beyond double", vass + ",\"n\":1e400}", 0},
        {"integer beyond 64 bits", vass + ",\"n\":123456789012345678901234567890}", 14},
        {"number with a trailing point", vass + ",\"n\":1.}", 14},
        {"trailing garbage", vass + "} x", 0},
        {"comment", vass + " /* c */}", 0},
        {"trailing comma", vass + ",}", 0},
        {"objects 1,024 deep",
            vass + ",\"d\":" + QByteArray("{\"a\":").repeated(1023) + '1' + QByteArray(1023, '}') + '}', 14},
        {"objects 1,025 deep",
            vass + ",\"d\":" + QByteArray("{\"a\":").repeated(1024) + '1' + QByteArray(1024, '}') + '}', 0},
        {"two data members", R"({"data":{"subject":"KEV"},"data":{"subject":"VASS"}})", 14},
        {"data repeated 20 times", repeatedData(20, 19), 4},
        {"subject repeated 20 times", repeatedSubject(20, 1), 14},
        {"names repeated deeper",
            R"({"data":{"subject":"VASS","l":[{"k":{"a":[1]},"k":{"b":2}},{"k":[[[]]],"k":[]}]},"e":{"f":{"g":[],"g":{}}}})",
            14},
        {"escaped name kept", R"({"data":[{"a":1}],"d\u0061ta":{"subject":"VASS"}})", 14},
        {"error inside a dropped value", R"({"data":{"subject":"KEV","x":[1,2}},"data":{"subject":"VASS"}})", 0},
        {"unterminated string", R"({"data":{"subject":"VASS"},"s":"abc)", 0},
        {"unterminated escape at the end", R"({"data":{"subject":"VASS"},"s":"abc\)", 0},
        {"empty file", QByteArray(), 0},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.content << row.dbType;
    // CR runs of one to three bytes after every k-th byte, across the
    // blocks' eight-byte steps.
    const QByteArray items = itemDescriptor(60, "\n  ");
    for (int k = 1; k <= 11; ++k) {
        QByteArray content;
        for (int i = 0; i < items.size(); ++i)
            content += items.at(i) + (i % k == 0 ? QByteArray(1 + i % 3, '\r') : QByteArray());
        QTest::addRow("CR bytes after every %d bytes", k) << content << 14;
    }
}

// The plain reading, in a child where there is fork, beside the library; a
// malformed descriptor gives Qt 5's own error at its offset.
void JsonDescriptorTest::besideThePlainReading()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = m_files.write(QStringLiteral("project.json"), content);
    QVERIFY(!path.isEmpty());
    QString reason;
    QCOMPARE(VellPublicPrivate::dbTypeByFile(path, &reason), dbType);
    if (!PlainReadingIsReference)
        return;
#ifdef Q_OS_UNIX
    QCOMPARE(PlainReading::inChild(PlainReading::dbType, path), dbType);
#endif
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QJsonParseError error;
    PlainReading::parseJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        QCOMPARE(
            reason, QStringLiteral("not well-formed JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    }
}

void JsonDescriptorTest::findings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");

    // 13.9 MB, which the library refused for its size.
    QTest::newRow("1: a realistic descriptor of 13.9 MB") << itemDescriptor(400000) << 14;
    // A copy of Qt 5's order of names that ranked a lone surrogate above the
    // BMP, where Qt 5 counts it as U+FFFD, gave 23 here on Qt 6.
    QTest::newRow("2: repeated data beside escaped lone surrogates")
        << QByteArray("{\"\xef\xbf\xbf\":0,\"\\ud800\":1,\"\xee\x80\x80\":2,\"\xef\xbf\xbf\":3,\"\\ud800\":4,"
                      "\"\\udc00\":5,\"data\":{\"subject\":\"HUXS\"},\"\xee\x80\x80\":7,\"\\ud800\":8,"
                      "\"\\ud800\":9,\"\\udc00\":10,\"\xef\xbf\xbf\":11,\"data\":{\"subject\":\"DRUS\"},"
                      "\"\xef\xbf\xbf\":13,\"\xef\xbf\xbf\":14,\"\xee\x80\x80\":15,\"\xef\xbf\xbd\":16}")
        << 17;
}

// The issue's findings, on a host's small stack; the plain reading's answer
// on this build beside the library's, in the log.
void JsonDescriptorTest::findings()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    const QString path = m_files.write(QStringLiteral("finding.json"), content);
    QVERIFY(!path.isEmpty());
    const int library = readOnSmallStack(path);
    const int plain = PlainReading::jsonDBType(content);
    qInfo("%s: library %d, plain reading %d (Qt %s)", QTest::currentDataTag(), library, plain, qVersion());
    QCOMPARE(library, dbType);
    if (PlainReadingIsReference)
        QCOMPARE(plain, dbType);
}

#ifdef Q_OS_UNIX
void JsonDescriptorTest::hostile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("reason");

    const QByteArray vass = R"({"data":{"subject":"VASS"})";
    const QString none;
    QTest::newRow("arrays 100,000 deep") << vass + ",\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']')
            + '}' << 0 << QStringLiteral("not well-formed JSON: too deeply nested document at offset 1055");
    QTest::newRow("a string of 100 MB") << vass + ",\"x\":\"" + QByteArray(100 << 20, 'a') + "\"}" << 14 << none;
    QTest::newRow("a name of 100 MB deeper down")
        << vass + ",\"x\":{\"" + QByteArray(100 << 20, 'a') + "\":0}}" << 14 << none;
    QTest::newRow("a number of 50 million digits")
        << vass + ",\"x\":0." + QByteArray(50 << 20, '7') + "}" << 14 << none;
    QTest::newRow("a subject of 50 MB") << "{\"data\":{\"subject\":\"" + QByteArray(50 << 20, 'v') + "\"}}" << 0
                                        << QStringLiteral("no table row has the subject code \"%1...\" (%2 characters)")
                                               .arg(QString(64, QLatin1Char('V')))
                                               .arg(50 << 20);
    QTest::newRow("10 million members deeper down")
        << vass + ",\"x\":{" + QByteArray("\"a\":0,").repeated(10000000) + "\"a\":0}}" << 14 << none;
    QTest::newRow("data repeated 200,000 times") << repeatedData(200000, 7) << 4 << none;
    {
        // A megabyte of names that Qt 5's sort compares to their ends; it
        // keeps the first "data" of the two.
        QList<QByteArray> names;
        for (int i = 0; i < 1000; ++i)
            names.append(QByteArray(1000, 'd') + QByteArray::number(i % 37));
        names.insert(500, "data");
        names.append("data");
        QTest::newRow("a megabyte of names alike to their ends") << jsonObject(names, [](int i) {
            return QByteArray(i == 500 ? R"({"subject":"KEV"})" : R"({"subject":"VASS"})");
        }) << 4 << none;
    }
    QTest::newRow("a name at the bound") << vass + ",\""
            + QByteArray(int(VellPublicPrivate::MaxJsonHeldBytes) - 12, 'a')
            + "\":0}" << 14 << none;
    QTest::newRow("names beyond the bound")
        << vass + QByteArray(",\"\":0").repeated(VellPublicPrivate::MaxJsonHeldNames) + '}' << 0
        << QStringLiteral("refused: more than %1 member names of the top-level object and its \"data\" object held")
               .arg(VellPublicPrivate::MaxJsonHeldNames);
}

// In a child, on a host's small stack, with 64 MB of address space beyond
// what the process has mapped: the answer, and the reason beside a 0.
void JsonDescriptorTest::hostile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    QFETCH(QString, reason);
    QString path = m_files.write(QStringLiteral("hostile.json"), content);
    QVERIFY(!path.isEmpty());
    content.clear();
    // The child says 1 when the reason was not the one expected.
    static QString expected;
    expected = reason;
    PlainReading::ChildCost cost;
    const int answer = PlainReading::inChild(
        [](const QString &path) {
            QString given;
            const int dbType = VellPublicPrivate::dbTypeByFile(path, &given);
            return dbType == 0 && given != expected ? 1 : dbType;
        },
        path, 30, size_t(1) << 20, rlim_t(HostileBytes), &cost);
    qInfo("%s: %d, %lld KB, %lld ms", QTest::currentDataTag(), answer, cost.peakBytes / 1024, cost.milliseconds);
    QCOMPARE(answer, dbType);
}

#ifndef VELLPUBLIC_SANITIZED
// A realistic descriptor of 100 MB, read with 16 MB of address space beyond
// what the process has mapped, on a host's small stack.
void JsonDescriptorTest::realisticUnderCap()
{
    QString path = m_files.write(QStringLiteral("items.json"), itemDescriptor(2800000, "\r\n    "));
    QVERIFY(!path.isEmpty());
    QVERIFY(QFileInfo(path).size() > 100 << 20);
    PlainReading::ChildCost cost;
    QCOMPARE(PlainReading::inChild(GetDBTypeByFile, path, 60, size_t(1) << 20, rlim_t(16) << 20, &cost), 14);
    qInfo("%lld ms", cost.milliseconds);
    // The cap bites: the plain reading holds the file and its tree.
    QCOMPARE(PlainReading::inChild(PlainReading::dbType, path, 60, size_t(1) << 20, rlim_t(16) << 20),
        PlainReading::Crashed);
}

// Reading a descriptor again and again costs no memory that stays.
void JsonDescriptorTest::repeatedReadingsKeepNoMemory()
{
    const QString path = m_files.write(QStringLiteral("project.json"), repeatedData(20000, 3));
    QVERIFY(!path.isEmpty());
    // The growth in MiB over ten readings after the first.
    const int grown = PlainReading::inChild(
        [](const QString &path) {
            if (GetDBTypeByFile(path) != 4)
                return 255;
            const qint64 before = PlainReading::residentBytes();
            for (int i = 0; i < 10; ++i)
                GetDBTypeByFile(path);
            return int(qBound(qint64(0), (PlainReading::residentBytes() - before) >> 20, qint64(250)));
        },
        path);
    QVERIFY2(grown >= 0 && grown < 2, qPrintable(QString::number(grown)));
}
#endif
#endif

QTEST_APPLESS_MAIN(JsonDescriptorTest)

#include "jsondescriptortest.moc"
