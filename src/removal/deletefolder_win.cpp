#include "deletefolder_p.h"
#include "deletefolder_win_p.h"
#include "removalreport_p.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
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
// An entry is acted on only when its handle is what the listing named: the
// same file id and volume, and the handle's whole path, volume included, is
// exactly the folder's path and the entry's name as the listing spells it.
// The path is for systems that follow a link when it is opened even with
// FILE_OPEN_REPARSE_POINT (wine): there the handle's path is the target's.
// Such a system also drops the trailing dots and spaces of names from a
// handle's path, as Win32 spells paths; the walk then compares with the path
// in that form, and first makes sure that no name on the way to the folder
// has a twin that this form cannot tell from it (see NamedAlike).
//
// A folder is listed and emptied through a handle that asks for no DELETE
// access, so that one held open elsewhere (a process's current folder) still
// loses what it holds; it is removed afterwards through a handle of its own.
// The call says true only when, after its last handle is closed, the named
// folder is no longer in its parent.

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
constexpr NTSTATUS BufferOverflow = NTSTATUS(0x80000005L);
constexpr NTSTATUS InfoLengthMismatch = NTSTATUS(0xC0000004L);
constexpr NTSTATUS BufferTooSmall = NTSTATUS(0xC0000023L);
constexpr NTSTATUS NameNotFound = NTSTATUS(0xC0000034L);
constexpr NTSTATUS PathNotFound = NTSTATUS(0xC000003AL);
constexpr NTSTATUS DeletePending = NTSTATUS(0xC0000056L);
constexpr NTSTATUS NameTooLong = NTSTATUS(0xC0000106L);
constexpr NTSTATUS InvalidInfoClass = NTSTATUS(0xC0000003L);
constexpr NTSTATUS NotImplemented = NTSTATUS(0xC0000002L);
constexpr NTSTATUS NotSupported = NTSTATUS(0xC00000BBL);
constexpr FILE_INFORMATION_CLASS InternalInformation = FILE_INFORMATION_CLASS(6);
constexpr FILE_INFORMATION_CLASS AttributeTagInformation = FILE_INFORMATION_CLASS(35);
constexpr FILE_INFORMATION_CLASS IdBothDirectoryInformation = FILE_INFORMATION_CLASS(37);
constexpr FILE_INFORMATION_CLASS IdInformation = FILE_INFORMATION_CLASS(59);
constexpr ULONG ObjectNameInformation = 1;
// A UNICODE_STRING counts bytes in a USHORT.
constexpr qsizetype MaxNameUnits = 32767;

using OpenFile = NTSTATUS(NTAPI *)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using QueryDirectoryFile = NTSTATUS(NTAPI *)(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK, PVOID, ULONG,
    FILE_INFORMATION_CLASS, BOOLEAN, PUNICODE_STRING, BOOLEAN);
using QueryInformationFile = NTSTATUS(NTAPI *)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
using QueryObject = NTSTATUS(NTAPI *)(HANDLE, ULONG, PVOID, ULONG, PULONG);
using StatusToError = ULONG(NTAPI *)(NTSTATUS);

struct Calls
{
    OpenFile openFile = nullptr;
    QueryDirectoryFile queryDirectoryFile = nullptr;
    QueryInformationFile queryInformationFile = nullptr;
    QueryObject queryObject = nullptr;
    StatusToError statusToError = nullptr;
    // wine: it follows links on every open and shortens names (see the top).
    bool shortensNames = false;
    bool loaded() const
    {
        return openFile && queryDirectoryFile && queryInformationFile && queryObject && statusToError;
    }
};

template<typename Call> Call resolve(HMODULE module, const char *name)
{
    return reinterpret_cast<Call>(reinterpret_cast<void *>(::GetProcAddress(module, name)));
}

const Calls &calls()
{
    static const Calls loaded = [] {
        Calls c;
        if (const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll")) {
            c.openFile = resolve<OpenFile>(ntdll, "NtOpenFile");
            c.queryDirectoryFile = resolve<QueryDirectoryFile>(ntdll, "NtQueryDirectoryFile");
            c.queryInformationFile = resolve<QueryInformationFile>(ntdll, "NtQueryInformationFile");
            c.queryObject = resolve<QueryObject>(ntdll, "NtQueryObject");
            c.statusToError = resolve<StatusToError>(ntdll, "RtlNtStatusToDosError");
            c.shortensNames = ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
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

// FILE_ID_INFORMATION: the volume's serial and a file id of 128 bits.
struct IdInfo
{
    ULONGLONG volume;
    std::uint64_t file[2];
};

// FILE_ATTRIBUTE_TAG_INFORMATION.
struct AttributeTagInfo
{
    ULONG attributes;
    ULONG reparseTag;
};

// FileDispositionInfoEx, from Windows 10 1607 on.
constexpr FILE_INFO_BY_HANDLE_CLASS DispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD DispositionDelete = 0x1;
constexpr DWORD DispositionPosixSemantics = 0x2;
} // namespace Nt

const wchar_t *native(QStringView path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

SystemError errorOf(NTSTATUS status)
{
    return Nt::calls().statusToError(status);
}

bool isNotFound(NTSTATUS status)
{
    return status == Nt::NameNotFound || status == Nt::PathNotFound || status == Nt::NoSuchFile;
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

// What a file is: its volume and its file id, which on NTFS holds the
// sequence number that tells a reused record apart (ReFS: 128 bits); and
// its attributes.
struct Identity
{
    std::uint64_t volume = 0;
    std::uint64_t file[2] = {0, 0};
    DWORD attributes = 0;

    bool isLink() const { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
    bool isFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
    bool isSameFile(const Identity &other) const
    {
        return volume == other.volume && file[0] == other.file[0] && file[1] == other.file[1];
    }
    // Whether @p listed, the 64-bit id of a listing, may be this file's: 0
    // or -1 (FAT, ReFS) says nothing, and a 128-bit id is not in a listing.
    bool mayBe(std::uint64_t listed) const
    {
        return listed == 0 || listed == ~std::uint64_t(0) || file[1] != 0 || listed == file[0];
    }
};

// 0 or the error.
SystemError query(HANDLE handle, void *info, ULONG size, FILE_INFORMATION_CLASS kind)
{
    IO_STATUS_BLOCK io;
    const NTSTATUS status = Nt::calls().queryInformationFile(handle, &io, info, size, kind);
    return NT_SUCCESS(status) ? 0 : errorOf(status);
}

// Fills @p id; the volume and a file id of 128 bits only when @p whole:
// asking for them costs far more than the rest (under wine a round trip to
// its mount manager), and a file lies on its folder's volume (were it a
// link to another, its path would say so).
SystemError identify(HANDLE handle, Identity &id, bool whole = true)
{
    // FileIdInformation from Windows 8 on; remembered when the system lacks it.
    static std::atomic<bool> idInformation {true};
    Nt::AttributeTagInfo tag;
    if (const SystemError error = query(handle, &tag, sizeof tag, Nt::AttributeTagInformation))
        return error;
    id.attributes = tag.attributes;
    if (whole && idInformation.load(std::memory_order_relaxed)) {
        Nt::IdInfo info;
        IO_STATUS_BLOCK io;
        const NTSTATUS status = Nt::calls().queryInformationFile(handle, &io, &info, sizeof info, Nt::IdInformation);
        if (NT_SUCCESS(status)) {
            id.volume = info.volume;
            id.file[0] = info.file[0];
            id.file[1] = info.file[1];
            return 0;
        }
        if (status != Nt::InvalidInfoClass && status != Nt::NotImplemented && status != Nt::NotSupported)
            return errorOf(status);
        idInformation.store(false, std::memory_order_relaxed);
    }
    LARGE_INTEGER internal;
    if (const SystemError error = query(handle, &internal, sizeof internal, Nt::InternalInformation))
        return error;
    id.file[0] = std::uint64_t(internal.QuadPart);
    id.file[1] = 0;
    if (whole) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(handle, &info))
            return ::GetLastError();
        id.volume = info.dwVolumeSerialNumber;
    }
    return 0;
}

// The whole path of @p handle as the system names it, volume included
// ("\Device\HarddiskVolume2\a\b"; under wine "\??\C:\a\b"), in @p buffer.
SystemError objectName(HANDLE handle, std::vector<char> &buffer, QStringView &name)
{
    // A name holds at most MaxNameUnits, and the UNICODE_STRING before it.
    constexpr std::size_t Most = sizeof(UNICODE_STRING) + Nt::MaxNameUnits * sizeof(wchar_t) + sizeof(wchar_t);
    buffer.resize(std::max<std::size_t>(buffer.size(), 1024));
    for (;;) {
        ULONG needed = 0;
        const NTSTATUS status
            = Nt::calls().queryObject(handle, Nt::ObjectNameInformation, buffer.data(), ULONG(buffer.size()), &needed);
        if (NT_SUCCESS(status) && status != Nt::BufferOverflow) {
            const auto *string = reinterpret_cast<const UNICODE_STRING *>(buffer.data());
            name = QStringView(reinterpret_cast<const char16_t *>(string->Buffer), qsizetype(string->Length / 2));
            return 0;
        }
        const bool small
            = status == Nt::BufferOverflow || status == Nt::InfoLengthMismatch || status == Nt::BufferTooSmall;
        if (!small || buffer.size() >= Most)
            return small ? SystemError(ERROR_FILENAME_EXCED_RANGE) : errorOf(status);
        buffer.resize(std::min(Most, std::max<std::size_t>(needed, buffer.size() * 2)));
    }
}

// A UNICODE_STRING over @p text; false when it is longer than one holds.
bool toUnicodeString(QStringView text, UNICODE_STRING &string)
{
    if (text.size() > Nt::MaxNameUnits)
        return false;
    string.Buffer = const_cast<PWSTR>(native(text));
    string.Length = string.MaximumLength = USHORT(text.size() * sizeof(wchar_t));
    return true;
}

// Opens the entry @p name of the folder @p folder itself, never what a
// reparse point leads to; with no folder, @p name is a whole NT path. On
// failure @p status says why.
Handle openEntry(HANDLE folder, QStringView name, ACCESS_MASK access, ULONG share, NTSTATUS &status)
{
    UNICODE_STRING string;
    if (!toUnicodeString(name, string)) {
        status = Nt::NameTooLong;
        return Handle();
    }
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &string, 0, folder, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = nullptr;
    status = Nt::calls().openFile(&handle, access | SYNCHRONIZE, &attributes, &io, share,
        FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT);
    return Handle(NT_SUCCESS(status) ? handle : nullptr);
}

// Files and folders are shared with other programs as far as a removal
// allows: a folder that another program holds open can still be emptied.
constexpr ULONG ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK ListAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ACCESS_MASK RemoveAccess = DELETE | FILE_READ_ATTRIBUTES;

Handle openPath(const QString &path, DWORD access)
{
    return Handle(
        ::CreateFileW(native(path), access, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// A new handle on what @p handle names: a handle reads a folder's listing
// once, with the pattern of its first query (wine keeps even the names).
Handle reopen(HANDLE handle, ACCESS_MASK access, NTSTATUS &status)
{
    return openEntry(handle, QStringView(u""), access, ShareAll, status);
}

// Opens the folder @p name in @p parent to be listed and emptied, with no
// DELETE access; one that may not be listed is opened to be looked at, and
// still goes when it is empty.
Handle openFolder(HANDLE parent, QStringView name, NTSTATUS &status)
{
    Handle folder = openEntry(parent, name, ListAccess, ShareAll, status);
    if (!folder.isOpen() && errorOf(status) == ERROR_ACCESS_DENIED)
        folder = openEntry(parent, name, FILE_READ_ATTRIBUTES, ShareAll, status);
    return folder;
}

// Marks the file or empty folder open at @p handle for removal when the
// handle closes; with POSIX semantics its name goes at once, even while
// another program holds it open. 0 or the error.
SystemError markForRemoval(HANDLE handle)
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
        bool accounted = false; // the reason counts it, or something inside it, as staying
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
    Entry &at(std::size_t i) { return m_entries[i]; }
    const Entry &at(std::size_t i) const { return m_entries[i]; }
    QStringView name(const Entry &entry) const { return QStringView(m_names).mid(entry.name, entry.length); }

    // The entry named @p name exactly, or null.
    const Entry *find(QStringView name) const
    {
        const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
            [this](const Entry &entry, QStringView key) { return this->name(entry).compare(key) < 0; });
        return at != m_entries.end() && this->name(*at) == name ? &*at : nullptr;
    }

private:
    QString m_names;
    std::vector<Entry> m_entries;
};

// Reads the listing of the folder open at @p folder from its handle, of the
// names that @p pattern matches when it is given; the handle's first
// listing. A listing that fails part way keeps what it read; @p status says
// how it ended.
Listing listFolder(HANDLE folder, NTSTATUS &status, std::vector<char> &buffer, QStringView pattern = {})
{
    Listing listing;
    UNICODE_STRING mask;
    if (!toUnicodeString(pattern, mask)) {
        status = Nt::NameTooLong;
        return listing;
    }
    // On the heap: the walk may run on a small stack.
    buffer.resize(std::max<std::size_t>(buffer.size(), 32768));
    for (bool first = true;; first = false) {
        IO_STATUS_BLOCK io;
        status = Nt::calls().queryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
            ULONG(buffer.size()), Nt::IdBothDirectoryInformation, FALSE, pattern.isEmpty() ? nullptr : &mask,
            BOOLEAN(first));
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
    }
    if (status == Nt::NoMoreFiles || (status == Nt::NoSuchFile && !pattern.isEmpty()))
        status = 0;
    listing.sort();
    return listing;
}

// The entry of the folder open at @p folder that the system finds by the
// name @p name (the file system's own comparison, letter case aside, and
// short names too), as the listing gives it; the handle's first listing.
struct Found
{
    QString name;
    QString shortName;
    DWORD attributes = 0;
    std::uint64_t file = 0;
};

NTSTATUS findEntry(HANDLE folder, QStringView name, std::vector<char> &buffer, Found &found)
{
    UNICODE_STRING mask;
    if (!toUnicodeString(name, mask))
        return Nt::NameTooLong;
    buffer.resize(std::max<std::size_t>(buffer.size(), 32768));
    IO_STATUS_BLOCK io;
    const NTSTATUS status = Nt::calls().queryDirectoryFile(folder, nullptr, nullptr, nullptr, &io, buffer.data(),
        ULONG(buffer.size()), Nt::IdBothDirectoryInformation, TRUE, &mask, TRUE);
    if (!NT_SUCCESS(status))
        return status == Nt::NoMoreFiles ? Nt::NoSuchFile : status;
    const auto *info = reinterpret_cast<const Nt::IdBothDirInfo *>(buffer.data());
    found.name = QString::fromWCharArray(info->fileName, int(info->fileNameLength / sizeof(wchar_t)));
    found.shortName = QString::fromWCharArray(info->shortName, int(info->shortNameLength / sizeof(wchar_t)));
    found.attributes = info->fileAttributes;
    found.file = std::uint64_t(info->fileId.QuadPart);
    return 0;
}

// Whether @p folder holds an entry named exactly @p name.
bool holdsExactly(HANDLE folder, QStringView name, std::vector<char> &buffer)
{
    NTSTATUS status = 0;
    const Handle fresh = reopen(folder, FILE_LIST_DIRECTORY, status);
    Found found;
    return fresh.isOpen() && NT_SUCCESS(findEntry(fresh.get(), name, buffer, found)) && found.name == name;
}

bool sameIgnoringCase(QStringView a, QStringView b)
{
    return a.size() == b.size()
        && ::CompareStringOrdinal(native(a), int(a.size()), native(b), int(b.size()), TRUE) == CSTR_EQUAL;
}

// How a system that shortens names (wine) spells a name in a handle's path:
// a folder on the way loses one trailing dot, the last component every
// trailing dot and space. Elsewhere names are as the listing spells them.
QStringView onTheWay(QStringView name)
{
    return Nt::calls().shortensNames && name.endsWith(QLatin1Char('.')) ? name.chopped(1) : name;
}

// @p name without its trailing dots and spaces, as Win32 resolves a path's
// last component.
QStringView withoutTrailingDots(QStringView name)
{
    qsizetype end = name.size();
    while (end > 0 && (name.at(end - 1) == QLatin1Char('.') || name.at(end - 1) == QLatin1Char(' ')))
        --end;
    return name.left(end);
}

QStringView asLast(QStringView name)
{
    return Nt::calls().shortensNames ? withoutTrailingDots(name) : name;
}

// The other name that a folder named @p name shares its form on the way
// with (onTheWay), or null: "x" and "x." are both "x".
QString twinOnTheWay(QStringView name)
{
    if (!name.endsWith(QLatin1Char('.')))
        return name.toString() + QLatin1Char('.');
    const QStringView shorter = name.chopped(1);
    return shorter.isEmpty() || shorter.endsWith(QLatin1Char('.')) ? QString() : shorter.toString();
}

// A pipe or a device: not a file nor a folder.
bool isSpecial(HANDLE handle)
{
    const DWORD type = ::GetFileType(handle);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

// The folder open at @p handle is this process's current folder.
bool isCurrentFolder(const Identity &id)
{
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return false;
    std::vector<wchar_t> path(size);
    if (::GetCurrentDirectoryW(size, path.data()) == 0)
        return false;
    const Handle current(::CreateFileW(
        path.data(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    Identity currentId;
    return current.isOpen() && identify(current.get(), currentId) == 0 && currentId.isSameFile(id);
}

// Why an entry that the listing named could not be opened; Why::Error
// with no error when it has gone meanwhile, which is no failure.
Why whyNotOpened(SystemError &error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        error = 0;
        return Why::Error;
    case ERROR_SHARING_VIOLATION:
        error = 0;
        return Why::HeldOpen;
    case 433: // ERROR_NO_SUCH_DEVICE: wine, for a socket
        error = 0;
        return Why::NotFileNorFolder;
    default:
        return Why::Error;
    }
}

struct Level
{
    Handle handle;
    Identity id;
    Listing listing;
    std::size_t next = 0;
    int wayLength = 0; // of m_way before this folder's name
    int insideLength = 0; // of m_inside before this folder's name
    int stayingBefore = 0; // entries the report counted before this folder was entered
    SystemError listError = 0; // why its listing failed: its entries are not named
};

class Walk
{
public:
    // @p parent is the named folder's parent, held open, opened by
    // @p parentPath and @p parentId; @p way its path on the way down, as
    // the system names handles.
    Walk(RemovalReport &report, HANDLE parent, const QString &parentPath, const Identity &parentId, const QString &way)
        : m_report(report)
        , m_parent(parent)
        , m_parentPath(parentPath)
        , m_parentId(parentId)
        , m_way(way)
    {
    }

    // Empties the folder @p name open at @p folder, and removes it on its
    // own; true when it went from its parent.
    bool run(Handle folder, const Identity &id, QStringView name)
    {
        m_way.append(QLatin1Char('\\')).append(onTheWay(name));
        m_name = name.toString();
        m_namedId = id;
        push(std::move(folder), id);
        m_levels.back().wayLength = m_way.size() - int(onTheWay(name).size()) - 1;
        for (;;) {
            Level &level = m_levels.back();
            if (level.next < level.listing.size())
                handle(level, level.next++);
            else if (!leave())
                break;
        }
        return m_report.failure() == Failure::None && m_report.staying() == 0 && confirmGone();
    }

private:
    // Removes one entry of the deepest level, or goes down into it.
    void handle(Level &level, std::size_t index)
    {
        Listing::Entry &entry = level.listing.at(index);
        const QStringView name = level.listing.name(entry);
        if (m_levels.size() > m_movedFrom) {
            stays(entry, name, Why::FolderMoved);
            return;
        }
        const bool listedAsLink = entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const bool listedAsFolder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) && !listedAsLink;
        if (!listedAsLink && (entry.attributes & FILE_ATTRIBUTE_READONLY)) {
            // Read-only: the caller may not write it, so it stays.
            stays(entry, name, Why::ReadOnly);
            return;
        }
        reached(RemovalStep::BeforeOpen, name);
        NTSTATUS status = 0;
        Handle child = listedAsFolder ? openFolder(level.handle.get(), name, status)
                                      : openEntry(level.handle.get(), name, RemoveAccess, ShareAll, status);
        if (!child.isOpen()) {
            SystemError error = errorOf(status);
            const Why why = whyNotOpened(error);
            if (why != Why::Error || error != 0)
                stays(entry, name, why, error);
            return;
        }
        Identity id;
        id.volume = level.id.volume;
        QStringView actual;
        SystemError nameError = identify(child.get(), id, listedAsFolder);
        if (nameError == 0)
            nameError = objectName(child.get(), m_nameBuffer, actual);
        if (nameError != 0 && isSpecial(child.get())) {
            // A FIFO or a device that the system (wine) opens as one.
            stays(entry, name, Why::NotFileNorFolder);
            return;
        }
        Why problem = Why::Error;
        if (nameError != 0 || !isExpected(actual, name)) {
            if ((m_movedFrom = movedFrom()) != NotMoved) {
                // Every name below is another now: the walk leaves what is left there.
                problem = Why::FolderMoved;
            } else if (nameError != 0) {
                stays(entry, name, Why::Error, nameError);
                return;
            } else {
                problem = Why::FollowedLink;
            }
        } else if (!id.mayBe(entry.file) || (!listedAsLink && !id.isLink() && listedAsFolder != id.isFolder())) {
            problem = Why::ReplacedMeanwhile;
        } else if (id.volume != level.id.volume) {
            // A volume mounted here, not by a reparse point: it stays whole.
            m_report.found(Finding::MountPoint, [&] { return insidePath(name); });
            problem = Why::OtherVolume;
        }
        if (problem != Why::Error) {
            stays(entry, name, problem);
        } else if (id.isLink() || listedAsLink || !id.isFolder()) {
            // A link or a junction goes as a link: its handle is the link's own.
            if (const SystemError error = markForRemoval(child.get())) {
                if (isSpecial(child.get()))
                    stays(entry, name, Why::NotFileNorFolder);
                else
                    stays(entry, name, Why::Error, error);
            }
        } else {
            enter(std::move(child), id, name);
        }
    }

    // Whether the handle's path @p actual is that of the entry @p name of
    // the deepest level, exactly.
    bool isExpected(QStringView actual, QStringView name) const
    {
        const QStringView last = asLast(name);
        return actual.size() == m_way.size() + 1 + last.size() && actual.startsWith(m_way)
            && actual.at(m_way.size()) == QLatin1Char('\\') && actual.mid(m_way.size() + 1) == last;
    }

    void enter(Handle child, const Identity &id, QStringView name)
    {
        const int wayLength = m_way.size();
        const int insideLength = m_inside.size();
        m_way.append(QLatin1Char('\\')).append(onTheWay(name));
        if (!m_inside.isEmpty())
            m_inside.append(QLatin1Char('\\'));
        m_inside.append(name);
        push(std::move(child), id);
        m_levels.back().wayLength = wayLength;
        m_levels.back().insideLength = insideLength;
        reached(RemovalStep::Entered, name);
    }

    void push(Handle folder, const Identity &id)
    {
        NTSTATUS status = 0;
        Listing listing = listFolder(folder.get(), status, m_listingBuffer);
        const SystemError listError = NT_SUCCESS(status) ? 0 : errorOf(status);
        Level level {std::move(folder), id, std::move(listing)};
        level.stayingBefore = m_report.staying();
        level.listError = listError;
        m_levels.push_back(std::move(level));
    }

    // The deepest folder's own name.
    QStringView folderName() const
    {
        if (m_levels.size() == 1)
            return m_name;
        return QStringView(m_inside).mid(m_levels.back().insideLength + (m_levels.back().insideLength ? 1 : 0));
    }

    // Goes back up from an emptied folder and removes it on its own; false
    // when that was the named folder.
    bool leave()
    {
        const bool named = m_levels.size() == 1;
        Level &done = m_levels.back();
        const QString name = folderName().toString();
        reached(RemovalStep::Emptied, name);
        removeEmptied(named ? m_parent : m_levels[m_levels.size() - 2].handle.get(), done, name, named);
        const bool stayed = m_report.staying() > done.stayingBefore;
        m_way.truncate(done.wayLength);
        m_inside.truncate(done.insideLength);
        m_levels.pop_back();
        if (m_levels.size() <= m_movedFrom)
            m_movedFrom = NotMoved;
        if (named)
            return false;
        // Its parent's reason names it, or what it holds, already.
        if (stayed)
            m_levels.back().listing.at(m_levels.back().next - 1).accounted = true;
        return true;
    }

    // Removes the folder @p level, whose entries are handled, through a
    // handle of its own opened by @p name in @p parent.
    void removeEmptied(HANDLE parent, Level &level, const QString &name, bool named)
    {
        const auto fails = [&](Failure failure, Why why, SystemError error = 0) {
            if (named)
                m_report.fail(failure, error, level.listError);
            else
                staysOnTheWayUp(why, error);
        };
        NTSTATUS status = 0;
        Handle remover = openEntry(parent, name, RemoveAccess, ShareAll, status);
        if (!remover.isOpen()) {
            const SystemError error = errorOf(status);
            if (isNotFound(status))
                fails(Failure::Moved, Why::FolderMoved);
            else if (error == ERROR_SHARING_VIOLATION && isCurrentFolder(level.id))
                fails(Failure::CurrentFolder, Why::CurrentFolder);
            else if (error == ERROR_SHARING_VIOLATION)
                fails(Failure::HeldOpen, Why::HeldOpen);
            else
                fails(Failure::Stays, Why::Error, error);
            return;
        }
        // The folder that was emptied: the same id, and by the same path
        // (the volume with it) unless its id alone tells (128 bits).
        Identity id;
        id.volume = level.id.volume;
        const bool whole = level.id.file[1] != 0;
        QStringView actual;
        SystemError error = identify(remover.get(), id, whole);
        if (error == 0 && !whole)
            error = objectName(remover.get(), m_nameBuffer, actual);
        if (error != 0) {
            fails(Failure::Stays, Why::Error, error);
            return;
        }
        const QStringView way = QStringView(m_way).left(level.wayLength);
        const QStringView last = asLast(name);
        if (!id.isSameFile(level.id)
            || (!whole
                && (actual.size() != way.size() + 1 + last.size() || !actual.startsWith(way)
                    || actual.mid(way.size() + 1) != last))) {
            fails(Failure::Replaced, Why::ReplacedMeanwhile);
            return;
        }
        error = markForRemoval(remover.get());
        if (error == ERROR_DIR_NOT_EMPTY) {
            if (!nameWhatKeeps(level, named))
                fails(Failure::HoldsUnlisted, Why::HoldsUnlisted);
            else if (named)
                m_report.fail(Failure::Stays, error, level.listError);
            return;
        }
        if (error != 0) {
            fails(Failure::Stays, Why::Error, error);
            return;
        }
        reached(RemovalStep::Marked, name);
    }

    // The folder of the deepest level could not go for what it still
    // holds: names, in the reason, what its listing did not have or what
    // went and is still there. False when its listing shows nothing new.
    bool nameWhatKeeps(Level &level, bool named)
    {
        if (m_report.staying() > level.stayingBefore)
            return true; // named already
        if (level.listError != 0) {
            // The named folder's reason says so by itself.
            if (!named)
                staysOnTheWayUp(Why::Error, level.listError);
            return true;
        }
        NTSTATUS status = 0;
        const Handle fresh = reopen(level.handle.get(), FILE_LIST_DIRECTORY, status);
        const Listing now = fresh.isOpen() ? listFolder(fresh.get(), status, m_listingBuffer) : Listing();
        if (!fresh.isOpen() || !NT_SUCCESS(status)) {
            staysOnTheWayUp(Why::Error, errorOf(status));
            return true;
        }
        bool found = false;
        for (std::size_t i = 0; i < now.size(); ++i) {
            const QStringView name = now.name(now.at(i));
            const Listing::Entry *before = level.listing.find(name);
            if (before && before->accounted)
                continue;
            found = true;
            const Why why = before && before->file == now.at(i).file ? Why::StillThere : Why::MadeMeanwhile;
            m_report.stays(why, 0, [&] { return insidePath(name); });
        }
        return found;
    }

    // After the named folder's last handle closed: true when it is no
    // longer in its parent.
    bool confirmGone()
    {
        NTSTATUS status = 0;
        Handle again = openEntry(m_parent, m_name, FILE_READ_ATTRIBUTES, ShareAll, status);
        if (!again.isOpen()) {
            if (isNotFound(status))
                return true;
            m_report.fail(status == Nt::DeletePending ? Failure::RemovalPending : Failure::Stays,
                status == Nt::DeletePending ? 0 : errorOf(status));
            return false;
        }
        Identity id;
        if (const SystemError error = identify(again.get(), id)) {
            m_report.fail(Failure::Stays, error);
            return false;
        }
        if (!id.isSameFile(m_namedId)) {
            m_report.fail(Failure::ReplacedAtTheEnd);
            return false;
        }
        // Its removal did not take: for what was made in it, or because it
        // is held open.
        again = openEntry(m_parent, m_name, ListAccess, ShareAll, status);
        const Listing now = again.isOpen() ? listFolder(again.get(), status, m_listingBuffer) : Listing();
        for (std::size_t i = 0; i < now.size(); ++i)
            m_report.stays(Why::MadeMeanwhile, 0, [&] { return now.name(now.at(i)).toString(); });
        m_report.fail(now.size() ? Failure::Stays : Failure::RemovalPending);
        return false;
    }

    // The first level, from the named folder down, that is no longer where
    // the walk went: its name in its parent leads elsewhere (0 as well when
    // the named folder's parent's path does), or NotMoved.
    std::size_t movedFrom()
    {
        const Handle again = openPath(m_parentPath, FILE_READ_ATTRIBUTES);
        Identity id;
        if (!again.isOpen() || identify(again.get(), id) != 0 || !id.isSameFile(m_parentId))
            return 0;
        for (std::size_t i = 0; i < m_levels.size(); ++i) {
            const HANDLE parent = i == 0 ? m_parent : m_levels[i - 1].handle.get();
            const QStringView name = i == 0 ? QStringView(m_name) : nameOfLevel(i);
            NTSTATUS status = 0;
            const Handle level = openEntry(parent, name, FILE_READ_ATTRIBUTES, ShareAll, status);
            if (!level.isOpen() || identify(level.get(), id) != 0 || !id.isSameFile(m_levels[i].id))
                return i;
        }
        return NotMoved;
    }

    QStringView nameOfLevel(std::size_t i) const
    {
        const int start = m_levels[i].insideLength + (m_levels[i].insideLength ? 1 : 0);
        const int end = i + 1 < m_levels.size() ? m_levels[i + 1].insideLength : m_inside.size();
        return QStringView(m_inside).mid(start, end - start);
    }

    // The path of @p name in the deepest level, relative to the named folder.
    QString insidePath(QStringView name) const
    {
        QString path = m_inside;
        if (!path.isEmpty())
            path += QLatin1Char('\\');
        return path.append(name);
    }

    // An entry of the deepest level that stays, for @p why.
    void stays(Listing::Entry &entry, QStringView name, Why why, SystemError error = 0)
    {
        entry.accounted = true;
        m_report.stays(why, error, [&] { return insidePath(name); });
    }

    // The deepest folder itself stays, for @p why.
    void staysOnTheWayUp(Why why, SystemError error)
    {
        m_report.stays(why, error, [&] { return m_inside; });
    }

    std::vector<Level> m_levels;
    RemovalReport &m_report;
    HANDLE m_parent;
    QString m_parentPath;
    Identity m_parentId;
    Identity m_namedId;
    QString m_way; // of the deepest level, as the system names its handle's path
    QString m_inside; // of the deepest level, relative to the named folder, as listed
    QString m_name; // the named folder's, as its parent lists it
    static constexpr std::size_t NotMoved = std::size_t(-1);
    std::size_t m_movedFrom = NotMoved; // levels from here on were moved: the walk leaves them
    std::vector<char> m_nameBuffer; // reused, so that its size is found once
    std::vector<char> m_listingBuffer;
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
    ::SetLastError(0); // not every system sets it when it makes no path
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

// The last component of the path @p path as the caller spelt it: after the
// last separator, trailing separators and a drive ("X:name") aside.
QStringView lastComponent(QStringView path)
{
    qsizetype start = 0;
    qsizetype end = 0;
    VellPublicPrivate::findLastComponent(path, start, end);
    if (start == 0 && end >= 2 && path.at(1) == QLatin1Char(':'))
        start = 2;
    return path.mid(start, end - start);
}

// Whether a listing would take @p name as a pattern.
bool holdsWildcard(QStringView name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return QStringView(u"*?<>\"").contains(c); });
}

bool isDevicePath(QStringView path)
{
    return path.size() >= 4 && isSeparator(path.at(0)) && isSeparator(path.at(1)) && path.at(2) == QLatin1Char('.')
        && isSeparator(path.at(3));
}

// On a system that shortens names (wine): the path of the named folder's
// parent as handles below it are named, and a refusal when a folder on the
// way, or the named folder, has a twin that the shortened form cannot tell
// from it ("x" beside "x."): a link inside the tree to the twin's content
// would then pass for the entry itself. Found by going down from the
// volume's root by exact names; @p parentName is the parent's path as its
// handle names it.
bool wayDown(const QString &parentName, HANDLE parent, const Identity &parentId, QStringView named,
    RemovalReport &report, QString &way)
{
    std::vector<char> buffer;
    const auto alike = [&](const QString &path, QStringView a, QStringView b) {
        report.failAbout(
            Failure::NamedAlike, 0, [&] { return QStringLiteral("\"%1\" and \"%2\" in %3").arg(a, b, path); });
        return false;
    };
    const auto unchecked = [&](const QString &path, SystemError error) {
        report.failAbout(
            Failure::NamedAlike, error, [&] { return QStringLiteral("%1 could not be looked at").arg(path); });
        return false;
    };
    // "\??\C:" (or "\??\unix"), then the folders.
    std::vector<QStringView> parts;
    for (qsizetype at = 0; at < parentName.size();) {
        qsizetype end = parentName.indexOf(QLatin1Char('\\'), at);
        if (end < 0)
            end = parentName.size();
        if (end > at)
            parts.push_back(QStringView(parentName).mid(at, end - at));
        at = end + 1;
    }
    if (parts.size() < 2)
        return unchecked(parentName, ERROR_BAD_PATHNAME);
    way = QLatin1Char('\\') + parts[0].toString() + QLatin1Char('\\') + parts[1].toString();
    NTSTATUS status = 0;
    Handle folder = openEntry(nullptr, QString(way + QLatin1Char('\\')), ListAccess, ShareAll, status);
    for (std::size_t i = 2; i < parts.size(); ++i) {
        if (!folder.isOpen())
            return unchecked(way, errorOf(status));
        const bool last = i + 1 == parts.size();
        QString name;
        if (!last) {
            // In the parent's path a folder on the way has lost one trailing dot at most.
            const QString withDot = parts[i].toString() + QLatin1Char('.');
            const bool plain = !parts[i].endsWith(QLatin1Char('.')) && holdsExactly(folder.get(), parts[i], buffer);
            const bool dotted = holdsExactly(folder.get(), withDot, buffer);
            if (plain && dotted)
                return alike(way, parts[i], withDot);
            name = dotted ? withDot : parts[i].toString();
        } else {
            // The parent itself has lost every trailing dot and space: the
            // one of the names that may be it that is it.
            NTSTATUS listed = 0;
            const bool wild = holdsWildcard(parts[i]);
            const Handle fresh = reopen(folder.get(), FILE_LIST_DIRECTORY, listed);
            const Listing candidates = fresh.isOpen()
                ? listFolder(fresh.get(), listed, buffer, wild ? QString() : parts[i].toString() + QLatin1Char('*'))
                : Listing();
            for (std::size_t c = 0; c < candidates.size() && name.isNull(); ++c) {
                const QStringView candidate = candidates.name(candidates.at(c));
                if (asLast(candidate) != parts[i])
                    continue;
                Identity id;
                const Handle open = openEntry(folder.get(), candidate, FILE_READ_ATTRIBUTES, ShareAll, status);
                if (open.isOpen() && identify(open.get(), id) == 0 && id.isSameFile(parentId))
                    name = candidate.toString();
            }
            if (name.isNull())
                return unchecked(way + QLatin1Char('\\') + parts[i].toString(), ERROR_PATH_NOT_FOUND);
            const QString twin = twinOnTheWay(name);
            if (!twin.isNull() && holdsExactly(folder.get(), twin, buffer))
                return alike(way, name, twin);
        }
        way.append(QLatin1Char('\\')).append(onTheWay(name));
        if (!last)
            folder = openEntry(folder.get(), name, ListAccess, ShareAll, status);
    }
    const QString twin = twinOnTheWay(named);
    if (!twin.isNull() && holdsExactly(parent, twin, buffer))
        return alike(parentName, named, twin);
    return true;
}

} // namespace

bool VellPublicPrivate::removeFolder(const NativePath &givenPath, RemovalReport &report)
{
    const auto refuse = [&report](Failure failure, SystemError error = 0) {
        report.fail(failure, error);
        return false;
    };
    // The same, about what @p subject makes.
    const auto refuseAbout = [&report](Failure failure, SystemError error, auto &&subject) {
        report.failAbout(failure, error, subject);
        return false;
    };
    if (!Nt::calls().loaded())
        return refuse(Failure::NoSystemCalls);

    // The front has refused an empty path, a NUL, "." or ".." at the end and
    // a drive's current folder. A "\\?\" path goes to the system as it is,
    // which resolves and shortens nothing in it; any other is made full as
    // every Win32 call makes it, and refused when that changes its last
    // component ("x.", "x ", "T:..." while T:'s folder is T:\x) or makes
    // it a device ("CON", "con.txt").
    const bool verbatim = givenPath.startsWith(QLatin1String("\\\\?\\"));
    const QStringView asked = lastComponent(givenPath);
    QString path;
    if (verbatim) {
        path = givenPath;
    } else {
        const QString full = fullPath(givenPath);
        if (full.isEmpty() && !asked.isEmpty() && withoutTrailingDots(asked).isEmpty())
            return refuseAbout(
                Failure::NameChanged, 0, [&] { return QStringLiteral("\"%1\" names nothing").arg(givenPath); });
        if (full.isEmpty())
            return refuse(Failure::NotFound, ::GetLastError());
        QString plain = full;
        if (isDevicePath(full)) {
            // "\\.\X:\a" is "X:\a" by the device namespace, which is resolved as
            // Win32 resolves paths; any other device is no folder.
            const QStringView device = QStringView(full).mid(4);
            const bool drive = device.size() >= 2 && device.at(1) == QLatin1Char(':')
                && (device.size() == 2 || device.at(2) == QLatin1Char('\\'));
            const bool share = device.startsWith(QLatin1String("UNC\\"), Qt::CaseInsensitive);
            if (!isDevicePath(givenPath) || (!drive && !share))
                return refuseAbout(Failure::DeviceName, 0, [&] { return device.toString(); });
            plain = share ? QLatin1String("\\\\") + device.mid(4).toString() : device.toString();
        }
        path = plain.startsWith(QLatin1String("\\\\")) ? QLatin1String("\\\\?\\UNC\\") + plain.mid(2)
                                                       : QLatin1String("\\\\?\\") + plain;
    }
    while (path.size() > 4 && path.endsWith(QLatin1Char('\\')))
        path.chop(1);
    QString tooLong;
    if (!fitsTheSystem(path, report.detailed() ? &tooLong : nullptr)) {
        report.refuse(tooLong);
        return false;
    }
    // Every spelling of a drive or share root ends here: "C:\", "C:/..",
    // "\\server\share", "\\?\C:\".
    const int root = rootLength(path);
    if (root < 0 || path.size() <= root)
        return refuse(Failure::Root);
    int slash = path.size();
    while (path.at(slash - 1) != QLatin1Char('\\'))
        --slash;
    const QString name = path.mid(slash);
    if (!verbatim && name != asked)
        return refuseAbout(Failure::NameChanged, 0,
            [&] { return QStringLiteral("\"%1\" becomes \"%2\"").arg(givenPath, path.mid(4)); });
    // The parent's listing takes a name as a pattern: "a*" would find "abc".
    if (holdsWildcard(name))
        return refuse(Failure::NotFound, ERROR_INVALID_NAME);

    // The system resolves every component of the parent, links included,
    // as it would for any call.
    const QString parentPath = path.left(slash);
    Handle parent = openPath(parentPath, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    const bool parentListed = parent.isOpen();
    if (!parent.isOpen())
        parent = openPath(parentPath, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (!parent.isOpen())
        return refuseAbout(Failure::NotFound, ::GetLastError(), [&] { return parentPath.mid(4).chopped(1); });
    std::vector<char> buffer;
    QStringView parentView;
    if (const SystemError error = objectName(parent.get(), buffer, parentView))
        return refuse(Failure::Stays, error);
    QString parentName = parentView.toString();
    if (parentName.endsWith(QLatin1Char('\\')))
        parentName.chop(1);
    Identity parentId;
    if (const SystemError error = identify(parent.get(), parentId))
        return refuse(Failure::Stays, error);

    // The named entry as its parent lists it: under wine only the listing
    // shows that a folder is a link. What the listing finds must be what was
    // asked for, as the file system compares names (letter case aside, or
    // by its short name).
    Found entry;
    if (parentListed) {
        const NTSTATUS status = findEntry(parent.get(), name, buffer, entry);
        if (!NT_SUCCESS(status))
            return refuse(Failure::NotFound, errorOf(status));
        if (!sameIgnoringCase(entry.name, name)
            && (entry.shortName.isEmpty() || !sameIgnoringCase(entry.shortName, name)))
            return refuse(Failure::NotFound, ERROR_FILE_NOT_FOUND);
        if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return refuse(Failure::Link);
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY))
            return refuse(Failure::NotAFolder);
    } else {
        entry.name = name;
    }

    NTSTATUS status = 0;
    Handle folder = openFolder(parent.get(), entry.name, status);
    if (!folder.isOpen()) {
        const SystemError error = errorOf(status);
        if (isNotFound(status))
            return refuse(Failure::NotFound, error);
        return refuse(Failure::Stays, error);
    }
    Identity id;
    if (const SystemError error = identify(folder.get(), id))
        return refuse(Failure::Stays, error);
    QString way = parentName;
    if (Nt::calls().shortensNames && !wayDown(parentName, parent.get(), parentId, entry.name, report, way))
        return false;
    QStringView actual;
    const QStringView last = asLast(entry.name);
    if (id.isLink() || objectName(folder.get(), buffer, actual) != 0 || actual.size() != way.size() + 1 + last.size()
        || !actual.startsWith(way) || actual.mid(way.size() + 1) != last)
        return refuse(Failure::Link);
    if (!id.isFolder())
        return refuse(Failure::NotAFolder);
    if (!id.mayBe(entry.file))
        return refuse(Failure::Replaced);
    // The root, by what it is rather than how it is spelt.
    Identity rootId;
    const Handle rootFolder = openPath(path.left(root), FILE_READ_ATTRIBUTES);
    if (rootFolder.isOpen() && identify(rootFolder.get(), rootId) == 0 && rootId.isSameFile(id))
        return refuse(Failure::Root);

    reached(RemovalStep::Started, entry.name);
    Walk walk(report, parent.get(), parentPath, parentId, way);
    if (walk.run(std::move(folder), id, entry.name))
        return true;
    if (report.failure() == Failure::None)
        report.fail(Failure::Stays);
    return false;
}
