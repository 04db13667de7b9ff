// JSON descriptors whose objects repeat a member name, and the plain
// reading beside the library. Qt 5's parser leaks the values it drops of a
// repeated name, which the library keeps it from doing: under the leak
// sanitizer this test runs without the suppression of that leak, and only
// its own reference parses are let leak.

#include "descriptorfile_p.h"
#include "scratchfiles.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#ifdef Q_OS_UNIX
#include "plainreading.h"
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VELLPUBLIC_LEAK_CHECKED
#endif
#endif

namespace
{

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

// A descriptor of about @p size bytes whose "data" comes again and again,
// each holding arrays nested 400 deep: Qt 5 leaks what it drops of it.
QByteArray repeatedNestedArrays(int size)
{
    const QByteArray data = R"("data":{"subject":"VASS","x":)" + QByteArray(400, '[') + QByteArray(400, ']') + '}';
    QByteArray json = '{' + data;
    while (json.size() + data.size() + 2 < size)
        json += ',' + data;
    return json + '}';
}

// Qt's own parse of @p content, with whatever Qt 5 leaks of it.
QJsonDocument qtParse(const QByteArray &content, QJsonParseError *error = nullptr)
{
#ifdef VELLPUBLIC_LEAK_CHECKED
    __lsan::ScopedDisabler leaksOfQt;
#endif
    return QJsonDocument::fromJson(content, error);
}

// The plain reading of a JSON descriptor, in this process: Qt's answer.
int plainJsonDBType(const QByteArray &content)
{
    const QJsonObject data = qtParse(content).object().value(QLatin1String("data")).toObject();
    const QString subject = data.value(QLatin1String("subject")).toString().toUpper();
    return data.isEmpty() || subject.isEmpty() ? 0 : QPublicData::Instance()->GetProjectJsonDBType(subject);
}

} // namespace

class JsonDescriptorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonDuplicateNames_data();
    void jsonDuplicateNames();

#ifdef Q_OS_UNIX
    void jsonBesideThePlainReading_data();
    void jsonBesideThePlainReading();
#ifndef VELLPUBLIC_SANITIZED
    void jsonRepeatedReadingsKeepNoMemory();
#endif
#endif

private:
    ScratchFiles m_files;
};

void JsonDescriptorTest::jsonDuplicateNames_data()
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
void JsonDescriptorTest::jsonDuplicateNames()
{
    QFETCH(QByteArray, content);
    QFETCH(int, dbType);
    QFETCH(int, qt6DBType);
    const QString path = m_files.write(QStringLiteral("project.json"), content);
    QVERIFY(!path.isEmpty());
    QCOMPARE(GetDBTypeByFile(path), dbType);
    // Qt's own answer: the library differs from it only on Qt 6, and only
    // where Qt 6 keeps another member.
    QCOMPARE(plainJsonDBType(content), QT_VERSION_MAJOR >= 6 ? qt6DBType : dbType);
}

#ifdef Q_OS_UNIX
void JsonDescriptorTest::jsonBesideThePlainReading_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mend");

    const QString none;
    const QString bound = QStringLiteral("size bound");
    const QString repeated = QStringLiteral("repeated names");
    const QByteArray vass = R"({"data":{"subject":"VASS"})";
    const struct
    {
        const char *name;
        QByteArray content;
    } rows[] = {
        {"pretty-printed", "{\n    \"data\": {\n        \"subject\": \"VASS\"\n    }\n}\n"},
        {"CRLF line ends", "{\r\n\"data\":\r\n{\"subject\":\"VASS\"}\r\n}\r\n"},
        {"CR inside the subject", "{\"data\":{\"subject\":\"VA\rSS\"}}"},
        {"byte-order mark", "\xef\xbb\xbf" + vass + '}'},
        {"two byte-order marks", "\xef\xbb\xbf\xef\xbb\xbf" + vass + '}'},
        {"UTF-16 with byte-order mark", QByteArray("\xff\xfe{\0}\0", 6)},
        {"invalid UTF-8 in the subject", "{\"data\":{\"subject\":\"VASS\xff\"}}"},
        {"Latin-1 byte elsewhere", vass + ",\"x\":\"caf\xe9\"}"},
        {"GBK bytes elsewhere", vass + ",\"x\":\"\xd6\xd0\xce\xc4\"}"},
        {"UTF-8 surrogate elsewhere", vass + ",\"x\":\"\xed\xa0\x80\"}"},
        {"lone surrogate escape elsewhere", vass + R"(,"x":"\ud800"})"},
        {"escapes in the subject", R"({"data":{"subject":"\u0056A\SS"}})"},
        {"escaped NUL after the subject", R"({"data":{"subject":"VASS\u0000"}})"},
        {"NUL inside the subject", QByteArray("{\"data\":{\"subject\":\"VA\0SS\"}}", 28)},
        {"NUL after the document", vass + QByteArray("}\0", 2)},
        {"control character in the subject", "{\"data\":{\"subject\":\"VA\x01SS\"}}"},
        {"tab and newline in a string", vass + ",\"x\":\"a\tb\nc\"}"},
        {"long s in the subject", "{\"data\":{\"subject\":\"va\xc5\xbf\xc5\xbf\"}}"},
        {"full-width letter in the subject",
            "{\"data\":{\"subject\":\"\xef\xbc\xb6"
            "ASS\"}}"},
        {"number beyond double", vass + ",\"n\":1e400}"},
        {"integer beyond 64 bits", vass + ",\"n\":123456789012345678901234567890}"},
        {"number with a trailing point", vass + ",\"n\":1.}"},
        {"subject a huge number", R"({"data":{"subject":1e400}})"},
        {"trailing garbage", vass + "} x"},
        {"two documents", vass + "}{}"},
        {"comment", vass + " /* c */}"},
        {"trailing comma", vass + ",}"},
        {"objects 1,024 deep",
            vass + ",\"d\":" + QByteArray("{\"a\":").repeated(1023) + '1' + QByteArray(1023, '}') + '}'},
        {"objects 1,025 deep",
            vass + ",\"d\":" + QByteArray("{\"a\":").repeated(1024) + '1' + QByteArray(1024, '}') + '}'},
        {"arrays 1,025 deep", vass + ",\"d\":" + QByteArray(1024, '[') + QByteArray(1024, ']') + '}'},
        {"two data members", R"({"data":{"subject":"KEV"},"data":{"subject":"VASS"}})"},
        {"data among 20 other members",
            jsonObject(repeatedName("x", 19) << "data",
                [](int i) { return QByteArray(i == 19 ? R"({"subject":"VASS"})" : "1"); })},
        {"data repeated, an object and an array dropped",
            R"({"data":{"subject":"KEV"},"data":[1,[2]],"data":{"subject":"VASS"}})"},
        {"data repeated, the kept one first", R"({"data":{"subject":"VASS"},"data":{"subject":"KEV"},"data":[]})"},
        {"another name repeated at the top level",
            R"({"x":{"a":[1]},"data":{"subject":"VASS"},"x":{"b":{}}, "x" : [ ] })"},
        {"subject repeated inside data", R"({"data":{"subject":{"a":1},"subject":["x"],"subject":"VASS"}})"},
        {"subject repeated, an object kept", R"({"data":{"subject":"VASS","subject":{"a":1}}})"},
        {"names repeated deeper",
            R"({"data":{"subject":"VASS","l":[{"k":{"a":[1]},"k":{"b":2}},{"k":[[[]]],"k":[]}]},"e":{"f":{"g":[],"g":{}}}})"},
        {"escapes in names and strings",
            R"({"d\u0061ta":{"subject":"KEV","s":"a\"}{[\\"},"data":{"subject":"VASS","t":"\\\"],"},"da\"ta":[]})"},
        {"escaped name kept", R"({"data":[{"a":1}],"d\u0061ta":{"subject":"VASS"}})"},
        {"error inside a dropped value", R"({"data":{"subject":"KEV","x":[1,2}},"data":{"subject":"VASS"}})"},
        {"error after a dropped value", R"({"data":{"subject":"KEV"},"data":{"subject":"VASS"} x})"},
        {"error after a value of an inner repeated name",
            R"({"data":{"subject":"VASS","x":[1],"x":{"y":[]},"x":2},"z":{"y":{},"y":{}} ,})"},
        {"error right after a repeated object", R"({"data":{"subject":"VASS","x":[1],"x":2}5})"},
        {"dropped value with a number Qt refuses", R"({"data":{"subject":"KEV","n":1e400},"data":{"subject":"VASS"}})"},
        {"dropped value with invalid UTF-8", "{\"data\":[\"\xff\"],\"data\":{\"subject\":\"VASS\"}}"},
        {"dropped value 1,024 deep in place",
            vass + ",\"x\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + ",\"x\":0}"},
        {"dropped value 1,025 deep in place",
            vass + ",\"y\":{\"x\":" + QByteArray(1023, '[') + QByteArray(1023, ']') + ",\"x\":0}}"},
        {"dropped values nested in dropped values",
            R"({"data":{"subject":"VASS"},"x":)" + QByteArray(R"({"x":)").repeated(200) + R"({"x":[],"x":{}})"
                + QByteArray(R"(,"x":[1]})").repeated(200) + ",\"x\":0}"},
        {"byte-order mark before repeated names", "\xef\xbb\xbf" + vass + R"(,"x":[{"y":[1]}],"x":{"z":{}}})"},
        {"unterminated string after repeated names", R"({"data":{"subject":"VASS","x":{},"x":[]},"s":"abc)"},
        {"unterminated escape at the end", R"({"data":{"subject":"VASS","x":{},"x":[]},"s":"abc\)"},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.content << none;

    const int size = int(VellPublicPrivate::MaxJsonDescriptorBytes);
    QTest::newRow("at the bound") << vass + ",\"pad\":\"" + QByteArray(size - vass.size() - 10, 'a') + "\"}" << none;
    QTest::newRow("one byte over the bound")
        << vass + ",\"pad\":\"" + QByteArray(size - vass.size() - 9, 'a') + "\"}" << bound;
    QTest::newRow("data 20 times") << repeatedData(20, 19) << repeated;
    QTest::newRow("subject 20 times") << repeatedSubject(20, 1) << repeated;
    QTest::newRow("data 20 times, the others arrays and objects") << jsonObject(repeatedName("data", 20), [](int i) {
        return i == 1 ? QByteArray(R"({"subject":"VASS"})") : QByteArray(i % 2 ? "[[{}]]" : R"({"a":[]})");
    }) << repeated;
    QTest::newRow("data with nested arrays repeated at the bound")
        << repeatedNestedArrays(int(VellPublicPrivate::MaxJsonDescriptorBytes)) << none;
}

// The plain reading, in a child, beside the library: the same answer but
// where a mend of the library acts.
void JsonDescriptorTest::jsonBesideThePlainReading()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, mend);
    const QString path = m_files.write(QStringLiteral("project.json"), content);
    QVERIFY(!path.isEmpty());
    const int plain = PlainReading::inChild(PlainReading::dbType, path);
    QVERIFY(plain >= 0);
    QString reason;
    const int library = VellPublicPrivate::dbTypeByFile(path, &reason);
    // A malformed one gives Qt's own error, at its own offset.
    QJsonParseError error;
    qtParse(content, &error);
    if (error.error != QJsonParseError::NoError && mend.isEmpty()) {
        QCOMPARE(
            reason, QStringLiteral("not well-formed JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset));
    }
    if (mend.isEmpty() || (mend == QLatin1String("repeated names") && QT_VERSION_MAJOR < 6))
        QCOMPARE(library, plain);
    else if (mend == QLatin1String("size bound"))
        QVERIFY(library == 0 && plain != 0);
    else
        QVERIFY(library != plain);
}

#ifndef VELLPUBLIC_SANITIZED
// Reading a descriptor that repeats names again and again costs no memory
// that stays: Qt 5 would lose what it drops of them on every call.
void JsonDescriptorTest::jsonRepeatedReadingsKeepNoMemory()
{
    const QString path = m_files.write(
        QStringLiteral("project.json"), repeatedNestedArrays(int(VellPublicPrivate::MaxJsonDescriptorBytes)));
    QVERIFY(!path.isEmpty());
    // The growth in MiB over ten readings after the first, each of which
    // would cost some 50 MiB were it lost.
    const int grown = PlainReading::inChild(
        [](const QString &path) {
            if (GetDBTypeByFile(path) != 14)
                return 255;
            const qint64 before = PlainReading::residentBytes();
            for (int i = 0; i < 10; ++i)
                GetDBTypeByFile(path);
            return int(qBound(qint64(0), (PlainReading::residentBytes() - before) >> 20, qint64(250)));
        },
        path);
    QVERIFY2(grown >= 0 && grown < 8, qPrintable(QString::number(grown)));
}
#endif
#endif

QTEST_APPLESS_MAIN(JsonDescriptorTest)

#include "jsondescriptortest.moc"
