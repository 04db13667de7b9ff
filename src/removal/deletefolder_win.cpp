#include "deletefolder_p.h"
#include "deletefolder_win_p.h"
#include "removalreport_p.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include <windows.h>
#include <winternl.h>

// The walk goes by handle, as the POSIX walk goes by descriptor: the named
// folder is opened through its parent's handle, every entry relative to its
// folder's handle without following a reparse point, listed from its handle
// and removed through its own handle. A walk by path resolves the whole path
// again at every step, so a folder swapped for a link or a junction in
// between is followed; a walk by handle also has no MAX_PATH, and a name
// such as "NUL.json" or "dot." is a file like any other.
//
// An entry is acted on only when the handle names what the listing named:
// the same file id on the folder's volume, and the handle's own path is the
// folder's path and the entry's name. The second check is for systems that
// follow a link when it is opened even with FILE_OPEN_REPARSE_POINT (wine):
// there the handle's path is the link's target.

void (*VellPublicPrivate::removalHook)(VellPublicPrivate::RemovalStep, const QString &) = nullptr;

namespace
{

using VellPublicPrivate::isSeparator;
using VellPublicPrivate::RemovalReport;
using VellPublicPrivate::RemovalStep;
using VellPublicPrivate::SystemError;
using Failure = RemovalReport::Failure;
using Finding = RemovalReport::Finding;
using Why = RemovalReport::Why;

// Tells a test where the walk is.
void reached(RemovalStep step, QStringView name)
{
    if (VellPublicPrivate::removalHook)
        VellPublicPrivate::removalHook(step, name.toString());
}

// The few calls of ntdll that the walk needs, and their types: not all
// of them are in the toolchain's headers.
namespace Nt
{
constexpr NTSTATUS NoSuchFile = NTSTATUS(0xC000000FL);
constexpr NTSTATUS NoMoreFiles = NTSTATUS(0x80000006L);
constexpr FILE_INFORMATION_CLASS IdBothDirectoryInformation = FILE_INFORMATION_CLASS(37);

using OpenFile = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using QueryDirectoryFile = NTSTATUS(NTAPI *)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
    FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
using QueryInformationFile = NTSTATUS(NTAPI *)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using StatusToError = ULONG(NTAPI *)(NTSTATUS);
constexpr FILE_INFORMATION_CLASS InternalInformation = FILE_INFORMATION_CLASS(6);

struct Calls
{
    OpenFile openFile = nullptr;
    QueryDirectoryFile queryDirectoryFile = nullptr;
    QueryInformationFile queryInformationFile = nullptr;
    StatusToError statusToError = nullptr;
    bool loaded() const { return openFile && queryDirectoryFile && queryInformationFile && statusToError; }
};

const Calls &calls()
{
    static const Calls loaded = [] {
        Calls c;
        if (const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
            c.openFile = reinterpret_cast<OpenFile>(reinterpret_cast<void *>(::GetProcAddress(ntdll, "NtOpenFile")));
            c.queryDirectoryFile = reinterpret_cast<QueryDirectoryFile>(
                reinterpret_cast<void *>(::GetProcAddress(ntdll, "NtQueryDirectoryFile")));
            c.queryInformationFile = reinterpret_cast<QueryInformationFile>(
                reinterpret_cast<void *>(::GetProcAddress(ntdll, "NtQueryInformationFile")));
            c.statusToError = reinterpret_cast<StatusToError>(
                reinterpret_cast<void *>(::GetProcAddress(ntdll, "RtlNtStatusToDosError")));
        }
        return c;
    }();
    return loaded;
}

// One entry as a listing gives it (FILE_ID_BOTH_DIR_INFORMATION).
struct IdBothDirInfo
{
    ULONG nextEntryOffset;
    ULONG fileIndex;
    LARGE_INTEGER creationTime;
    LARGE_INTEGER lastAccessTime;
    LARGE_INTEGER lastWriteTime;
    LARGE_INTEGER changeTime;
    LARGE_INTEGER endOfFile;
    LARGE_INTEGER allocationSize;
    ULONG fileAttributes;
    ULONG fileNameLength;
    ULONG eaSize;
    CCHAR shortNameLength;
    WCHAR shortName[12];
    LARGE_INTEGER fileId;
    WCHAR fileName[1];
};

// FileDispositionInfoEx, from Windows 10 1607 on.
constexpr FILE_INFO_BY_HANDLE_CLASS DispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;
} // namespace Nt

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

DWORD errorOf(NTSTATUS status)
{
    return Nt::calls().statusToError(status);
}

// Closes its handle when it goes, also when an allocation fails part way.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE handle)
        : m_handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle)
    {
    }
    Handle(Handle &&other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr))
    {
    }
    Handle &operator=(Handle &&other) noexcept
    {
        reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle() { reset(); }

    HANDLE get() const { return m_handle; }
    bool isOpen() const { return m_handle != nullptr; }
    void reset(HANDLE handle = nullptr)
    {
        if (m_handle)
            ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// What a file is: its volume and its file id, and its attributes.
struct Identity
{
    DWORD volume = 0;
    std::uint64_t file = 0;
    DWORD attributes = 0;

    bool isLink() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
    bool isFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
    bool isSameFile(const Identity &other) const { return volume == other.volume && file == other.file; }
};

// The volume only when @p withVolume: asking for it costs far more than the
// rest (under wine a round trip to its mount manager), and only a folder
// can lie on another volume than its parent.
bool identify(HANDLE handle, Identity &id, bool withVolume = true)
{
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
        return false;
    LARGE_INTEGER internal;
    IO_STATUS_BLOCK io;
    const NTSTATUS status
        = Nt::calls().queryInformationFile(handle, &io, &internal, sizeof internal, Nt::InternalInformation);
    if (!NT_SUCCESS(status)) {
        ::SetLastError(errorOf(status));
        return false;
    }
    id = Identity {0, std::uint64_t(internal.QuadPart), tag.FileAttributes};
    if (withVolume) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(handle, &info))
            return false;
        id.volume = info.dwVolumeSerialNumber;
    }
    return true;
}

// The path of @p handle on its volume, as the system resolved it ("\a\b");
// null when the system does not tell.
QString pathOf(HANDLE handle, std::vector<char> &buffer)
{
    for (buffer.resize(std::max<std::size_t>(buffer.size(), 1024));; buffer.resize(buffer.size() * 2)) {
        if (::GetFileInformationByHandleEx(handle, FileNameInfo, buffer.data(), DWORD(buffer.size()))) {
            const auto *info = reinterpret_cast<const FILE_NAME_INFO *>(buffer.data());
            return QString::fromWCharArray(info->FileName, int(info->FileNameLength / sizeof(wchar_t)));
        }
        if (::GetLastError() != ERROR_MORE_DATA || buffer.size() >= (1u << 20))
            return QString();
    }
}

// @p path with the dots and spaces that end a component dropped: wine
// names a handle so, as a Win32 path would be.
QString withoutTrailingDots(QStringView path)
{
    QString plain;
    plain.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c == QLatin1Char('\\')) {
            while (plain.endsWith(QLatin1Char('.')) || plain.endsWith(QLatin1Char(' ')))
                plain.chop(1);
        }
        plain.append(c);
    }
    while (plain.endsWith(QLatin1Char('.')) || plain.endsWith(QLatin1Char(' ')))
        plain.chop(1);
    return plain;
}

// Whether the path @p actual that a handle has is @p expected, case aside.
bool isSamePath(QStringView actual, QStringView expected)
{
    if (actual.size() == expected.size()
        && ::CompareStringOrdinal(reinterpret_cast<const wchar_t *>(actual.utf16()), int(actual.size()),
               reinterpret_cast<const wchar_t *>(expected.utf16()), int(expected.size()), TRUE)
            == CSTR_EQUAL)
        return true;
    if (actual.isEmpty())
        return false;
    const QString a = withoutTrailingDots(actual);
    const QString b = withoutTrailingDots(expected);
    return a.size() == b.size()
        && ::CompareStringOrdinal(reinterpret_cast<const wchar_t *>(a.utf16()), int(a.size()),
               reinterpret_cast<const wchar_t *>(b.utf16()), int(b.size()), TRUE)
        == CSTR_EQUAL;
}

// Opens the entry @p name of the folder @p folder itself, never what a
// reparse point leads to. On failure @p status says why.
Handle openEntry(HANDLE folder, QStringView name, ACCESS_MASK access, ULONG share, NTSTATUS &status)
{
    UNICODE_STRING string;
    string.Buffer = const_cast<PWSTR>(reinterpret_cast<const wchar_t *>(name.utf16()));
    string.Length = string.MaximumLength = USHORT(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &string, 0, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = nullptr;
    status = Nt::calls().openFile(&handle, access | SYNCHRONIZE, &attributes, &io, share,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
    return Handle(NT_SUCCESS(status) ? handle : nullptr);
}

// Marks the file or empty folder open at @p handle for removal when the
// handle closes; with POSIX semantics its name goes at once, even while
// another program holds it open. 0 or the error.
DWORD markForRemoval(HANDLE handle)
{
    static std::atomic<bool> posixSemantics {true};
    if (posixSemantics.load(std::memory_order_relaxed)) {
        DWORD flags = Nt::DispositionDelete | Nt::DispositionPosixSemantics;
        if (::SetFileInformationByHandle(handle, Nt::DispositionInfoEx, &flags, sizeof flags))
            return 0;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION)
            return error;
        // Systems before it (and wine) know no such call; a file system
        // without it (FAT) says so for its own files only.
        if (error != ERROR_NOT_SUPPORTED)
            posixSemantics.store(false, std::memory_order_relaxed);
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)
        ? 0
        : ::GetLastError();
}

// One folder's listing: the names lie one after another in one string, in
// the order of QDir::Name (QString::compare: UTF-16 code units, the shorter
// first), with the attributes and file id that the listing gave.
class Listing
{
public:
    struct Entry
    {
        int name;
        int length;
        DWORD attributes;
        std::uint64_t file;
    };

    void add(QStringView name, DWORD attributes, std::uint64_t file)
    {
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return;
        m_entries.push_back(Entry {int(m_names.size()), int(name.size()), attributes, file});
        m_names.append(name);
    }

    void sort()
    {
        std::sort(m_entries.begin(), m_entries.end(),
            [this](const Entry &a, const Entry &b) { return name(a).compare(name(b)) < 0; });
    }

    std::size_t size() const { return m_entries.size(); }
    const Entry &at(std::size_t i) const { return m_entries[i]; }
    QStringView name(const Entry &entry) const { return QStringView(m_names).mid(entry.name, entry.length); }

private:
    QString m_names;
    std::vector<Entry> m_entries;
};

// Reads the listing of the folder open at @p folder from its handle, at
// most one entry, the one named @p only, when it is given. A listing that
// fails part way keeps what it read; @p status says how it ended.
Listing listFolder(HANDLE folder, NTSTATUS &status, std::vector<char> &buffer, QStringView only = {})
{
    Listing listing;
    UNICODE_STRING pattern;
    pattern.Buffer = const_cast<PWSTR>(reinterpret_cast<const wchar_t *>(only.utf16()));
    pattern.Length = pattern.MaximumLength = USHORT(only.size() * sizeof(wchar_t));
    // On the heap: the walk may run on a small stack.
    buffer.resize(32768);
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io;
        status = Nt::calls().queryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
            ULONG(buffer.size()), Nt::IdBothDirectoryInformation, BOOLEAN(!only.isEmpty()),
            only.isEmpty() ? nullptr : &pattern, BOOLEAN(first));
        if (!NT_SUCCESS(status))
            break;
        for (ULONG offset = 0;;) {
            const auto *info = reinterpret_cast<const Nt::IdBothDirInfo *>(buffer.data() + offset);
            listing.add(QStringView(reinterpret_cast<const char16_t *>(info->fileName),
                            qsizetype(info->fileNameLength / sizeof(wchar_t))),
                info->fileAttributes, std::uint64_t(info->fileId.QuadPart));
            if (info->nextEntryOffset == 0)
                break;
            offset += info->nextEntryOffset;
        }
        if (!only.isEmpty())
            break;
    }
    if (status == Nt::NoMoreFiles)
        status = 0;
    listing.sort();
    return listing;
}

// Files are shared with other programs as far as removing them allows; a
// folder is held so that nobody renames it while the walk is inside it.
constexpr ULONG FileShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ULONG FolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK FolderAccess = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK EntryAccess = DELETE | FILE_READ_ATTRIBUTES;

// Opens the folder @p name in @p parent to be emptied and removed; one that
// may not be removed is still emptied, and one that may not be listed still
// goes when it is empty.
Handle openFolder(HANDLE parent, QStringView name, NTSTATUS &status)
{
    for (const ACCESS_MASK access : {FolderAccess, FolderAccess & ~ACCESS_MASK(DELETE), EntryAccess}) {
        Handle folder = openEntry(parent, name, access, FolderShare, status);
        if (folder.isOpen() || errorOf(status) != ERROR_ACCESS_DENIED)
            return folder;
    }
    return Handle();
}

struct Level
{
    Handle handle;
    Identity id;
    Listing listing;
    std::size_t next = 0;
    int parentPathLength = 0; // the walk's path without this folder's name
    DWORD listError = 0; // why its listing failed: its entries are not named
};

class Walk
{
public:
    explicit Walk(RemovalReport &report)
        : m_report(report)
    {
    }

    // Empties the folder open at @p folder, whose path on its volume is
    // @p path, and removes it through that handle; true when it went.
    bool run(Handle folder, const Identity &id, const QString &path)
    {
        m_path = path;
        m_basePathLength = path.size();
        push(std::move(folder), id, -1);
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.size())
                handle(level, level.listing.at(level.next++));
            else if (!leave())
                return m_folderError == 0;
        }
    }

    // The named folder's own error, and why it could not be listed.
    DWORD folderError() const { return m_folderError; }
    DWORD folderListError() const { return m_folderListError; }

private:
    // Removes one entry of the deepest level, or goes down into it.
    void handle(const Level &level, const Listing::Entry &entry)
    {
        const QStringView name = level.listing.name(entry);
        const bool listedAsLink = entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const bool listedAsFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && !listedAsLink;
        if (!listedAsLink && (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
            // Read-only: the caller may not write it, so it stays.
            stays(name, Why::ReadOnly);
            return;
        }
        reached(RemovalStep::BeforeOpen, name);
        NTSTATUS status = 0;
        Handle child = listedAsFolder ? openFolder(level.handle.get(), name, status)
                                      : openEntry(level.handle.get(), name, EntryAccess, FileShare, status);
        if (!child.isOpen()) {
            stays(name, errorOf(status));
            return;
        }
        Identity id;
        if (!identify(child.get(), id, listedAsFolder)) {
            stays(name, ::GetLastError());
            return;
        }
        const int parentPathLength = m_path.size();
        m_path.append(QLatin1Char('\\')).append(name);
        Why staysBecause = Why::Error;
        if (!isSamePath(pathOf(child.get(), m_pathBuffer), m_path))
            staysBecause = Why::FollowedLink;
        else if ((entry.file != 0 && id.file != entry.file)
            || (!listedAsLink && !id.isLink() && listedAsFolder != id.isFolder()))
            staysBecause = Why::ReplacedMeanwhile;
        else if (listedAsFolder && id.volume != level.id.volume) {
            // A volume mounted here, not by a reparse point: it stays whole.
            m_report.found(Finding::MountPoint, [&] { return m_path.mid(m_basePathLength + 1); });
            staysBecause = Why::OtherVolume;
        }
        if (staysBecause != Why::Error || id.isLink() || listedAsLink || !id.isFolder()) {
            m_path.truncate(parentPathLength);
            // A link or a junction goes as a link: its handle is the link's own.
            if (staysBecause != Why::Error)
                stays(name, staysBecause);
            else if (const DWORD error = markForRemoval(child.get()))
                stays(name, error);
            return;
        }
        enter(std::move(child), id, parentPathLength);
    }

    void enter(Handle child, const Identity &id, int parentPathLength)
    {
        push(std::move(child), id, parentPathLength);
        reached(RemovalStep::Entered, QStringView(m_path).mid(parentPathLength + 1));
    }

    void push(Handle folder, const Identity &id, int parentPathLength)
    {
        NTSTATUS status = 0;
        Listing listing = listFolder(folder.get(), status, m_listingBuffer);
        const DWORD listError = NT_SUCCESS(status) ? 0 : errorOf(status);
        m_levels.push_back(Level {std::move(folder), id, std::move(listing), 0, parentPathLength, listError});
    }

    // Goes back up from an emptied folder and removes it; false when that
    // was the named folder.
    bool leave()
    {
        Level done = std::move(m_levels.back());
        m_levels.pop_back();
        const DWORD error = markForRemoval(done.handle.get());
        done.handle.reset();
        if (m_levels.empty()) {
            m_folderError = error;
            m_folderListError = done.listError;
            return false;
        }
        const QString name = m_path.mid(done.parentPathLength + 1);
        m_path.truncate(done.parentPathLength);
        // A folder that is not empty holds entries that are named already,
        // unless it could not be listed.
        if (error && error != ERROR_DIR_NOT_EMPTY)
            stays(name, error);
        else if (error && done.listError)
            stays(name, done.listError);
        return true;
    }

    // An entry that stays, for the reason; its path is made only when one
    // is asked for and the reason names it.
    void stays(QStringView name, DWORD error) { stays(name, Why::Error, error); }
    void stays(QStringView name, Why why, DWORD error = 0)
    {
        m_report.stays(why, SystemError(error), [&] {
            QString inside = m_path.mid(m_basePathLength + 1);
            if (!inside.isEmpty())
                inside += QLatin1Char('\\');
            return inside.append(name);
        });
    }

    std::vector<Level> m_levels;
    QString m_path; // of the deepest level, on its volume, as the system names it
    int m_basePathLength = 0;
    std::vector<char> m_pathBuffer; // reused, so that its size is found once
    std::vector<char> m_listingBuffer;
    RemovalReport &m_report;
    DWORD m_folderError = 0;
    DWORD m_folderListError = 0;
};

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

// The full path of @p path, made as the system makes it (".", ".." and
// drive-relative spellings resolved); null when it cannot make one.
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

// The "\\?\" form of the full path @p full, which the system takes as it
// is; null for a device.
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

Handle openPath(const QString &path, DWORD access)
{
    return Handle(::CreateFileW(native(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

} // namespace

bool VellPublicPrivate::removeFolder(const NativePath &givenPath, RemovalReport &report)
{
    const auto refuse = [&report](Failure failure, DWORD error = 0) {
        report.fail(failure, SystemError(error));
        return false;
    };
    if (!Nt::calls().loaded())
        return refuse(Failure::NoSystemCalls);
    const auto rootRefused = [&] { return refuse(Failure::Root); };
    const auto linkRefused = [&] { return refuse(Failure::Link); };

    // The front has refused an empty path, a NUL, and "." or ".." at the end.
    const QString full = fullPath(givenPath);
    if (full.isEmpty())
        return refuse(Failure::NotFound, ::GetLastError());
    // Every spelling of a drive or share root ends here: "C:\", "C:/..",
    // "\\server\share", "\\?\C:\".
    const int root = rootLength(full);
    int end = full.size();
    while (end > root && isSeparator(full.at(end - 1)))
        --end;
    if (root < 0 || end <= root)
        return rootRefused();
    const QString path = extendedPath(full.left(end));
    if (path.isEmpty())
        return refuse(Failure::NotAFolder);

    // The parent and the last component; the system resolves every
    // component of the parent, links included, as it would for any call.
    int slash = path.size();
    while (!isSeparator(path.at(slash - 1)))
        --slash;
    const QString name = path.mid(slash);
    // The parent's listing takes a name as a pattern: "a*" would find "abc".
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return QStringView(u"*?<>\"").contains(c); }))
        return refuse(Failure::NotFound, ERROR_INVALID_NAME);
    Handle parent
        = openPath(path.left(slash), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    const bool parentListed = parent.isOpen();
    if (!parent.isOpen())
        parent = openPath(path.left(slash), FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (!parent.isOpen())
        return refuse(Failure::NotFound, ::GetLastError());
    std::vector<char> buffer;
    QString parentPath = pathOf(parent.get(), buffer);
    if (parentPath.endsWith(QLatin1Char('\\')))
        parentPath.chop(1);

    // The named entry as its parent lists it: under wine only the listing
    // shows that a folder is a link.
    Listing::Entry entry {0, int(name.size()), 0, 0};
    Listing named;
    if (parentListed) {
        NTSTATUS status = 0;
        named = listFolder(parent.get(), status, buffer, name);
        if (named.size() != 1) {
            if (status == 0)
                status = Nt::NoSuchFile;
            return refuse(Failure::NotFound, errorOf(status));
        }
        entry = named.at(0);
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return linkRefused();
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
            return refuse(Failure::NotAFolder);
    }
    const QStringView entryName = parentListed ? named.name(entry) : QStringView(name);

    NTSTATUS status = 0;
    Handle folder = openFolder(parent.get(), entryName, status);
    if (!folder.isOpen()) {
        const DWORD error = errorOf(status);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return refuse(Failure::NotFound, error);
        return refuse(Failure::Stays, error);
    }
    Identity id;
    if (!identify(folder.get(), id))
        return refuse(Failure::Stays, ::GetLastError());
    const QString folderPath = QString(parentPath).append(QLatin1Char('\\')).append(entryName);
    if (id.isLink() || !isSamePath(pathOf(folder.get(), buffer), folderPath))
        return linkRefused();
    if (!id.isFolder())
        return refuse(Failure::NotAFolder);
    if (entry.file != 0 && id.file != entry.file)
        return refuse(Failure::Replaced);
    // The root, by what it is rather than how it is spelt.
    Identity rootId;
    const Handle rootFolder = openPath(extendedPath(full.left(root)), FILE_READ_ATTRIBUTES);
    if (rootFolder.isOpen() && identify(rootFolder.get(), rootId) && rootId.isSameFile(id))
        return rootRefused();

    reached(RemovalStep::Started, entryName);
    Walk walk(report);
    if (walk.run(std::move(folder), id, folderPath))
        return true;
    report.fail(Failure::Stays, walk.folderError(), walk.folderListError());
    return false;
}
