#include "qpublicdata.h"

void QPublicData::InitProjectDBType() { }

void QPublicData::InitProjectJsonDBType() { }

void QPublicData::InitSubjectDBType() { }
