#include "qpublicdata.h"

void QPublicData::InitProjectDBType()
{
    m_mapProjectDBType.insert(QStringLiteral("PKEV"), 3);
    m_mapProjectDBType.insert(QStringLiteral("KEV3"), 1);
    m_mapProjectDBType.insert(QStringLiteral("KEV4"), 2);
    m_mapProjectDBType.insert(QStringLiteral("KEVXS"), 2);
    m_mapProjectDBType.insert(QStringLiteral("KEVJY"), 2);
    m_mapProjectDBType.insert(QStringLiteral("LIMO"), 6);
    m_mapProjectDBType.insert(QStringLiteral("PROX"), 7);
    m_mapProjectDBType.insert(QStringLiteral("TAV"), 10);
    m_mapProjectDBType.insert(QStringLiteral("ROXT"), 10);
    m_mapProjectDBType.insert(QStringLiteral("VAS5"), 12);
    m_mapProjectDBType.insert(QStringLiteral("VAS6"), 31);
    m_mapProjectDBType.insert(QStringLiteral("PVAS"), 13);
    m_mapProjectDBType.insert(QStringLiteral("HUX5"), 15);
    m_mapProjectDBType.insert(QStringLiteral("HUX6"), 32);
    m_mapProjectDBType.insert(QStringLiteral("PHUX"), 16);
    m_mapProjectDBType.insert(QStringLiteral("PEL5"), 24);
    m_mapProjectDBType.insert(QStringLiteral("PEL6"), 35);
    m_mapProjectDBType.insert(QStringLiteral("PPEL"), 25);
    m_mapProjectDBType.insert(QStringLiteral("SOV5"), 18);
    m_mapProjectDBType.insert(QStringLiteral("SOV6"), 33);
    m_mapProjectDBType.insert(QStringLiteral("PSOV"), 19);
    m_mapProjectDBType.insert(QStringLiteral("DRU5"), 21);
    m_mapProjectDBType.insert(QStringLiteral("DRU6"), 34);
    m_mapProjectDBType.insert(QStringLiteral("PDRU"), 22);
    m_mapProjectDBType.insert(QStringLiteral("PMEZ"), 30);
    m_mapProjectDBType.insert(QStringLiteral("KUR"), 36);
    m_mapProjectDBType.insert(QStringLiteral("ZOB"), 39);
}

// A product's subject codes never share a DB type with its file suffixes.
void QPublicData::InitProjectJsonDBType()
{
    m_mapProjectJsonDBType.insert(QStringLiteral("ZOB"), 40);
    m_mapProjectJsonDBType.insert(QStringLiteral("KEV4"), 4);
    m_mapProjectJsonDBType.insert(QStringLiteral("KEV"), 4);
    m_mapProjectJsonDBType.insert(QStringLiteral("KEVPF"), 4);
    m_mapProjectJsonDBType.insert(QStringLiteral("KEVS"), 4);
    m_mapProjectJsonDBType.insert(QStringLiteral("KEVS_OL"), 4);
    m_mapProjectJsonDBType.insert(QStringLiteral("ROXS"), 11);
    m_mapProjectJsonDBType.insert(QStringLiteral("ROXS_OL"), 11);
    m_mapProjectJsonDBType.insert(QStringLiteral("VASPF"), 14);
    m_mapProjectJsonDBType.insert(QStringLiteral("VASS"), 14);
    m_mapProjectJsonDBType.insert(QStringLiteral("VAS5"), 14);
    m_mapProjectJsonDBType.insert(QStringLiteral("VAS6"), 14);
    m_mapProjectJsonDBType.insert(QStringLiteral("VASS_OL"), 14);
    m_mapProjectJsonDBType.insert(QStringLiteral("HUXPF"), 17);
    m_mapProjectJsonDBType.insert(QStringLiteral("HUXS"), 17);
    m_mapProjectJsonDBType.insert(QStringLiteral("HUX5"), 17);
    m_mapProjectJsonDBType.insert(QStringLiteral("HUX6"), 17);
    m_mapProjectJsonDBType.insert(QStringLiteral("HUXS_OL"), 17);
    m_mapProjectJsonDBType.insert(QStringLiteral("PELPF"), 26);
    m_mapProjectJsonDBType.insert(QStringLiteral("PELS"), 26);
    m_mapProjectJsonDBType.insert(QStringLiteral("PEL5"), 26);
    m_mapProjectJsonDBType.insert(QStringLiteral("PEL6"), 26);
    m_mapProjectJsonDBType.insert(QStringLiteral("PELS_OL"), 26);
    m_mapProjectJsonDBType.insert(QStringLiteral("SOVPF"), 20);
    m_mapProjectJsonDBType.insert(QStringLiteral("SOVS"), 20);
    m_mapProjectJsonDBType.insert(QStringLiteral("SOV5"), 20);
    m_mapProjectJsonDBType.insert(QStringLiteral("SOV6"), 20);
    m_mapProjectJsonDBType.insert(QStringLiteral("SOVS_OL"), 20);
    m_mapProjectJsonDBType.insert(QStringLiteral("DRUPF"), 23);
    m_mapProjectJsonDBType.insert(QStringLiteral("DRUS"), 23);
    m_mapProjectJsonDBType.insert(QStringLiteral("DRU5"), 23);
    m_mapProjectJsonDBType.insert(QStringLiteral("DRU6"), 23);
    m_mapProjectJsonDBType.insert(QStringLiteral("DRUS_OL"), 23);
    m_mapProjectJsonDBType.insert(QStringLiteral("MEZS"), 29);
    m_mapProjectJsonDBType.insert(QStringLiteral("MEZS_OL"), 29);
    m_mapProjectJsonDBType.insert(QStringLiteral("KURS"), 38);
}

// The subject code of each digit-5 and digit-6 suffix type is that suffix.
void QPublicData::InitSubjectDBType()
{
    m_mapSubjectDBType.insert(12, QStringLiteral("VAS5"));
    m_mapSubjectDBType.insert(31, QStringLiteral("VAS6"));
    m_mapSubjectDBType.insert(15, QStringLiteral("HUX5"));
    m_mapSubjectDBType.insert(32, QStringLiteral("HUX6"));
    m_mapSubjectDBType.insert(24, QStringLiteral("PEL5"));
    m_mapSubjectDBType.insert(35, QStringLiteral("PEL6"));
    m_mapSubjectDBType.insert(18, QStringLiteral("SOV5"));
    m_mapSubjectDBType.insert(33, QStringLiteral("SOV6"));
    m_mapSubjectDBType.insert(21, QStringLiteral("DRU5"));
    m_mapSubjectDBType.insert(34, QStringLiteral("DRU6"));
    m_mapSubjectDBType.insert(39, QStringLiteral("ZOB"));
    m_mapSubjectDBType.insert(2, QStringLiteral("KEV"));
}
