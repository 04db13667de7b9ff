#ifndef TABLEKEYS_H
#define TABLEKEYS_H

// The keys that the table tests probe, and what a registry answers for them.

#include "../src/publicdata/publicdataprobe.h"

#include <QtCore/QMap>
#include <QtCore/QStringList>

namespace TableKeys
{

// The integer keys probed: every error id, DB type and system number lies
// well inside.
constexpr int firstInt = -100;
constexpr int lastInt = 10000;

inline const QStringList &stems()
{
    static const QStringList all {QStringLiteral("KEV"), QStringLiteral("ROX"), QStringLiteral("VAS"),
        QStringLiteral("HUX"), QStringLiteral("PEL"), QStringLiteral("SOV"), QStringLiteral("DRU"),
        QStringLiteral("MEZ"), QStringLiteral("KUR"), QStringLiteral("ZOB")};
    return all;
}

// Every code that the suite's forms make of a stem.
inline QStringList codesOf(const QString &stem)
{
    QStringList codes {stem, QLatin1Char('P') + stem};
    for (char digit = '0'; digit <= '9'; ++digit)
        codes.append(stem + QLatin1Char(digit));
    for (const char *ending : {"PF", "S", "PF_OL", "S_OL", "_OL", "XS", "JY", "T"})
        codes.append(stem + QLatin1String(ending));
    return codes;
}

// The string keys probed: every code of every stem and the codes outside
// the forms, each also in lower case and with a leading dot, which no table
// may hold.
inline const QStringList &codes()
{
    static const QStringList all = [] {
        QStringList exact {QStringLiteral("TAV"), QStringLiteral("LIMO"), QStringLiteral("TESSARO"),
            QStringLiteral("FEXPF"), QStringLiteral("WILPF"), QStringLiteral("HALDEN")};
        for (const QString &stem : stems())
            exact += codesOf(stem);
        QStringList result {QString(), QStringLiteral("")};
        for (const QString &code : qAsConst(exact))
            result << code << code.toLower() << QLatin1Char('.') + code << QLatin1Char(' ') + code;
        return result;
    }();
    return all;
}

// What the registry answers for every probed key, one map per table.
struct Snapshot
{
    QMap<int, QString> remarks;
    QMap<int, QString> subjectsByDBType;
    QMap<QString, int> suffixDBTypes;
    QMap<QString, int> subjectDBTypes;
    QMap<int, QString> analyticSystems;
    QMap<int, QStringList> effectiveSystems;
    QMap<QString, int> onlineScoreTypes;

    bool operator==(const Snapshot &other) const
    {
        return remarks == other.remarks && subjectsByDBType == other.subjectsByDBType
            && suffixDBTypes == other.suffixDBTypes && subjectDBTypes == other.subjectDBTypes
            && analyticSystems == other.analyticSystems && effectiveSystems == other.effectiveSystems
            && onlineScoreTypes == other.onlineScoreTypes;
    }
};

inline Snapshot snapshot(QPublicData &data)
{
    Snapshot s;
    for (int key = firstInt; key <= lastInt; ++key) {
        QString remark;
        if (data.GetRemarkByErrorId(key, remark))
            s.remarks.insert(key, remark);
        const QString subject = data.GetSubjectByDBType(key);
        if (!subject.isNull())
            s.subjectsByDBType.insert(key, subject);
        const QString system = data.AnalyticSystemName(key);
        if (!system.isNull())
            s.analyticSystems.insert(key, system);
        const QStringList effective = data.GetEffectiveSystem(key);
        if (!effective.isEmpty())
            s.effectiveSystems.insert(key, effective);
    }
    for (const QString &code : codes()) {
        if (const int type = data.GetProjectDBType(code))
            s.suffixDBTypes.insert(code, type);
        if (const int type = data.GetProjectJsonDBType(code))
            s.subjectDBTypes.insert(code, type);
        int type = 0;
        if (data.GetOnlineScoreType(code, type))
            s.onlineScoreTypes.insert(code, type);
    }
    return s;
}

} // namespace TableKeys

#endif // TABLEKEYS_H
