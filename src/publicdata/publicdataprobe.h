#ifndef PUBLICDATAPROBE_H
#define PUBLICDATAPROBE_H

#include "qpublicdata.h"

/**
 * A registry on which this tree's own programs (the tests, the benchmarks
 * and the vellpublic tool) may run the protected Init operations, as a host
 * that needs the scoring tables does through a class of its own. Not part
 * of the library, and not installed.
 */
class PublicDataProbe : public QPublicData
{
public:
    using QPublicData::InitAnalyticSystem;
    using QPublicData::InitEffectiveSystem;
    using QPublicData::InitErrorIdRemark;
    using QPublicData::InitOnlineScoreType;
    using QPublicData::InitProjectDBType;
    using QPublicData::InitProjectJsonDBType;
    using QPublicData::InitSubjectDBType;

    /** Fills the three scoring tables, which the constructor leaves empty. */
    void initScoringTables()
    {
        InitAnalyticSystem();
        InitEffectiveSystem();
        InitOnlineScoreType();
    }
};

#endif // PUBLICDATAPROBE_H
