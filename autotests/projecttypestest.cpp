// The project file suffix, subject code and subject by DB type tables.

#include "tablekeys.h"

#include <QSet>
#include <QTest>

// Checks three lookup tables of QPublicData against fixed rows and against each other: DB type by
// file suffix, DB type by subject code, and subject by DB type. The first three tests ask the
// getters, where 0 or a null string means no row; the others start from a TableKeys snapshot,
// which shows the tables whole. A lookup proves just the row it names, so rowCounts() closes the
// set: with the totals fixed, an extra row cannot go unseen.
class ProjectTypesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs a slot once for each row of the slot with the same name plus _data, so the two
    // names must change together.
    void patternProducts_data();
    void patternProducts();
    void otherCodes_data();
    void otherCodes();
    void subjectByDBType_data();
    void subjectByDBType();

    void rowCounts();
    void numberSpace();
    void subjectsMapBackToTheirSuffixes();
    void initTwiceChangesNothing();
};

void ProjectTypesTest::patternProducts_data()
{
    QTest::addColumn<QString>("stem");
    QTest::addColumn<int>("digit5");
    QTest::addColumn<int>("prefixed");
    QTest::addColumn<int>("subject");
    QTest::addColumn<int>("digit6");

    // VAS5 is 12, PVAS is 13 and VAS6 is 31, while the subject codes of VAS share 14. The types
    // for digit 6 lie in a block of their own, 31 to 35, and do not continue a product's first
    // three numbers.
    QTest::newRow("VAS") << QStringLiteral("VAS") << 12 << 13 << 14 << 31;
    QTest::newRow("HUX") << QStringLiteral("HUX") << 15 << 16 << 17 << 32;
    QTest::newRow("SOV") << QStringLiteral("SOV") << 18 << 19 << 20 << 33;
    QTest::newRow("DRU") << QStringLiteral("DRU") << 21 << 22 << 23 << 34;
    QTest::newRow("PEL") << QStringLiteral("PEL") << 24 << 25 << 26 << 35;
}

// Five products follow one pattern through all three tables.
void ProjectTypesTest::patternProducts()
{
    QFETCH(QString, stem);
    QFETCH(int, digit5);
    QFETCH(int, prefixed);
    QFETCH(int, subject);
    QFETCH(int, digit6);

    // Constructing the object is enough to fill the tables; a lookup needs no Init call before it.
    QPublicData data;
    QCOMPARE(data.GetProjectDBType(stem + QLatin1Char('5')), digit5);
    QCOMPARE(data.GetProjectDBType(QLatin1Char('P') + stem), prefixed);
    QCOMPARE(data.GetProjectDBType(stem + QLatin1Char('6')), digit6);
    // Five subject codes fold into one type: VASPF, VASS, VAS5, VAS6 and VASS_OL give 14. VAS5 is
    // thus 12 as a file suffix but 14 as a subject code, so a caller must know which table to ask.
    for (const char *ending : {"PF", "S", "5", "6", "S_OL"})
        QCOMPARE(data.GetProjectJsonDBType(stem + QLatin1String(ending)), subject);
    // Of a product's four types only the two digit ones lead back to a text.
    QCOMPARE(data.GetSubjectByDBType(digit5), stem + QLatin1Char('5'));
    QCOMPARE(data.GetSubjectByDBType(digit6), stem + QLatin1Char('6'));

    // Forms that these products do not use.
    for (const char *ending : {"", "PF", "S", "3", "4", "S_OL", "PF_OL"})
        QCOMPARE(data.GetProjectDBType(stem + QLatin1String(ending)), 0);
    // The list is shorter than the one for suffixes because PF, S and S_OL do form subject codes.
    // A bare stem such as VAS does not, unlike KEV.
    for (const char *ending : {"", "PF_OL", "3", "4"})
        QCOMPARE(data.GetProjectJsonDBType(stem + QLatin1String(ending)), 0);
    QCOMPARE(data.GetProjectJsonDBType(QLatin1Char('P') + stem), 0);
}

void ProjectTypesTest::otherCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("asSuffix");
    QTest::addColumn<int>("asSubject");

    QTest::newRow("KEV3") << QStringLiteral("KEV3") << 1 << 0;
    // A code may stand in both tables with different types, here 2 as a suffix and 4 as a subject,
    // so neither answer can replace the other.
    QTest::newRow("KEV4 differs per table") << QStringLiteral("KEV4") << 2 << 4;
    QTest::newRow("KEVXS like KEV4") << QStringLiteral("KEVXS") << 2 << 0;
    QTest::newRow("KEVJY like KEV4") << QStringLiteral("KEVJY") << 2 << 0;
    QTest::newRow("PKEV") << QStringLiteral("PKEV") << 3 << 0;
    QTest::newRow("bare KEV only a subject") << QStringLiteral("KEV") << 0 << 4;
    QTest::newRow("KEVPF") << QStringLiteral("KEVPF") << 0 << 4;
    QTest::newRow("KEVS") << QStringLiteral("KEVS") << 0 << 4;
    QTest::newRow("KEVS_OL") << QStringLiteral("KEVS_OL") << 0 << 4;
    QTest::newRow("KEVPF_OL in neither") << QStringLiteral("KEVPF_OL") << 0 << 0;
    QTest::newRow("LIMO") << QStringLiteral("LIMO") << 6 << 0;
    QTest::newRow("PROX") << QStringLiteral("PROX") << 7 << 0;
    QTest::newRow("TAV") << QStringLiteral("TAV") << 10 << 0;
    QTest::newRow("ROXT like TAV") << QStringLiteral("ROXT") << 10 << 0;
    QTest::newRow("ROXS") << QStringLiteral("ROXS") << 0 << 11;
    QTest::newRow("ROXS_OL") << QStringLiteral("ROXS_OL") << 0 << 11;
    QTest::newRow("MEZS") << QStringLiteral("MEZS") << 0 << 29;
    QTest::newRow("MEZS_OL") << QStringLiteral("MEZS_OL") << 0 << 29;
    QTest::newRow("PMEZ") << QStringLiteral("PMEZ") << 30 << 0;
    QTest::newRow("KUR") << QStringLiteral("KUR") << 36 << 0;
    QTest::newRow("KURS") << QStringLiteral("KURS") << 0 << 38;
    QTest::newRow("ZOB differs per table") << QStringLiteral("ZOB") << 39 << 40;
    QTest::newRow("VASPF_OL in neither") << QStringLiteral("VASPF_OL") << 0 << 0;
    QTest::newRow("TESSARO in neither") << QStringLiteral("TESSARO") << 0 << 0;
    // A lookup matches the whole text exactly, with no allowance for case, a dot or a blank.
    // Callers must normalise first, as PlainReading::dbType() does with toUpper().
    QTest::newRow("lower case") << QStringLiteral("vas5") << 0 << 0;
    QTest::newRow("mixed case") << QStringLiteral("Vas5") << 0 << 0;
    QTest::newRow("leading dot") << QStringLiteral(".VAS5") << 0 << 0;
    QTest::newRow("trailing blank") << QStringLiteral("VAS5 ") << 0 << 0;
    QTest::newRow("empty") << QStringLiteral("") << 0 << 0;
    QTest::newRow("null") << QString() << 0 << 0;
}

void ProjectTypesTest::otherCodes()
{
    QFETCH(QString, code);
    QFETCH(int, asSuffix);
    QFETCH(int, asSubject);

    QPublicData data;
    QCOMPARE(data.GetProjectDBType(code), asSuffix);
    QCOMPARE(data.GetProjectJsonDBType(code), asSubject);
}

void ProjectTypesTest::subjectByDBType_data()
{
    QTest::addColumn<int>("dbType");
    QTest::addColumn<QString>("subject"); // null: no row

    QTest::newRow("KEV4's type gives the bare stem") << 2 << QStringLiteral("KEV");
    QTest::newRow("ZOB suffix type") << 39 << QStringLiteral("ZOB");
    // Types 40, 14 and 13 are in use in the other tables and still have no subject: a DB type that
    // a lookup returned need not have a way back.
    QTest::newRow("ZOB subject type") << 40 << QString();
    QTest::newRow("a subject code type") << 14 << QString();
    QTest::newRow("P suffix type") << 13 << QString();
    QTest::newRow("XML descriptor type") << 28 << QString();
    QTest::newRow("zero") << 0 << QString();
    QTest::newRow("negative") << -12 << QString();
}

void ProjectTypesTest::subjectByDBType()
{
    QFETCH(int, dbType);
    QFETCH(QString, subject);

    QPublicData data;
    const QString found = data.GetSubjectByDBType(dbType);
    QCOMPARE(found, subject);
    // QString's == takes null and empty as equal, so the comparison above would accept an empty
    // text for a missing row. This one tells them apart.
    QCOMPARE(found.isNull(), subject.isNull());
}

void ProjectTypesTest::rowCounts()
{
    QPublicData data;
    const TableKeys::Snapshot s = TableKeys::snapshot(data);
    // The totals follow from the data rows above: 27 is three suffixes for each of five products
    // plus 12 others, 36 is five subject codes for each plus 11 others, and 12 is two subjects for
    // each plus types 2 and 39. A new table row needs a new total here and a data row there.
    QCOMPARE(s.suffixDBTypes.size(), 27);
    QCOMPARE(s.subjectDBTypes.size(), 36);
    QCOMPARE(s.subjectsByDBType.size(), 12);
}

// One number space serves the three tables.
void ProjectTypesTest::numberSpace()
{
    QPublicData data;
    const TableKeys::Snapshot s = TableKeys::snapshot(data);

    QSet<int> used;
    for (int type : s.suffixDBTypes)
        used.insert(type);
    for (int type : s.subjectDBTypes)
        used.insert(type);
    for (auto it = s.subjectsByDBType.cbegin(); it != s.subjectsByDBType.cend(); ++it)
        used.insert(it.key());
    // The numbers left out must stay free in the tables. One of them, 28, is what
    // PlainReading::xmlDBType() gives for an XML descriptor, and a table row with it could not be
    // told from that.
    for (int type : qAsConst(used))
        QVERIFY2(
            (type >= 1 && type <= 40) && type != 5 && type != 8 && type != 9 && type != 27 && type != 28 && type != 37,
            qPrintable(QString::number(type)));

    // A product's subject codes never share a DB type with its file suffixes.
    for (const QString &stem : TableKeys::stems()) {
        QSet<int> suffixTypes, subjectTypes;
        for (const QString &code : TableKeys::codesOf(stem)) {
            // value() gives 0 for a code that the table lacks, and 0 is no DB type, so a missing
            // code adds nothing to the set.
            if (const int type = s.suffixDBTypes.value(code))
                suffixTypes.insert(type);
            if (const int type = s.subjectDBTypes.value(code))
                subjectTypes.insert(type);
        }
        // For VAS the sets to keep apart are 12, 13 and 31 from the suffixes and 14 from the
        // subject codes.
        QVERIFY2(!suffixTypes.intersects(subjectTypes), qPrintable(stem));
    }

    // No DB type of the subject code table has a subject code of its own.
    for (int type : s.subjectDBTypes)
        QVERIFY2(!s.subjectsByDBType.contains(type), qPrintable(QString::number(type)));
}

void ProjectTypesTest::subjectsMapBackToTheirSuffixes()
{
    QPublicData data;
    const TableKeys::Snapshot s = TableKeys::snapshot(data);
    for (auto it = s.subjectsByDBType.cbegin(); it != s.subjectsByDBType.cend(); ++it) {
        // KEV4's type names the bare stem, which is no file suffix.
        const int expected = it.key() == 2 ? 0 : it.key();
        // Type 12 gives VAS5, which gives 12 again. Type 2 gives KEV, which as a suffix gives 0,
        // so that subject cannot be used to find the type.
        QCOMPARE(data.GetProjectDBType(it.value()), expected);
    }
}

void ProjectTypesTest::initTwiceChangesNothing()
{
    PublicDataProbe data;
    const TableKeys::Snapshot before = TableKeys::snapshot(data);
    // The constructor has filled the tables already, so these calls run over full ones and must
    // neither add, drop nor renumber a row.
    data.InitProjectDBType();
    data.InitProjectJsonDBType();
    data.InitSubjectDBType();
    const TableKeys::Snapshot after = TableKeys::snapshot(data);
    // Two empty snapshots would be equal as well; the size rules that out before the comparison.
    QCOMPARE(after.suffixDBTypes.size(), 27);
    QVERIFY(after == before);
}

QTEST_APPLESS_MAIN(ProjectTypesTest)

#include "projecttypestest.moc"
