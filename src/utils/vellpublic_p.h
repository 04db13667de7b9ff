#ifndef VELLPUBLIC_P_H
#define VELLPUBLIC_P_H

#include <QtCore/QString>

// The free functions' own code. Each export calls its twin here with a null
// reason; the vellpublic program passes one, so that the answer it prints and
// the reason beside it come from the same reading. A reason is one line of
// English, written only when the answer is the neutral one (0, false, empty),
// and left untouched otherwise.
namespace VellPublicPrivate
{

// @p subject, when given, receives the subject code that a JSON descriptor
// named, upper-cased (its first 64 characters, when it is longer), whether
// or not a table row has it; it stays untouched for every other file.
int dbTypeByFile(const QString &path, QString *reason, QString *subject = nullptr);
bool deleteFolder(const QString &path, QString *reason);
QString unpackDirectory(QString *reason);

// Writes @p text to @p reason when the caller asked for one; the text is
// built only then, so callers that pass null pay nothing.
template<typename Text> inline void explain(QString *reason, Text &&text)
{
    if (reason)
        *reason = text();
}

} // namespace VellPublicPrivate

#endif // VELLPUBLIC_P_H
