/*
 * Fills the three tables that translate between project codes and numeric DB types: file suffix to
 * type, descriptor subject to type, and type back to subject. The constructor runs the three Init
 * operations, and the lookups then read the maps alone. The tables are not inverses of one
 * another: suffix VAS5 gives 12 and 12 gives subject VAS5, yet that subject looked up as a
 * descriptor's code gives 14. A change to one product's numbers therefore has to be checked in all
 * three.
 */
#include "qpublicdata.h"

// The rows live inside their Init operations, so that their keys are built
// on the first Init rather than at load. QStringLiteral keys never allocate.

namespace
{

// Serves both tables that are keyed by text. A code must be unique within its table, as a later
// insert replaces an earlier one.
struct CodeRow
{
    QString code;
    int dbType;
};

struct SubjectRow
{
    int dbType;
    QString subject;
};

} // namespace

// Several suffixes may share a type: KEV4, KEVXS and KEVJY all give 2. No row uses 0, which stays
// free to mean an unknown suffix. Keys are case-sensitive, so kev4 gives 0 as well.
void QPublicData::InitProjectDBType()
{
    static const CodeRow rows[] = {
        {QStringLiteral("PKEV"), 3},
        {QStringLiteral("KEV3"), 1},
        {QStringLiteral("KEV4"), 2},
        {QStringLiteral("KEVXS"), 2},
        {QStringLiteral("KEVJY"), 2},
        {QStringLiteral("LIMO"), 6},
        {QStringLiteral("PROX"), 7},
        {QStringLiteral("TAV"), 10},
        {QStringLiteral("ROXT"), 10},
        {QStringLiteral("VAS5"), 12},
        {QStringLiteral("VAS6"), 31},
        {QStringLiteral("PVAS"), 13},
        {QStringLiteral("HUX5"), 15},
        {QStringLiteral("HUX6"), 32},
        {QStringLiteral("PHUX"), 16},
        {QStringLiteral("PEL5"), 24},
        {QStringLiteral("PEL6"), 35},
        {QStringLiteral("PPEL"), 25},
        {QStringLiteral("SOV5"), 18},
        {QStringLiteral("SOV6"), 33},
        {QStringLiteral("PSOV"), 19},
        {QStringLiteral("DRU5"), 21},
        {QStringLiteral("DRU6"), 34},
        {QStringLiteral("PDRU"), 22},
        {QStringLiteral("PMEZ"), 30},
        {QStringLiteral("KUR"), 36},
        {QStringLiteral("ZOB"), 39},
    };
    for (const CodeRow &row : rows)
        m_mapProjectDBType.insert(row.code, row.dbType);
}

// A product's subject codes never share a DB type with its file suffixes.
void QPublicData::InitProjectJsonDBType()
{
    // The codes of one product collapse into one type: VAS5, VAS6 and VASS all give 14, whereas
    // the suffix table keeps VAS5 and VAS6 apart as 12 and 31.
    static const CodeRow rows[] = {
        {QStringLiteral("ZOB"), 40},
        {QStringLiteral("KEV4"), 4},
        {QStringLiteral("KEV"), 4},
        {QStringLiteral("KEVPF"), 4},
        {QStringLiteral("KEVS"), 4},
        {QStringLiteral("KEVS_OL"), 4},
        {QStringLiteral("ROXS"), 11},
        {QStringLiteral("ROXS_OL"), 11},
        {QStringLiteral("VASPF"), 14},
        {QStringLiteral("VASS"), 14},
        {QStringLiteral("VAS5"), 14},
        {QStringLiteral("VAS6"), 14},
        {QStringLiteral("VASS_OL"), 14},
        {QStringLiteral("HUXPF"), 17},
        {QStringLiteral("HUXS"), 17},
        {QStringLiteral("HUX5"), 17},
        {QStringLiteral("HUX6"), 17},
        {QStringLiteral("HUXS_OL"), 17},
        {QStringLiteral("PELPF"), 26},
        {QStringLiteral("PELS"), 26},
        {QStringLiteral("PEL5"), 26},
        {QStringLiteral("PEL6"), 26},
        {QStringLiteral("PELS_OL"), 26},
        {QStringLiteral("SOVPF"), 20},
        {QStringLiteral("SOVS"), 20},
        {QStringLiteral("SOV5"), 20},
        {QStringLiteral("SOV6"), 20},
        {QStringLiteral("SOVS_OL"), 20},
        {QStringLiteral("DRUPF"), 23},
        {QStringLiteral("DRUS"), 23},
        {QStringLiteral("DRU5"), 23},
        {QStringLiteral("DRU6"), 23},
        {QStringLiteral("DRUS_OL"), 23},
        {QStringLiteral("MEZS"), 29},
        {QStringLiteral("MEZS_OL"), 29},
        {QStringLiteral("KURS"), 38},
    };
    for (const CodeRow &row : rows)
        m_mapProjectJsonDBType.insert(row.code, row.dbType);
}

// The subject code of each digit-5 and digit-6 suffix type is that suffix.
void QPublicData::InitSubjectDBType()
{
    // Not every type has a row. Type 2 gives KEV, which is no suffix in the first table, while 40,
    // the type of the ZOB subject, gives a null string.
    static const SubjectRow rows[] = {
        {12, QStringLiteral("VAS5")},
        {31, QStringLiteral("VAS6")},
        {15, QStringLiteral("HUX5")},
        {32, QStringLiteral("HUX6")},
        {24, QStringLiteral("PEL5")},
        {35, QStringLiteral("PEL6")},
        {18, QStringLiteral("SOV5")},
        {33, QStringLiteral("SOV6")},
        {21, QStringLiteral("DRU5")},
        {34, QStringLiteral("DRU6")},
        {39, QStringLiteral("ZOB")},
        {2, QStringLiteral("KEV")},
    };
    for (const SubjectRow &row : rows)
        m_mapSubjectDBType.insert(row.dbType, row.subject);
}
