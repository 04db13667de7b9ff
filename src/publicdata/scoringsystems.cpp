/*
 * Fills the three scoring tables: system number to program code, system number to the list of
 * codes that go with it, and code to online score type. The three Init operations do not depend on
 * one another and may run in any order. System numbers link the tables: 9 and 10 stand for VASS
 * and VASS_OL, both have the same code list, and 10 is also the score type of VASS.
 */
#include "qpublicdata.h"

#include <iterator>

// As in projecttypes.cpp, the rows live inside their Init operations and
// their QStringLiteral codes never allocate.

namespace
{

struct SystemRow
{
    int system;
    QString code;
};

// Both numbers of a pair get equal lists.
struct EffectiveRow
{
    // Gets an entry in every case; in a row without an online partner it is the only key.
    int system;
    int onlineSystem; // 0: the number has no online partner
    QString codes[4]; // in list order; unused places stay null
};

struct ScoreTypeRow
{
    QString code;
    int scoreType;
};

} // namespace

// System numbers come in pairs, the second for the online program.
void QPublicData::InitAnalyticSystem()
{
    // The numbers are not contiguous: 2, 3, 7, 8 and 19 have no row and give a null string.
    static const SystemRow rows[] = {
        {1, QStringLiteral("KEVS")},
        {4, QStringLiteral("KEVS_OL")},
        {5, QStringLiteral("ROXS")},
        {6, QStringLiteral("ROXS_OL")},
        {9, QStringLiteral("VASS")},
        {10, QStringLiteral("VASS_OL")},
        {11, QStringLiteral("HUXS")},
        {12, QStringLiteral("HUXS_OL")},
        {13, QStringLiteral("PELS")},
        {14, QStringLiteral("PELS_OL")},
        {15, QStringLiteral("SOVS")},
        {16, QStringLiteral("SOVS_OL")},
        {17, QStringLiteral("DRUS")},
        {18, QStringLiteral("DRUS_OL")},
        {20, QStringLiteral("MEZS")},
        {21, QStringLiteral("MEZS_OL")},
        {22, QStringLiteral("KURS")},
    };
    for (const SystemRow &row : rows)
        m_mapAnalyticSystem.insert(row.system, row.code);
}

// Expands each row into one or two map entries. The row for 5 and 6 puts the list ROXS, ROXS_OL
// under both keys; the row for 22 adds that key alone.
void QPublicData::InitEffectiveSystem()
{
    static const EffectiveRow rows[] = {
        {1, 4,
            {QStringLiteral("KEVPF"), QStringLiteral("KEVS"), QStringLiteral("KEVS_OL"), QStringLiteral("KEVPF_OL")}},
        {5, 6, {QStringLiteral("ROXS"), QStringLiteral("ROXS_OL")}},
        {9, 10,
            {QStringLiteral("VASPF"), QStringLiteral("VASPF_OL"), QStringLiteral("VASS"), QStringLiteral("VASS_OL")}},
        {11, 12,
            {QStringLiteral("HUXPF"), QStringLiteral("HUXPF_OL"), QStringLiteral("HUXS"), QStringLiteral("HUXS_OL")}},
        {13, 14,
            {QStringLiteral("PELPF"), QStringLiteral("PELPF_OL"), QStringLiteral("PELS"), QStringLiteral("PELS_OL")}},
        {15, 16,
            {QStringLiteral("SOVPF"), QStringLiteral("SOVPF_OL"), QStringLiteral("SOVS"), QStringLiteral("SOVS_OL")}},
        {17, 18,
            {QStringLiteral("DRUPF"), QStringLiteral("DRUPF_OL"), QStringLiteral("DRUS"), QStringLiteral("DRUS_OL")}},
        {20, 21, {QStringLiteral("MEZS"), QStringLiteral("MEZS_OL")}},
        {22, 0, {QStringLiteral("KURS")}},
    };
    for (const EffectiveRow &row : rows) {
        QStringList codes;
        // Room for the longest possible row, so the appends below do not reallocate. std::size()
        // is unsigned while reserve() takes a signed count, hence the cast.
        codes.reserve(int(std::size(row.codes)));
        for (const QString &code : row.codes) {
            // Places that a row's braces leave out are default-constructed and so null. Without
            // this test the ROXS list would end in two null strings.
            if (!code.isNull())
                codes.append(code);
        }
        m_mapEffectiveSystem.insert(row.system, codes);
        // Without this test the KURS row would also create an entry for system 0, and
        // GetEffectiveSystem(0) would return its list instead of an empty one.
        if (row.onlineSystem != 0)
            m_mapEffectiveSystem.insert(row.onlineSystem, codes);
    }
}

// Each online score type is the online number of the product's pair.
void QPublicData::InitOnlineScoreType()
{
    // A code without a row has no score type: for KEVS, ROXS, MEZS and KURS the lookup returns
    // false. TESSARO takes 21, the number of MEZS_OL. KUR takes 22, the number of KURS itself,
    // which has no online partner.
    static const ScoreTypeRow rows[] = {
        {QStringLiteral("VAS5"), 10},
        {QStringLiteral("VAS6"), 10},
        {QStringLiteral("PVAS"), 10},
        {QStringLiteral("VASPF"), 10},
        {QStringLiteral("VASS"), 10},
        {QStringLiteral("VASS_OL"), 10},
        {QStringLiteral("HUX5"), 12},
        {QStringLiteral("HUX6"), 12},
        {QStringLiteral("PHUX"), 12},
        {QStringLiteral("HUXPF"), 12},
        {QStringLiteral("HUXS"), 12},
        {QStringLiteral("HUXS_OL"), 12},
        {QStringLiteral("DRU5"), 18},
        {QStringLiteral("DRU6"), 18},
        {QStringLiteral("PDRU"), 18},
        {QStringLiteral("DRUPF"), 18},
        {QStringLiteral("DRUS"), 18},
        {QStringLiteral("DRUS_OL"), 18},
        {QStringLiteral("SOV5"), 16},
        {QStringLiteral("SOV6"), 16},
        {QStringLiteral("PSOV"), 16},
        {QStringLiteral("SOVPF"), 16},
        {QStringLiteral("SOVS"), 16},
        {QStringLiteral("SOVS_OL"), 16},
        {QStringLiteral("PEL5"), 14},
        {QStringLiteral("PEL6"), 14},
        {QStringLiteral("PPEL"), 14},
        {QStringLiteral("PELPF"), 14},
        {QStringLiteral("PELS"), 14},
        {QStringLiteral("PELS_OL"), 14},
        {QStringLiteral("TESSARO"), 21},
        {QStringLiteral("KUR"), 22},
    };
    for (const ScoreTypeRow &row : rows)
        m_mapOnlineScoreType.insert(row.code, row.scoreType);
}
