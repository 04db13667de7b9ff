#ifndef JSONDESCRIPTOR_P_H
#define JSONDESCRIPTOR_P_H

#include <QtCore/QString>

namespace VellPublicPrivate
{

class JsonSource;

// dbTypeByJsonFile() of the bytes that @p source gives, as text mode gave
// them: the DB type, or 0 and then @p reason, when given, says why (a
// source that fails says why itself); @p subject as in vellpublic_p.h.
int dbTypeByJson(JsonSource &source, QString *reason, QString *subject);

} // namespace VellPublicPrivate

#endif // JSONDESCRIPTOR_P_H
