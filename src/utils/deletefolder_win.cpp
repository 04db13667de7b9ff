#include "deletefolder_p.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QVector>

#include <algorithm>

#include <windows.h>

// Not verified here, where this file is neither built nor run: the
// behaviour with junctions, symbolic links and other reparse points, with
// paths longer than MAX_PATH, and with a folder swapped for a junction while
// the walk runs. What it is meant to do:
// - a reparse point (a symbolic link, a junction, a mount point) is never
//   entered; it is removed as a link, its target stays untouched;
// - each folder is held open while the walk is inside it, without
//   FILE_SHARE_DELETE, so that it cannot be renamed or replaced by a
//   junction until it is left;
// - as on POSIX, only entries that are not read-only are removed, in name
//   order, depth first, and a failure on one entry does not stop the walk.

namespace
{

struct Entry
{
    QString name;
    DWORD attributes;
};

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// Opens the folder itself, not what a reparse point leads to, and pins it.
HANDLE pinFolder(const QString &path)
{
    return ::CreateFileW(native(path), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isPlainFolder(HANDLE folder)
{
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(folder, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

QVector<Entry> listFolder(const QString &path)
{
    QVector<Entry> entries;
    WIN32_FIND_DATAW data;
    const QString pattern = path + QLatin1String("\\*");
    const HANDLE find = ::FindFirstFileExW(native(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return entries;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            entries.append(Entry {name, data.dwFileAttributes});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    // QDir::Name order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return entries;
}

void removeContents(const QString &path)
{
    for (const Entry &entry : listFolder(path)) {
        const QString child = path + QLatin1Char('\\') + entry.name;
        const bool isFolder = entry.attributes & FILE_ATTRIBUTE_DIRECTORY;
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The link alone: RemoveDirectoryW and DeleteFileW do not follow it.
            if (isFolder)
                ::RemoveDirectoryW(native(child));
            else
                ::DeleteFileW(native(child));
            continue;
        }
        if (entry.attributes & FILE_ATTRIBUTE_READONLY)
            continue; // not writable, so not listed by QDir::Writable
        if (!isFolder) {
            ::DeleteFileW(native(child));
            continue;
        }
        const HANDLE folder = pinFolder(child);
        if (folder == INVALID_HANDLE_VALUE)
            continue;
        if (isPlainFolder(folder))
            removeContents(child);
        ::CloseHandle(folder);
        ::RemoveDirectoryW(native(child));
    }
}

} // namespace

bool VellPublicPrivate::removeFolder(const QString &absolutePath)
{
    const QString path = QDir::toNativeSeparators(absolutePath);
    const HANDLE folder = pinFolder(path);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    // A named path that is a link or a junction is not a folder here.
    const bool plain = isPlainFolder(folder);
    if (plain)
        removeContents(path);
    ::CloseHandle(folder);
    // The named folder alone; parents it leaves empty stay.
    return plain && ::RemoveDirectoryW(native(path));
}
