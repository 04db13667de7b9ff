#include "tablerows.h"

#include "../src/publicdata/publicdataprobe.h"

#include <algorithm>

// QPublicData keeps its maps private and offers no way to walk them, so the
// rows are found by asking each public lookup for every key that the
// suite's numbering can produce:
// - error ids lie in 500..5026, DB types in 1..40, system numbers in 1..22;
// - codes are a product stem alone, with one digit, with a leading P, with
//   PF or S, each of these also with _OL appended, plus the few codes that
//   follow no stem pattern (candidateCodes()).
// A lookup tells a row from a missing key exactly: the bool forms say so,
// no table stores a DB type or online score type of 0, an empty code or an
// empty list. A row whose key lay outside these sets would be missed, so the
// tool's test compares the counts with the tables' known sizes.

namespace
{
constexpr int FirstErrorId = 500;
constexpr int LastErrorId = 5026;
constexpr int FirstDBType = 1;
constexpr int LastDBType = 40;
constexpr int FirstSystemNumber = 1;
constexpr int LastSystemNumber = 22;

template<typename Lookup> QVector<QPair<QString, int>> rowsByCode(const QStringList &codes, Lookup lookup)
{
    QVector<QPair<QString, int>> rows;
    for (const QString &code : codes) {
        if (const int value = lookup(code))
            rows.append({code, value});
    }
    return rows;
}

template<typename Value, typename Lookup> QVector<QPair<int, Value>> rowsByNumber(int first, int last, Lookup lookup)
{
    QVector<QPair<int, Value>> rows;
    for (int key = first; key <= last; ++key) {
        const Value value = lookup(key);
        if (!value.isEmpty())
            rows.append({key, value});
    }
    return rows;
}
// Every code that the suite's code forms can spell, in QString order.
QStringList candidateCodes()
{
    const QStringList stems {
        QStringLiteral("KEV"),
        QStringLiteral("ROX"),
        QStringLiteral("VAS"),
        QStringLiteral("HUX"),
        QStringLiteral("PEL"),
        QStringLiteral("SOV"),
        QStringLiteral("DRU"),
        QStringLiteral("MEZ"),
        QStringLiteral("KUR"),
        QStringLiteral("ZOB"),
    };
    QStringList codes {
        QStringLiteral("TAV"),
        QStringLiteral("LIMO"),
        QStringLiteral("ROXT"),
        QStringLiteral("KEVXS"),
        QStringLiteral("KEVJY"),
        QStringLiteral("TESSARO"),
    };
    for (const QString &stem : stems) {
        codes << stem << QLatin1Char('P') + stem << stem + QLatin1String("PF") << stem + QLatin1Char('S');
        for (char digit = '0'; digit <= '9'; ++digit)
            codes << stem + QLatin1Char(digit);
    }
    const int plainCount = codes.size();
    for (int i = 0; i < plainCount; ++i)
        codes << codes.at(i) + QLatin1String("_OL");
    // QMap's order, so that rows come out as the tables hold them.
    std::sort(codes.begin(), codes.end());
    return codes;
}
} // namespace

TableRows readTableRows(QPublicData *registry)
{
    const QStringList codes = candidateCodes();
    TableRows rows;

    for (int id = FirstErrorId; id <= LastErrorId; ++id) {
        QString text;
        if (registry->GetRemarkByErrorId(id, text))
            rows.errorRemarks.append({id, text});
    }
    rows.projectFileSuffixes
        = rowsByCode(codes, [registry](const QString &code) { return registry->GetProjectDBType(code); });
    rows.subjectCodes
        = rowsByCode(codes, [registry](const QString &code) { return registry->GetProjectJsonDBType(code); });
    rows.subjectsByDBType = rowsByNumber<QString>(
        FirstDBType, LastDBType, [registry](int dbType) { return registry->GetSubjectByDBType(dbType); });

    // The protected Init operations of the scoring tables run only in a derived class.
    PublicDataProbe scoring;
    scoring.initScoringTables();
    rows.analyticSystems = rowsByNumber<QString>(
        FirstSystemNumber, LastSystemNumber, [&scoring](int system) { return scoring.AnalyticSystemName(system); });
    rows.effectiveSystems = rowsByNumber<QStringList>(
        FirstSystemNumber, LastSystemNumber, [&scoring](int system) { return scoring.GetEffectiveSystem(system); });
    for (const QString &code : codes) {
        int type = 0;
        if (scoring.GetOnlineScoreType(code, type))
            rows.onlineScoreTypes.append({code, type});
    }
    return rows;
}
