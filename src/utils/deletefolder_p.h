#ifndef DELETEFOLDER_P_H
#define DELETEFOLDER_P_H

#include <QtCore/QString>

namespace VellPublicPrivate
{

// Empties and removes the folder at @p absolutePath, neither the root nor a
// link, by the rules of DeleteFolder; deletefolder_unix.cpp and
// deletefolder_win.cpp each hold one.
bool removeFolder(const QString &absolutePath);

} // namespace VellPublicPrivate

#endif // DELETEFOLDER_P_H
