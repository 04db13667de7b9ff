#include "qpublicdata.h"

// System numbers come in pairs, the second for the online program.
void QPublicData::InitAnalyticSystem()
{
    m_mapAnalyticSystem.insert(1, QStringLiteral("KEVS"));
    m_mapAnalyticSystem.insert(4, QStringLiteral("KEVS_OL"));
    m_mapAnalyticSystem.insert(5, QStringLiteral("ROXS"));
    m_mapAnalyticSystem.insert(6, QStringLiteral("ROXS_OL"));
    m_mapAnalyticSystem.insert(9, QStringLiteral("VASS"));
    m_mapAnalyticSystem.insert(10, QStringLiteral("VASS_OL"));
    m_mapAnalyticSystem.insert(11, QStringLiteral("HUXS"));
    m_mapAnalyticSystem.insert(12, QStringLiteral("HUXS_OL"));
    m_mapAnalyticSystem.insert(13, QStringLiteral("PELS"));
    m_mapAnalyticSystem.insert(14, QStringLiteral("PELS_OL"));
    m_mapAnalyticSystem.insert(15, QStringLiteral("SOVS"));
    m_mapAnalyticSystem.insert(16, QStringLiteral("SOVS_OL"));
    m_mapAnalyticSystem.insert(17, QStringLiteral("DRUS"));
    m_mapAnalyticSystem.insert(18, QStringLiteral("DRUS_OL"));
    m_mapAnalyticSystem.insert(20, QStringLiteral("MEZS"));
    m_mapAnalyticSystem.insert(21, QStringLiteral("MEZS_OL"));
    m_mapAnalyticSystem.insert(22, QStringLiteral("KURS"));
}

// Both numbers of a pair get equal lists.
void QPublicData::InitEffectiveSystem()
{
    const auto insertPair = [this](int nSystem, int nOnlineSystem, const QStringList &lstCodes) {
        m_mapEffectiveSystem.insert(nSystem, lstCodes);
        m_mapEffectiveSystem.insert(nOnlineSystem, lstCodes);
    };

    insertPair(
        1, 4, {QStringLiteral("KEVPF"), QStringLiteral("KEVS"), QStringLiteral("KEVS_OL"), QStringLiteral("KEVPF_OL")});
    insertPair(5, 6, {QStringLiteral("ROXS"), QStringLiteral("ROXS_OL")});
    insertPair(9, 10,
        {QStringLiteral("VASPF"), QStringLiteral("VASPF_OL"), QStringLiteral("VASS"), QStringLiteral("VASS_OL")});
    insertPair(11, 12,
        {QStringLiteral("HUXPF"), QStringLiteral("HUXPF_OL"), QStringLiteral("HUXS"), QStringLiteral("HUXS_OL")});
    insertPair(13, 14,
        {QStringLiteral("PELPF"), QStringLiteral("PELPF_OL"), QStringLiteral("PELS"), QStringLiteral("PELS_OL")});
    insertPair(15, 16,
        {QStringLiteral("SOVPF"), QStringLiteral("SOVPF_OL"), QStringLiteral("SOVS"), QStringLiteral("SOVS_OL")});
    insertPair(17, 18,
        {QStringLiteral("DRUPF"), QStringLiteral("DRUPF_OL"), QStringLiteral("DRUS"), QStringLiteral("DRUS_OL")});
    insertPair(20, 21, {QStringLiteral("MEZS"), QStringLiteral("MEZS_OL")});
    m_mapEffectiveSystem.insert(22, QStringList {QStringLiteral("KURS")});
}

// Each online score type is the online number of the product's pair.
void QPublicData::InitOnlineScoreType()
{
    m_mapOnlineScoreType.insert(QStringLiteral("VAS5"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("VAS6"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("PVAS"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("VASPF"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("VASS"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("VASS_OL"), 10);
    m_mapOnlineScoreType.insert(QStringLiteral("HUX5"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("HUX6"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("PHUX"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("HUXPF"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("HUXS"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("HUXS_OL"), 12);
    m_mapOnlineScoreType.insert(QStringLiteral("DRU5"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("DRU6"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("PDRU"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("DRUPF"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("DRUS"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("DRUS_OL"), 18);
    m_mapOnlineScoreType.insert(QStringLiteral("SOV5"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("SOV6"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("PSOV"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("SOVPF"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("SOVS"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("SOVS_OL"), 16);
    m_mapOnlineScoreType.insert(QStringLiteral("PEL5"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("PEL6"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("PPEL"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("PELPF"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("PELS"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("PELS_OL"), 14);
    m_mapOnlineScoreType.insert(QStringLiteral("TESSARO"), 21);
    m_mapOnlineScoreType.insert(QStringLiteral("KUR"), 22);
}
