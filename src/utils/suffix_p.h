#ifndef SUFFIX_P_H
#define SUFFIX_P_H

#include <QtCore/QString>

namespace VellPublicPrivate
{

// How GetDBTypeByFile reads a file, by the suffix of its path.
enum class SuffixReading { Json, Xml, Table };

// The reading that the suffix of @p path calls for, the suffix being
// QFileInfo(path).suffix().toUpper(): what follows the last '.' of the file
// name, in capitals. For the table, @p upper receives that suffix; for
// JSON and XML it is left untouched.
SuffixReading readingOfSuffix(const QString &path, QString &upper);

} // namespace VellPublicPrivate

#endif // SUFFIX_P_H
