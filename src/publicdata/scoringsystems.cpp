#include "qpublicdata.h"

void QPublicData::InitAnalyticSystem() { }

void QPublicData::InitEffectiveSystem() { }

void QPublicData::InitOnlineScoreType() { }
