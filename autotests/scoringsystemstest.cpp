// The analysis system, effective system and online score type tables,
// filled only by their protected Init operations.

#include "tablekeys.h"

#include <QTest>

// Each test function, and each data row, works on its own PublicDataProbe, through which the Init
// operations can be called. Nothing is shared between tests, so no cleanup slot is needed.
class ScoringSystemsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachInitFillsOnlyItsTable();

    void systemPairs_data();
    void systemPairs();
    void effectiveLists_data();
    void effectiveLists();
    void onlineScoreTypes_data();
    void onlineScoreTypes();

    void rowCounts();
    void onlineScoreTypesAreOnlineSystems();
    void returnedListIsACopy();
    void initTwiceChangesNothing();
};

// Fills the three tables of the caller's object, then reads back what it answers. Some tests call
// it just for the filling and ignore the result.
static TableKeys::Snapshot filled(PublicDataProbe &data)
{
    data.initScoringTables();
    return TableKeys::snapshot(data);
}

// Looks for the code among the forms made of each stem instead of testing how it begins, because
// "PVAS" belongs to VAS. A code outside those forms, such as "TESSARO", gives a null string.
static QString stemOf(const QString &code)
{
    for (const QString &stem : TableKeys::stems()) {
        if (TableKeys::codesOf(stem).contains(code))
            return stem;
    }
    return QString();
}

// The expected snapshot grows by one table per step, while the whole snapshot is compared each
// time, so an Init that touched another table would fail. The table just filled is copied from the
// result and matches itself; that is why it is first checked not to be empty.
void ScoringSystemsTest::eachInitFillsOnlyItsTable()
{
    PublicDataProbe data;
    const TableKeys::Snapshot constructed = TableKeys::snapshot(data);
    QVERIFY(constructed.analyticSystems.isEmpty());
    QVERIFY(constructed.effectiveSystems.isEmpty());
    QVERIFY(constructed.onlineScoreTypes.isEmpty());

    TableKeys::Snapshot expected = constructed;
    data.InitAnalyticSystem();
    TableKeys::Snapshot s = TableKeys::snapshot(data);
    QVERIFY(!s.analyticSystems.isEmpty());
    expected.analyticSystems = s.analyticSystems;
    QVERIFY(s == expected);

    data.InitOnlineScoreType();
    s = TableKeys::snapshot(data);
    QVERIFY(!s.onlineScoreTypes.isEmpty());
    expected.onlineScoreTypes = s.onlineScoreTypes;
    QVERIFY(s == expected);

    data.InitEffectiveSystem();
    s = TableKeys::snapshot(data);
    QVERIFY(!s.effectiveSystems.isEmpty());
    expected.effectiveSystems = s.effectiveSystems;
    QVERIFY(s == expected);
}

// Both numbers are written out because one does not follow from the other: KEV goes from 1 to 4,
// ROX from 5 to 6.
void ScoringSystemsTest::systemPairs_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("system");
    QTest::addColumn<int>("onlineSystem"); // 0: a single number

    QTest::newRow("KEV") << QStringLiteral("KEV") << 1 << 4;
    QTest::newRow("ROX") << QStringLiteral("ROX") << 5 << 6;
    QTest::newRow("VAS") << QStringLiteral("VAS") << 9 << 10;
    QTest::newRow("HUX") << QStringLiteral("HUX") << 11 << 12;
    QTest::newRow("PEL") << QStringLiteral("PEL") << 13 << 14;
    QTest::newRow("SOV") << QStringLiteral("SOV") << 15 << 16;
    QTest::newRow("DRU") << QStringLiteral("DRU") << 17 << 18;
    QTest::newRow("MEZ") << QStringLiteral("MEZ") << 20 << 21;
    QTest::newRow("KUR has no online number") << QStringLiteral("KUR") << 22 << 0;
}

// For KEV, system 1 must be named "KEVS" and system 4 "KEVS_OL", and both numbers must give the
// same list of codes.
void ScoringSystemsTest::systemPairs()
{
    QFETCH(QString, stem);
    QFETCH(int, system);
    QFETCH(int, onlineSystem);

    PublicDataProbe data;
    filled(data);
    QCOMPARE(data.AnalyticSystemName(system), stem + QLatin1Char('S'));
    const QStringList codes = data.GetEffectiveSystem(system);
    QVERIFY(codes.contains(stem + QLatin1Char('S')));
    // Catches a code of another product that slipped into the list.
    for (const QString &code : codes)
        QVERIFY2(code.startsWith(stem), qPrintable(code));
    if (onlineSystem) {
        QCOMPARE(data.AnalyticSystemName(onlineSystem), stem + QLatin1String("S_OL"));
        QCOMPARE(data.GetEffectiveSystem(onlineSystem), codes);
        QVERIFY(codes.contains(stem + QLatin1String("S_OL")));
    }
}

// The lists are compared in order, and the order differs between products: KEV ends with KEVPF_OL,
// while VAS has VASPF_OL directly after VASPF.
void ScoringSystemsTest::effectiveLists_data()
{
    QTest::addColumn<int>("system");
    QTest::addColumn<QStringList>("codes");

    const auto l = [](const char *a) { return QString::fromLatin1(a); };
    QTest::newRow("KEV puts the online scoring program last")
        << 1 << QStringList {l("KEVPF"), l("KEVS"), l("KEVS_OL"), l("KEVPF_OL")};
    QTest::newRow("KEV online number") << 4 << QStringList {l("KEVPF"), l("KEVS"), l("KEVS_OL"), l("KEVPF_OL")};
    QTest::newRow("ROX has no scoring program") << 6 << QStringList {l("ROXS"), l("ROXS_OL")};
    QTest::newRow("VAS keeps each online form next to it")
        << 9 << QStringList {l("VASPF"), l("VASPF_OL"), l("VASS"), l("VASS_OL")};
    QTest::newRow("DRU online number") << 18 << QStringList {l("DRUPF"), l("DRUPF_OL"), l("DRUS"), l("DRUS_OL")};
    QTest::newRow("MEZ") << 20 << QStringList {l("MEZS"), l("MEZS_OL")};
    QTest::newRow("KUR alone") << 22 << QStringList {l("KURS")};
    // 19 lies between the DRU pair 17 and 18 and the MEZ pair 20 and 21. A number without a row
    // gives an empty list.
    QTest::newRow("19 unused") << 19 << QStringList();
    QTest::newRow("zero") << 0 << QStringList();
}

void ScoringSystemsTest::effectiveLists()
{
    QFETCH(int, system);
    QFETCH(QStringList, codes);

    PublicDataProbe data;
    // Shows that the codes compared below come from the Init operations and not from the
    // constructor.
    QVERIFY(data.GetEffectiveSystem(system).isEmpty());
    filled(data);
    QCOMPARE(data.GetEffectiveSystem(system), codes);
}

// Lookups are exact and case-sensitive: "KUR" has a row but "KURS" has none, and "tessaro" does
// not find "TESSARO".
void ScoringSystemsTest::onlineScoreTypes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("type"); // 0: no row

    QTest::newRow("TESSARO") << QStringLiteral("TESSARO") << 21;
    QTest::newRow("KUR") << QStringLiteral("KUR") << 22;
    QTest::newRow("VAS5") << QStringLiteral("VAS5") << 10;
    QTest::newRow("PVAS") << QStringLiteral("PVAS") << 10;
    QTest::newRow("HUXPF") << QStringLiteral("HUXPF") << 12;
    QTest::newRow("DRU6") << QStringLiteral("DRU6") << 18;
    QTest::newRow("PSOV") << QStringLiteral("PSOV") << 16;
    QTest::newRow("PELS_OL") << QStringLiteral("PELS_OL") << 14;
    QTest::newRow("online scoring program") << QStringLiteral("VASPF_OL") << 0;
    QTest::newRow("KEV code") << QStringLiteral("KEVS") << 0;
    QTest::newRow("ROX code") << QStringLiteral("ROXS") << 0;
    QTest::newRow("MEZ code") << QStringLiteral("MEZS_OL") << 0;
    QTest::newRow("ZOB") << QStringLiteral("ZOB") << 0;
    QTest::newRow("KURS") << QStringLiteral("KURS") << 0;
    QTest::newRow("lower case") << QStringLiteral("tessaro") << 0;
    QTest::newRow("empty") << QString() << 0;
}

void ScoringSystemsTest::onlineScoreTypes()
{
    QFETCH(QString, code);
    QFETCH(int, type);

    PublicDataProbe data;
    // 7 is the type of no row here, so an untouched variable can be told from a written one. After
    // filling, "VAS5" must change it to 10, while "KURS" must return false and leave 7.
    int out = 7;
    QVERIFY(!data.GetOnlineScoreType(code, out));
    QCOMPARE(out, 7);

    filled(data);
    QCOMPARE(data.GetOnlineScoreType(code, out), type != 0);
    QCOMPARE(out, type ? type : 7);
}

void ScoringSystemsTest::rowCounts()
{
    PublicDataProbe data;
    const TableKeys::Snapshot s = filled(data);
    // Eight products with two numbers each, plus the single number of KUR, make 17.
    QCOMPARE(s.analyticSystems.size(), 17);
    QCOMPARE(s.effectiveSystems.size(), 17);
    QCOMPARE(s.onlineScoreTypes.size(), 32);
    // QMap returns its keys sorted, so this holds only if the same system numbers have both a name
    // and a list.
    QCOMPARE(s.effectiveSystems.keys(), s.analyticSystems.keys());
}

// Every online score type is a system number: for a product with an online
// number, the one of the product's online analysis program.
void ScoringSystemsTest::onlineScoreTypesAreOnlineSystems()
{
    PublicDataProbe data;
    const TableKeys::Snapshot s = filled(data);
    for (auto it = s.onlineScoreTypes.cbegin(); it != s.onlineScoreTypes.cend(); ++it) {
        // For "PVAS" the type is 10, whose name is "VASS_OL"; the stem found is VAS, which gives
        // the same name. A type that is no system number yields a null string and fails the next
        // check.
        const QString system = s.analyticSystems.value(it.value());
        QVERIFY2(!system.isNull(), qPrintable(it.key()));
        // Two codes fall outside the rule: KUR has no online number and keeps 22, and TESSARO,
        // which has no stem, carries the online number of MEZ, 21.
        if (it.key() == QLatin1String("KUR"))
            QCOMPARE(system, QStringLiteral("KURS"));
        else if (it.key() == QLatin1String("TESSARO"))
            QCOMPARE(system, QStringLiteral("MEZS_OL"));
        else
            QCOMPARE(system, stemOf(it.key()) + QLatin1String("S_OL"));
    }
}

void ScoringSystemsTest::returnedListIsACopy()
{
    PublicDataProbe data;
    filled(data);
    // System 22 has exactly one code, so index 0 exists. The test both lengthens the list and
    // overwrites an entry, and neither may reach the table.
    QStringList codes = data.GetEffectiveSystem(22);
    codes.append(QStringLiteral("HOST"));
    codes[0] = QStringLiteral("CHANGED");
    QCOMPARE(data.GetEffectiveSystem(22), QStringList {QStringLiteral("KURS")});
}

// An Init that appended to existing lists would pass a check of the row count but turn the list of
// system 22 into "KURS" twice; comparing the snapshots catches that.
void ScoringSystemsTest::initTwiceChangesNothing()
{
    PublicDataProbe data;
    const TableKeys::Snapshot once = filled(data);
    const TableKeys::Snapshot twice = filled(data);
    QCOMPARE(twice.effectiveSystems.size(), 17);
    QVERIFY(twice == once);
}

QTEST_APPLESS_MAIN(ScoringSystemsTest)

#include "scoringsystemstest.moc"
