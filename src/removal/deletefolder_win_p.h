#ifndef DELETEFOLDER_WIN_P_H
#define DELETEFOLDER_WIN_P_H

#include <QtCore/QString>

namespace VellPublicPrivate
{

// The points where the Windows walk calls removalHook, when it is set.
enum class RemovalStep {
    Started, // the named folder is open, nothing inside it yet
    BeforeOpen, // an entry of the listing is about to be opened
    Entered, // a sub-folder is open and listed, its entries not yet handled
    Emptied, // a folder's entries are handled; the folder itself is about to be removed on its own
    Marked, // a folder is marked for removal, its handles not yet closed
};

// Null in the library; a test sets it to act at a known point of a walk (a
// folder swapped for a link, say). @p name is the entry's name, or the
// folder's own at Started, Emptied and Marked. Not for threads that remove
// folders meanwhile.
extern void (*removalHook)(RemovalStep step, const QString &name);

} // namespace VellPublicPrivate

#endif // DELETEFOLDER_WIN_P_H
