#include "deletefolder_p.h"
#include "vellpublic_p.h"

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QVector>

#include <algorithm>

#include <windows.h>

// The walk goes by "\\?\" paths, which the system takes as they are: no
// MAX_PATH limit, and a name such as "NUL.json" or "CON.xml" is a file there,
// not a device. Each path is first made full by GetFullPathNameW, which is
// how the system itself resolves "..", "." and drive-relative spellings.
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

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// The length of the root of the full path @p path: "X:\", "\\server\share\",
// "\\?\X:\", "\\?\UNC\server\share\" or a device such as "\\.\pipe\";
// -1 when it has none of these forms.
int rootLength(const QString &path)
{
    // Skips @p count components from @p from, with the separator after each.
    const auto skipComponents = [&path](int from, int count) {
        int i = from;
        for (; count > 0 && i < path.size(); --count) {
            while (i < path.size() && !isSeparator(path.at(i)))
                ++i;
            if (i < path.size())
                ++i;
        }
        return i;
    };
    const auto isDrive = [&path](int at) {
        return path.size() >= at + 2 && path.at(at).isLetter() && path.at(at + 1) == QLatin1Char(':');
    };
    if (path.startsWith(QLatin1String("\\\\?\\")) || path.startsWith(QLatin1String("\\\\.\\"))) {
        if (isDrive(4))
            return skipComponents(4, 1);
        if (QStringView(path).mid(4).startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive))
            return skipComponents(8, 2);
        // A device or a volume by its name: the name is its root.
        return skipComponents(4, 1);
    }
    if (path.size() >= 2 && isSeparator(path.at(0)) && isSeparator(path.at(1)))
        return skipComponents(2, 2);
    if (isDrive(0) && path.size() >= 3 && isSeparator(path.at(2)))
        return 3;
    return -1;
}

// The full path of @p path, or a null string when the system cannot make one.
QString fullPath(const QString &path)
{
    QString full(MAX_PATH, Qt::Uninitialized);
    for (;;) {
        const DWORD size
            = ::GetFullPathNameW(native(path), DWORD(full.size()), reinterpret_cast<wchar_t *>(full.data()), nullptr);
        if (size == 0)
            return QString();
        if (int(size) < full.size()) {
            full.truncate(int(size));
            return full;
        }
        full.resize(int(size)); // size counts the terminating NUL here
    }
}

// The "\\?\" form of the full path @p full; null for a device.
QString extendedPath(const QString &full)
{
    if (full.startsWith(QLatin1String("\\\\?\\")))
        return full;
    if (full.startsWith(QLatin1String("\\\\.\\")))
        return QString(); // devices are not folders
    if (isSeparator(full.at(0)))
        return QLatin1String("\\\\?\\UNC\\") + full.mid(2);
    return QLatin1String("\\\\?\\") + full;
}

// Opens the folder itself, not what a reparse point leads to, and pins it.
// A folder that may not be listed is opened for its attributes only.
HANDLE pinFolder(const QString &path)
{
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE folder = ::CreateFileW(native(path), FILE_LIST_DIRECTORY, share, nullptr, OPEN_EXISTING, flags, nullptr);
    if (folder == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        folder = ::CreateFileW(native(path), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return folder;
}

// A folder by what it is, not by its path: its volume and file index.
struct Identity
{
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool known = false;

    bool operator==(const Identity &other) const
    {
        return known && other.known && volume == other.volume && indexHigh == other.indexHigh
            && indexLow == other.indexLow;
    }
};

// True when @p folder is a folder and no reparse point; @p identity gets
// what it is.
bool isPlainFolder(HANDLE folder, Identity &identity)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(folder, &info))
        return false;
    identity = Identity {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, true};
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The identity of the root folder @p root; unknown when it cannot be opened.
Identity rootIdentity(const QString &root)
{
    Identity identity;
    const HANDLE folder
        = ::CreateFileW(native(root), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder != INVALID_HANDLE_VALUE) {
        isPlainFolder(folder, identity);
        ::CloseHandle(folder);
    }
    return identity;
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

// Empties the folder @p path; a folder inside that is the root of the drive
// (a link that does not look like one, as under wine) is left alone.
void removeContents(const QString &path, const Identity &root)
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
            continue; // read-only: the caller may not write it, so it stays
        if (!isFolder) {
            ::DeleteFileW(native(child));
            continue;
        }
        const HANDLE folder = pinFolder(child);
        if (folder == INVALID_HANDLE_VALUE) {
            ::RemoveDirectoryW(native(child)); // goes only if it is empty
            continue;
        }
        Identity identity;
        const bool enter = isPlainFolder(folder, identity) && !(identity == root);
        if (enter)
            removeContents(child, root);
        ::CloseHandle(folder);
        if (!enter && identity == root)
            continue;
        ::RemoveDirectoryW(native(child));
    }
}

bool removeFolderQuietly(const QString &givenPath);

} // namespace

bool VellPublicPrivate::removeFolder(const QString &givenPath, QString *reason)
{
    if (removeFolderQuietly(givenPath))
        return true;
    explain(reason, [] { return QStringLiteral("the folder was not removed"); });
    return false;
}

namespace
{

bool removeFolderQuietly(const QString &givenPath)
{
    // The front has refused an empty path, a NUL, and "." or ".." at the end.
    const QString full = fullPath(givenPath);
    if (full.isEmpty())
        return false;
    // Every spelling of a drive or share root ends here: "C:\", "C:/..",
    // "\\server\share", "\\?\C:\".
    const int root = rootLength(full);
    if (root < 0)
        return false;
    int end = full.size();
    while (end > root && isSeparator(full.at(end - 1)))
        --end;
    if (end <= root)
        return false;
    const QString path = extendedPath(full.left(end));
    if (path.isEmpty())
        return false;
    const HANDLE folder = pinFolder(path);
    if (folder == INVALID_HANDLE_VALUE) {
        // A folder that may not even be opened can still go when it is
        // empty; a removal never takes anything that is in a folder.
        return ::GetLastError() == ERROR_ACCESS_DENIED && ::RemoveDirectoryW(native(path));
    }
    // A named path that is a link or a junction is not a folder here, and
    // the root is refused also when a path that is no root leads to it.
    const Identity rootFolder = rootIdentity(extendedPath(full.left(root)));
    Identity identity;
    const bool plain = isPlainFolder(folder, identity) && !(identity == rootFolder);
    if (plain)
        removeContents(path, rootFolder);
    ::CloseHandle(folder);
    // The named folder alone; parents it leaves empty stay.
    return plain && ::RemoveDirectoryW(native(path));
}

} // namespace
