#include "qpublicdata.h"

void QPublicData::InitErrorIdRemark() { }
