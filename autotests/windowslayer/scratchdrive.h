#ifndef SCRATCHDRIVE_H
#define SCRATCHDRIVE_H

// What the Windows file tests share: files made and looked at by "\\?\"
// paths, trees in the notation of removaltree.h, the Linux side of wine
// (linuxside.py) that makes links and swaps folders, hooks into the walk,
// and the scratch drive that the rows which could empty a drive run on.
//
// The scratch drive (VELLPUBLIC_SCRATCH_DRIVE) holds the file
// vellpublic-scratch-drive in its root; under wine, wine-run.sh maps one
// into the prefix. Links made on the Linux side point at victim folders in
// the build folder, outside the drive's tree.

#include "../removaltree.h"
#include "deletefolder_win_p.h"
#include "vellpublic.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

#include <windows.h>

using VellPublicPrivate::RemovalStep;

inline const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// "\\?\" form of an absolute path: reserved names and long paths as they are.
inline QString extended(const QString &path)
{
    return QLatin1String("\\\\?\\") + QDir::toNativeSeparators(path);
}

inline bool writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
{
    const HANDLE file
        = ::CreateFileW(native(extended(path)), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, content.constData(), DWORD(content.size()), &written, nullptr)
        && written == DWORD(content.size());
    ::CloseHandle(file);
    return ok;
}

inline bool exists(const QString &path)
{
    return ::GetFileAttributesW(native(extended(path))) != INVALID_FILE_ATTRIBUTES;
}

inline QStringList names(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *name : utf8)
        list.append(QString::fromUtf8(name));
    return list;
}

// Builds @p tree, written as removaltree.h writes one, under @p root; of
// its marks, "h:" hidden, "s:" system and "r:" read-only.
inline bool buildTree(const QString &root, const QStringList &tree)
{
    if (!::CreateDirectoryW(native(extended(root)), nullptr))
        return false;
    for (const QString &line : tree) {
        const RemovalTree::Entry entry = RemovalTree::parse(line);
        const DWORD attributes = (entry.hasMark('h') ? FILE_ATTRIBUTE_HIDDEN : 0)
            | (entry.hasMark('s') ? FILE_ATTRIBUTE_SYSTEM : 0) | (entry.hasMark('r') ? FILE_ATTRIBUTE_READONLY : 0);
        const QString path = root + QLatin1Char('/') + entry.path;
        if (entry.folder ? !::CreateDirectoryW(native(extended(path)), nullptr) : !writeFile(path))
            return false;
        if (attributes != 0 && !::SetFileAttributesW(native(extended(path)), attributes))
            return false;
    }
    return true;
}

// What is left under @p root, relative to it, in name order.
inline QStringList leftUnder(const QString &root)
{
    QStringList left;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW(native(extended(root) + QLatin1String("\\*")), &data);
    if (find == INVALID_HANDLE_VALUE)
        return left;
    do {
        const QString name = QString::fromWCharArray(data.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        left.append(name);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            for (const QString &inner : leftUnder(root + QLatin1Char('/') + name))
                left.append(name + QLatin1Char('/') + inner);
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    left.sort();
    return left;
}

// What is left under @p root, written as removaltree.h writes a tree.
inline QStringList written(const QString &root)
{
    return RemovalTree::written(leftUnder(root), [&root](const QString &path) {
        const DWORD attributes = ::GetFileAttributesW(native(extended(root + QLatin1Char('/') + path)));
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    });
}

// Makes everything under @p root writable again, so that it can go.
inline void clearAttributes(const QString &root)
{
    for (const QString &entry : leftUnder(root))
        ::SetFileAttributesW(native(extended(root + QLatin1Char('/') + entry)), FILE_ATTRIBUTE_NORMAL);
}

inline bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// Closes a handle of the test when it goes.
class Handle
{
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE)
        : m_handle(handle)
    {
    }
    Handle &operator=(Handle &&other) noexcept
    {
        std::swap(m_handle, other.m_handle);
        return *this;
    }
    ~Handle() { reset(); }
    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    void reset()
    {
        if (isOpen())
            ::CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_handle;
};

// Waits, with a bound that only keeps a broken run from hanging, for @p path.
inline bool waitFor(const QString &path)
{
    for (int i = 0; i < 2000; ++i) {
        if (exists(path))
            return true;
        ::Sleep(10);
    }
    return false;
}

// The Linux side of wine: linuxside.py run by the system's Python, on
// Linux paths; a Windows program sees them on drive Z:.
struct LinuxSide
{
    QString python = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_LINUX_PYTHON"));
    QString helper = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_LINUX_HELPER"));
    QString scratch = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_SCRATCH_DIR"));
    QString victims = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_VICTIM_DIR"));
    inline static int runs = 0;
    static constexpr char Missing[]
        = "needs the Linux side of wine (VELLPUBLIC_LINUX_PYTHON, VELLPUBLIC_LINUX_HELPER, VELLPUBLIC_VICTIM_DIR)";

    bool isThere() const
    {
        return underWine() && !python.isEmpty() && !helper.isEmpty() && !scratch.isEmpty() && !victims.isEmpty();
    }

    static QString onZ(const QString &linuxPath) { return QLatin1String("Z:") + linuxPath; }
    // The drive that wine-run.sh maps to victims/drive, or null.
    static QString victimDrive()
    {
        const QString drive = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_VICTIM_DRIVE")).toUpper();
        return !drive.isEmpty() && exists(drive + QLatin1String("/vellpublic-victim-drive")) ? drive : QString();
    }
    // "T:/a/b" on the scratch drive as a Linux path.
    QString onLinux(const QString &drivePath) const { return scratch + drivePath.mid(2); }

    // Starts linuxside.py with @p arguments and a file it creates when done;
    // the file's Windows path, or null.
    QString start(const QStringList &arguments)
    {
        const QString done = victims + QStringLiteral("/done-%1-%2").arg(::GetCurrentProcessId()).arg(++runs);
        QString command = QLatin1Char('"') + QDir::toNativeSeparators(onZ(python)) + QLatin1String("\" \"") + helper
            + QLatin1Char('"');
        for (const QString &argument : arguments + QStringList {done})
            command += QLatin1String(" \"") + argument + QLatin1Char('"');
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!::CreateProcessW(nullptr, reinterpret_cast<wchar_t *>(command.data()), nullptr, nullptr, FALSE, 0, nullptr,
                nullptr, &startup, &process))
            return QString();
        // Wine gives no handles that wait for a Linux program.
        if (process.hProcess)
            ::CloseHandle(process.hProcess);
        if (process.hThread)
            ::CloseHandle(process.hThread);
        return onZ(done);
    }

    // The Linux path of the victim folder @p name: on the scratch drive
    // whose root is @p driveRoot, or in the build folder.
    QString victim(const QString &driveRoot, bool sameDrive, const char *name) const
    {
        return (sameDrive ? onLinux(driveRoot + QLatin1String("victims")) : victims) + QLatin1Char('/')
            + QLatin1String(name);
    }

    // Removes what lies at each of @p linuxPaths; links go as links.
    bool clear(const QStringList &linuxPaths)
    {
        for (const QString &linuxPath : linuxPaths) {
            if (exists(onZ(linuxPath)) && !run({QStringLiteral("remove"), linuxPath}))
                return false;
        }
        return true;
    }

    // Runs linuxside.py to its end; true when it did what it was told.
    bool run(const QStringList &arguments)
    {
        const QString done = start(arguments);
        return !done.isEmpty() && waitFor(done) && succeeded(done);
    }

    static bool succeeded(const QString &done)
    {
        QFile file(done);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "ok";
    }

    // Starts a swap of @p folder for a link to @p target, Linux paths (see
    // linuxside.py swap), that waits for swapNow().
    bool prepareSwap(const QString &kind, const QString &folder, const QString &target)
    {
        const QString control = victims + QLatin1String("/control");
        if (!clear({control}) || !QDir().mkpath(onZ(control)))
            return false;
        m_go = onZ(control + QLatin1String("/go"));
        m_swapDone = start({QStringLiteral("swap"), kind, folder, target, control});
        return !m_swapDone.isEmpty() && waitFor(onZ(control + QLatin1String("/ready")));
    }
    // Lets the swap go, and waits for it.
    void swapNow() const
    {
        QFile(m_go).open(QIODevice::WriteOnly);
        waitFor(m_swapDone);
    }
    bool swapped() const { return succeeded(m_swapDone); }

private:
    QString m_go;
    QString m_swapDone;
};

// Acts once, when the walk reaches a given step at a given name.
struct StepHook
{
    inline static RemovalStep step = RemovalStep::Started;
    inline static QString name;
    inline static std::function<void()> act;
    inline static bool fired = false;

    static void reached(RemovalStep at, const QString &entry)
    {
        if (fired || at != step || entry != name)
            return;
        fired = true;
        act();
    }

    // Set until the guard that it gives goes.
    static auto set(RemovalStep at, const QString &entry, std::function<void()> what)
    {
        step = at;
        name = entry;
        act = std::move(what);
        fired = false;
        VellPublicPrivate::removalHook = reached;
        return qScopeGuard([] {
            VellPublicPrivate::removalHook = nullptr;
            act = nullptr;
        });
    }
};

// Where the stack stood each time the walk entered a folder.
struct StackHook
{
    inline static quintptr lowest = 0;
    inline static quintptr highest = 0;
    inline static int entered = 0;

    static void reached(RemovalStep step, const QString &)
    {
        if (step != RemovalStep::Entered)
            return;
        const char here = 0;
        const auto at = reinterpret_cast<quintptr>(&here);
        lowest = entered == 0 ? at : std::min(lowest, at);
        highest = entered == 0 ? at : std::max(highest, at);
        ++entered;
    }
};

// A chain of @p depth folders "d", one file in each, in @p root. It grows at
// its top (a new folder, the chain moved into it), so that no call names a
// deep path, which wine resolves component by component.
inline bool buildChain(const QString &root, int depth)
{
    const QString top = root + QLatin1String(".top");
    if (!::CreateDirectoryW(native(extended(root)), nullptr) || !writeFile(root + QLatin1String("/f")))
        return false;
    for (int level = 1; level < depth; ++level) {
        if (!::CreateDirectoryW(native(extended(top)), nullptr) || !writeFile(top + QLatin1String("/f"))
            || !::MoveFileW(native(extended(root)), native(extended(top + QLatin1String("/d"))))
            || !::MoveFileW(native(extended(top)), native(extended(root))))
            return false;
    }
    return true;
}

// A test on the scratch drive.
class ScratchDriveTest : public QObject
{
protected:
    QString m_drive; // "T:"
    QString m_root; // "T:/"

    // A fresh folder on the scratch drive, and a canary file and folder in
    // its root that a refused call must leave.
    QString freshFolder(const char *name)
    {
        const QString path = m_root + QLatin1String(name);
        if (exists(path))
            DeleteFolder(path);
        if (!QDir().mkpath(path))
            return QString();
        return path;
    }

    QString onDrive(const QString &path) const { return path.contains(QLatin1String("%1")) ? path.arg(m_drive) : path; }

    void plantCanaries()
    {
        QDir().mkpath(m_root + QLatin1String("canary-folder"));
        QFile::remove(m_root + QLatin1String("canary-folder/file"));
        QFile::remove(m_root + QLatin1String("canary"));
        QVERIFY(writeFile(m_root + QLatin1String("canary")));
        QVERIFY(writeFile(m_root + QLatin1String("canary-folder/file")));
    }

    void checkCanaries()
    {
        QVERIFY(exists(m_root + QLatin1String("vellpublic-scratch-drive")));
        QVERIFY(exists(m_root + QLatin1String("canary")));
        QVERIFY(exists(m_root + QLatin1String("canary-folder/file")));
    }

    // The scratch drive, or a skip without one; call first.
    void openScratchDrive()
    {
        m_drive = QString::fromLocal8Bit(qgetenv("VELLPUBLIC_SCRATCH_DRIVE")).toUpper();
        if (m_drive.isEmpty())
            QSKIP("no scratch drive: set VELLPUBLIC_SCRATCH_DRIVE to a drive made for this test");
        QVERIFY2(m_drive.size() == 2 && m_drive.at(0) >= QLatin1Char('D') && m_drive.at(0) <= QLatin1Char('Y')
                && m_drive.at(1) == QLatin1Char(':'),
            "VELLPUBLIC_SCRATCH_DRIVE is one of D: to Y:");
        m_root = m_drive + QLatin1Char('/');
        QVERIFY2(QFileInfo::exists(m_root + QLatin1String("vellpublic-scratch-drive")),
            "the scratch drive's root holds no vellpublic-scratch-drive");
        const QString system = QDir::fromNativeSeparators(QString::fromLocal8Bit(qgetenv("SystemDrive")));
        QVERIFY2(!system.startsWith(m_drive, Qt::CaseInsensitive), "the scratch drive is the system drive");
        // The Linux side's victims, and no marker of an earlier run.
        const LinuxSide side;
        if (side.isThere()) {
            QDir victims(LinuxSide::onZ(side.victims));
            QVERIFY(victims.mkpath(QStringLiteral(".")));
            for (const QString &done : victims.entryList({QStringLiteral("done-*")}, QDir::Files))
                QVERIFY(victims.remove(done));
        }
    }
};

#endif // SCRATCHDRIVE_H
