// The file functions as Windows sees paths: drive and share roots in every
// spelling, attributes, sharing, reserved device names, long paths.
//
// The rows that could empty a drive if DeleteFolder regressed run only on a
// scratch drive (VELLPUBLIC_SCRATCH_DRIVE) whose root holds the file
// vellpublic-scratch-drive; under wine, wine-run.sh maps one into the prefix.
// The rows with links make them on the Linux side of wine (linuxside.py),
// pointing at victim folders in the build folder, outside the drive's tree.

#include "../failingallocation.h"
#include "../plainwalk.h"
#include "../removaltree.h"
#include "deletefolder_win_p.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <new>

#include <windows.h>

namespace
{

using VellPublicPrivate::RemovalStep;

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

// "\\?\" form of an absolute path: reserved names and long paths as they are.
QString extended(const QString &path)
{
    return QLatin1String("\\\\?\\") + QDir::toNativeSeparators(path);
}

bool writeFile(const QString &path, const QByteArray &content = QByteArrayLiteral("x"))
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

bool exists(const QString &path)
{
    return ::GetFileAttributesW(native(extended(path))) != INVALID_FILE_ATTRIBUTES;
}

QStringList names(std::initializer_list<const char *> utf8)
{
    QStringList list;
    for (const char *name : utf8)
        list.append(QString::fromUtf8(name));
    return list;
}

// Builds @p tree, written as removaltree.h writes one, under @p root; of
// its marks, "h:" hidden, "s:" system and "r:" read-only.
bool buildTree(const QString &root, const QStringList &tree)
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
QStringList leftUnder(const QString &root)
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
QStringList written(const QString &root)
{
    return RemovalTree::written(leftUnder(root), [&root](const QString &path) {
        const DWORD attributes = ::GetFileAttributesW(native(extended(root + QLatin1Char('/') + path)));
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    });
}

// Makes everything under @p root writable again, so that it can go.
void clearAttributes(const QString &root)
{
    for (const QString &entry : leftUnder(root))
        ::SetFileAttributesW(native(extended(root + QLatin1Char('/') + entry)), FILE_ATTRIBUTE_NORMAL);
}

bool underWine()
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
bool waitFor(const QString &path)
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
    static int runs;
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

int LinuxSide::runs = 0;

// Acts once, when the walk reaches a given step at a given name.
struct StepHook
{
    static RemovalStep step;
    static QString name;
    static std::function<void()> act;
    static bool fired;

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
RemovalStep StepHook::step = RemovalStep::Started;
QString StepHook::name;
std::function<void()> StepHook::act;
bool StepHook::fired = false;

// Where the stack stood each time the walk entered a folder.
struct StackHook
{
    static quintptr lowest;
    static quintptr highest;
    static int entered;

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
quintptr StackHook::lowest = 0;
quintptr StackHook::highest = 0;
int StackHook::entered = 0;

// A chain of @p depth folders "d", one file in each, in @p root. It grows at
// its top (a new folder, the chain moved into it), so that no call names a
// deep path, which wine resolves component by component.
bool buildChain(const QString &root, int depth)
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

} // namespace

class WindowsFilesTest : public QObject
{
    Q_OBJECT

private:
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

private Q_SLOTS:
    void initTestCase()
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

    void rootsAreRefused_data()
    {
        QTest::addColumn<QString>("path"); // "%1" is the scratch drive, "T:"
        QTest::addColumn<QString>("workingFolder"); // on the scratch drive

        QTest::newRow("drive alone, working folder at the root") << "%1"
                                                                 << "%1/";
        QTest::newRow("drive alone, working folder below the root") << "%1"
                                                                    << "%1/sub";
        QTest::newRow("drive and dot") << "%1."
                                       << "%1/sub";
        QTest::newRow("drive and dot dot") << "%1.."
                                           << "%1/sub";
        QTest::newRow("root, backslash") << "%1\\"
                                         << "%1/";
        QTest::newRow("root, slash") << "%1/"
                                     << "%1/";
        QTest::newRow("root, doubled separators") << "%1\\\\"
                                                  << "%1/";
        QTest::newRow("parent of the root") << "%1/.."
                                            << "%1/";
        QTest::newRow("parent of the root, backslash") << "%1\\..\\."
                                                       << "%1/";
        QTest::newRow("up out of a folder to the root") << "%1/sub/.."
                                                        << "%1/";
        QTest::newRow("up past the root") << "%1\\sub\\..\\..\\.."
                                          << "%1/";
        QTest::newRow("root, extended path") << "\\\\?\\%1\\"
                                             << "%1/";
        QTest::newRow("root, device path") << "\\\\.\\%1\\"
                                           << "%1/";
        QTest::newRow("root, slashed device path") << "//./%1/"
                                                   << "%1/";
        QTest::newRow("drive-relative dot dot below the root") << "%1..\\.."
                                                               << "%1/sub";
        QTest::newRow("dot at the root") << "."
                                         << "%1/";
        QTest::newRow("dot dot at the root") << ".."
                                             << "%1/";
        QTest::newRow("dot dot below the root") << ".."
                                                << "%1/sub";
        QTest::newRow("root of the working drive") << "\\"
                                                   << "%1/sub";
        QTest::newRow("root of the working drive, slash") << "/"
                                                          << "%1/sub";
    }

    void rootsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, workingFolder);
        plantCanaries();
        QVERIFY(QDir().mkpath(m_root + QLatin1String("sub/keep")));
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(workingFolder.arg(m_drive)));

        QVERIFY(!DeleteFolder(onDrive(path)));
        checkCanaries();
        QVERIFY(exists(m_root + QLatin1String("sub/keep")));
    }

    // Links made by wine-run.sh: under wine they look like plain folders,
    // so only what they lead to can tell the root.
    void linksToTheRootAreNotFollowed()
    {
        if (!exists(m_root + QLatin1String("link-to-root")))
            QSKIP("no links to the root on this drive (wine-run.sh makes them)");
        plantCanaries();
        QVERIFY(!DeleteFolder(m_root + QLatin1String("link-to-root")));
        checkCanaries();
        // Removed as a link on Windows, left in place under wine.
        DeleteFolder(m_root + QLatin1String("holds-link-to-root"));
        checkCanaries();
    }

    void shareRootsAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        // No share is served here; these check that the spelling alone is refused.
        QTest::newRow("share root") << "\\\\vellpublic-host\\share";
        QTest::newRow("share root, separator") << "\\\\vellpublic-host\\share\\";
        QTest::newRow("share root, slashes") << "//vellpublic-host/share/";
        QTest::newRow("parent of a share folder") << "\\\\vellpublic-host\\share\\folder\\..";
        QTest::newRow("share root, extended path") << "\\\\?\\UNC\\vellpublic-host\\share\\";
        QTest::newRow("server alone") << "\\\\vellpublic-host";
        QTest::newRow("pipe folder") << "\\\\.\\pipe\\";
    }

    void shareRootsAreRefused()
    {
        QFETCH(QString, path);
        QVERIFY(!DeleteFolder(path));
    }

    void drivePathsNameTheFolder_data()
    {
        QTest::addColumn<QString>("path"); // of T:/named, "%1" is the drive

        QTest::newRow("drive-relative") << "%1named";
        QTest::newRow("drive-relative with dot dot") << "%1sub\\..\\named";
        QTest::newRow("backslashes") << "%1\\named";
        QTest::newRow("trailing separator") << "%1/named/";
        QTest::newRow("extended path") << "\\\\?\\%1\\named";
        QTest::newRow("device path") << "\\\\.\\%1\\named";
        QTest::newRow("letter case") << "%1/NAMED";
    }

    void drivePathsNameTheFolder()
    {
        QFETCH(QString, path);
        plantCanaries();
        const QString named = freshFolder("named");
        QVERIFY(!named.isEmpty());
        QVERIFY(writeFile(named + QLatin1String("/file")));
        QVERIFY(QDir().mkpath(m_root + QLatin1String("sub")));
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir::setCurrent(m_root));

        QVERIFY(DeleteFolder(onDrive(path)));
        QVERIFY(!exists(named));
        QVERIFY(exists(m_root + QLatin1String("sub")));
        checkCanaries();
    }

    // The system finds a folder by its short name too; the walk goes on
    // with the name that the listing gives.
    void shortNameNamesTheFolder()
    {
        const QString folder = freshFolder("a folder with a long name");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/file")));
        wchar_t shortPath[MAX_PATH];
        const DWORD size = ::GetShortPathNameW(native(QDir::toNativeSeparators(folder)), shortPath, MAX_PATH);
        QVERIFY(size > 0 && size < MAX_PATH);
        const QString shortName = QString::fromWCharArray(shortPath, int(size));
        QVERIFY2(!shortName.endsWith(QLatin1String("long name")), qPrintable(shortName));

        QString why;
        QVERIFY2(VellPublicPrivate::deleteFolder(shortName, &why), qPrintable(why));
        QVERIFY(!exists(folder));
    }

    void entriesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<DWORD>("attributes");

        QTest::newRow("hidden file") << "hidden" << DWORD(FILE_ATTRIBUTE_HIDDEN);
        QTest::newRow("system file") << "system" << DWORD(FILE_ATTRIBUTE_SYSTEM);
        QTest::newRow("hidden system file") << "both" << DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        QTest::newRow("archive file") << "archive" << DWORD(FILE_ATTRIBUTE_ARCHIVE);
        QTest::newRow("non-ASCII name") << QStringLiteral("工程文件 é") << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("name outside the BMP") << QStringLiteral("\U0001F600") << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name NUL.json") << "NUL.json" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name CON.xml") << "CON.xml" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("reserved name aux") << "aux" << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("trailing dot") << "dot." << DWORD(FILE_ATTRIBUTE_NORMAL);
        QTest::newRow("trailing space") << "space " << DWORD(FILE_ATTRIBUTE_NORMAL);
    }

    void entriesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(DWORD, attributes);
        const QString folder = freshFolder("entries");
        QVERIFY(!folder.isEmpty());
        const QString file = folder + QLatin1Char('/') + name;
        const QString inner = folder + QLatin1String("/folder-") + name;
        QVERIFY(writeFile(file));
        QVERIFY(::CreateDirectoryW(native(extended(inner)), nullptr));
        QVERIFY(writeFile(inner + QLatin1Char('/') + name));
        QVERIFY(::SetFileAttributesW(native(extended(file)), attributes));

        QVERIFY(DeleteFolder(folder));
        QVERIFY(!exists(folder));
    }

    // The cases that every platform answers alike (removaltree.h).
    void sharedCases_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QStringList>("remaining");
        for (const RemovalTree::Case &removal : RemovalTree::cases())
            QTest::newRow(removal.name) << removal.tree << removal.removed << removal.left;
    }

    void sharedCases()
    {
        QFETCH(QStringList, tree);
        QFETCH(bool, removed);
        QFETCH(QStringList, remaining);
        const QString folder = freshFolder("shared");
        QVERIFY(!folder.isEmpty());
        const auto cleanUp = qScopeGuard([&] {
            clearAttributes(folder);
            DeleteFolder(folder);
        });
        const QString root = folder + QLatin1String("/tree");
        QVERIFY(buildTree(root, tree));
        QCOMPARE(DeleteFolder(root), removed);
        QCOMPARE(written(root), remaining);
    }

    // Beside the plain walk on the same trees: the same result and the same
    // entries left, but where names opened relative to a handle mend the plain walk
    // (reserved names, trailing dots and spaces, which Qt's Win32 paths
    // cannot reach): there the plain walk leaves the entry and fails.
    void matchesThePlainWalk_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<bool>("mended");

        QTest::newRow("empty folder") << QStringList() << false;
        QTest::newRow("files, hidden and system ones") << names({"a", "h:b", "s:c", "h:s:d"}) << false;
        QTest::newRow("folder before a file by name") << names({"a/", "a/x", "a/y/", "a/y/z", "b"}) << false;
        QTest::newRow("hidden folder") << names({"h:a/", "a/x", "b"}) << false;
        QTest::newRow("read-only file deep inside") << names({"a/", "a/b/", "r:a/b/x", "a/b/y", "c"}) << false;
        QTest::newRow("read-only folder") << names({"r:a/", "a/x", "b"}) << false;
        QTest::newRow("non-ASCII names") << names({"工程/", "工程/描述.json", "é"}) << false;
        QTest::newRow("reserved device name") << names({"a", "NUL.json", "sub/", "sub/CON.xml"}) << true;
        QTest::newRow("trailing dot and space") << names({"a", "dot.", "space "}) << true;
    }

    void matchesThePlainWalk()
    {
        QFETCH(QStringList, tree);
        QFETCH(bool, mended);
        const QString folder = freshFolder("differential");
        QVERIFY(!folder.isEmpty());
        const QString plain = folder + QLatin1String("/plain");
        const QString ours = folder + QLatin1String("/ours");
        QVERIFY(buildTree(plain, tree));
        QVERIFY(buildTree(ours, tree));
        const auto cleanUp = qScopeGuard([&] {
            clearAttributes(folder);
            DeleteFolder(folder);
        });

        const bool plainResult = plainDeleteFolder(plain);
        const bool ourResult = DeleteFolder(ours);
        if (mended) {
            QVERIFY(!plainResult);
            QVERIFY(exists(plain));
            QVERIFY(ourResult);
            QVERIFY(!exists(ours));
        } else {
            QCOMPARE(ourResult, plainResult);
            QCOMPARE(leftUnder(ours), leftUnder(plain));
        }
    }

    // Links made on the Linux side, to victims outside the drive's tree.
    // Under wine a link is followed whenever it is opened, so it can only
    // stay: there the walk leaves it and fails; on Windows it goes as a link.
    void linksAreNotFollowed_data()
    {
        QTest::addColumn<QStringList>("victim"); // what the link leads to
        QTest::addColumn<QString>("link"); // in T:/links/tree; "" for tree itself
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("sameDrive"); // the victim on the scratch drive, else in the build folder

        const QString inner = QStringLiteral("entries could not be removed: inner: ");
        for (const bool sameDrive : {false, true}) {
            const char *where = sameDrive ? ", on the same drive" : "";
            QTest::addRow("the named path a link to a full folder%s", where)
                << names({"a", "b/", "b/c"}) << QString() << QStringLiteral("the path is a reparse point") << sameDrive;
            QTest::addRow("an inner link to an empty folder%s", where)
                << QStringList() << QStringLiteral("inner") << inner << sameDrive;
            QTest::addRow("an inner link to a full folder%s", where)
                << names({"a", "b/", "b/c"}) << QStringLiteral("inner") << inner << sameDrive;
            QTest::addRow("an inner link to a file%s", where)
                << names({"file"}) << QStringLiteral("inner") << inner << sameDrive;
        }
    }

    void linksAreNotFollowed()
    {
        QFETCH(QStringList, victim);
        QFETCH(QString, link);
        QFETCH(QString, reason);
        QFETCH(bool, sameDrive);
        LinuxSide side;
        if (!side.isThere())
            QSKIP(LinuxSide::Missing);
        const QString folder = m_root + QLatin1String("links");
        const QString victimLinux = side.victim(m_root, sameDrive, "links");
        const QString victimFolder = LinuxSide::onZ(victimLinux);
        QVERIFY(side.clear({side.onLinux(folder), victimLinux}));
        QVERIFY(QDir().mkpath(folder));
        const bool fileVictim = victim == names({"file"});
        if (fileVictim) {
            QVERIFY(QDir().mkpath(QFileInfo(victimFolder).path()));
            QVERIFY(writeFile(victimFolder));
        } else {
            QVERIFY(QDir().mkpath(QFileInfo(victimFolder).path()));
            QVERIFY(buildTree(victimFolder, victim));
        }
        const auto victimLeft = [&] {
            return fileVictim ? QStringList {QStringLiteral("file")}.mid(exists(victimFolder) ? 0 : 1)
                              : leftUnder(victimFolder);
        };
        const QStringList victimBefore = victimLeft();
        const QString tree = folder + QLatin1String("/tree");
        if (!link.isEmpty()) {
            QVERIFY(buildTree(tree, names({"a", "z/", "z/y"})));
            QVERIFY(side.run({QStringLiteral("link"), victimLinux, side.onLinux(tree + QLatin1Char('/') + link)}));
        } else {
            QVERIFY(side.run({QStringLiteral("link"), victimLinux, side.onLinux(tree)}));
        }

        QString why;
        const bool removed = VellPublicPrivate::deleteFolder(tree, &why);
        QVERIFY(exists(victimFolder));
        QCOMPARE(victimLeft(), victimBefore);
        if (link.isEmpty() || underWine()) {
            QVERIFY(!removed);
            QVERIFY2(why.startsWith(reason), qPrintable(why));
        } else {
            QVERIFY2(removed, qPrintable(why));
            QVERIFY(!exists(tree));
        }
        if (!link.isEmpty()) {
            // Everything but the link went.
            QVERIFY(!exists(tree + QLatin1String("/a")));
            QVERIFY(!exists(tree + QLatin1String("/z")));
        }
        QVERIFY(side.run({QStringLiteral("remove"), side.onLinux(folder)}));
    }

    // The walk stops at a known point (removalHook) while linuxside.py
    // swaps a folder for a link to a victim that holds the same names; the
    // victim, in the build folder, keeps every entry.
    void racesDoNotReachOutside_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("at"); // the entry, or the named folder at Started
        QTest::addColumn<QString>("swapped"); // under T:/race
        QTest::addColumn<QString>("kind");

        QTest::addColumn<bool>("sameDrive"); // the victim on the scratch drive, else in the build folder

        const auto both = [](const char *name, RemovalStep step, const char *at, const char *swapped) {
            for (const bool sameDrive : {false, true}) {
                for (const char *kind : {"exchange", "rename"})
                    QTest::addRow("%s, %s%s", name, kind, sameDrive ? ", on the same drive" : "")
                        << int(step) << QString::fromLatin1(at) << QString::fromLatin1(swapped)
                        << QString::fromLatin1(kind) << sameDrive;
            }
        };
        both("a listed sub-folder swapped before it is opened", RemovalStep::BeforeOpen, "b", "p/q/r/tree/b");
        both("a sub-folder swapped while the walk is inside it", RemovalStep::Entered, "b", "p/q/r/tree/b");
        both("the named folder swapped after the call began", RemovalStep::Started, "tree", "p/q/r/tree");
        both("a parent component swapped after the call began", RemovalStep::Started, "tree", "p/q");
        both("a parent component swapped while the walk is deep inside", RemovalStep::Entered, "inner", "p/q");
    }

    void racesDoNotReachOutside()
    {
        QFETCH(int, step);
        QFETCH(QString, at);
        QFETCH(QString, swapped);
        QFETCH(QString, kind);
        QFETCH(bool, sameDrive);
        LinuxSide side;
        if (!side.isThere())
            QSKIP(LinuxSide::Missing);
        const QString race = m_root + QLatin1String("race");
        const QString victimLinux = side.victim(m_root, sameDrive, "race");
        QVERIFY(side.clear({side.onLinux(race), victimLinux}));
        const QStringList tree = names({"a", "b/", "b/f1", "b/f2", "b/inner/", "b/inner/f3", "c"});
        QVERIFY(QDir().mkpath(race + QLatin1String("/p/q/r")));
        QVERIFY(buildTree(race + QLatin1String("/p/q/r/tree"), tree));
        // The victim holds what the swapped folder holds, by the same names.
        const QString swappedFolder = race + QLatin1Char('/') + swapped;
        QStringList mirror;
        for (const QString &entry : leftUnder(swappedFolder)) {
            const bool isFolder = QFileInfo(swappedFolder + QLatin1Char('/') + entry).isDir();
            mirror.append(isFolder ? entry + QLatin1Char('/') : entry);
        }
        QVERIFY(QDir().mkpath(QFileInfo(LinuxSide::onZ(victimLinux)).path()));
        QVERIFY(buildTree(LinuxSide::onZ(victimLinux), mirror));
        const QStringList victimBefore = leftUnder(LinuxSide::onZ(victimLinux));
        QVERIFY(victimBefore.size() >= 3);

        QVERIFY(side.prepareSwap(kind, side.onLinux(swappedFolder), victimLinux));
        const auto unhook = StepHook::set(RemovalStep(step), at, [&side] { side.swapNow(); });
        DeleteFolder(race + QLatin1String("/p/q/r/tree"));
        QVERIFY(StepHook::fired);
        QVERIFY(side.swapped());
        QCOMPARE(leftUnder(LinuxSide::onZ(victimLinux)), victimBefore);
        QVERIFY(side.run({QStringLiteral("remove"), side.onLinux(race)}));
    }

    // Links made on the Linux side whose target's path is the tree's own but
    // for letter case, trailing dots or spaces, or the drive: a comparison
    // that folds case, trims names or leaves out the volume takes the target
    // for the entry. Where the system names handles without such dots and
    // spaces (wine), a folder on the way that has a twin differing only by
    // them keeps the whole call from removing anything.
    void linksToTheTreesOwnPathAreNotFollowed_data()
    {
        // Made on the Linux side (wine would take "X" for "x"): the tree and
        // its victim beside it, whose path "@" stands for in a link's target.
        QTest::addColumn<QStringList>("made"); // under T:/w1
        QTest::addColumn<QString>("victim"); // under T:/w1, or under U:/ for "U:..."; keeps every entry
        QTest::addColumn<QString>("named"); // under T:/w1, or a whole path with "%1" for the drive
        QTest::addColumn<QString>("reason"); // under wine

        const QString followed
            = QStringLiteral("entries could not be removed: %1: a link that this system follows when "
                             "it opens it");
        const QString alike = QStringLiteral("on this system the folder's path cannot be told from another's whose "
                                             "names differ only by trailing dots or spaces (%1), so nothing was "
                                             "removed");
        QTest::newRow("a link to the tree's own path in other letter case")
            << names({"x/", "x/a", "l:x/f=@/f", "X/", "X/f"}) << "X"
            << "x" << followed.arg(QLatin1String("f"));
        QTest::newRow("a link further down to its own path in other letter case")
            << names({"x/", "x/a", "x/sub/", "l:x/sub/n=@/SUB/n", "X/", "X/SUB/", "X/SUB/n", "X/SUB/m"}) << "X"
            << "x" << followed.arg(QLatin1String("sub\\n"));
        QTest::newRow("a link to the twin folder with a trailing dot")
            << names({"x/", "x/a", "l:x/f=@/f", "x./", "x./f"}) << "x."
            << "x" << alike.arg(QLatin1String("\"x\" and \"x.\" in \\??\\T:\\w1"));
        QTest::newRow("a link from the twin with a trailing dot, named by an extended path")
            << names({"x./", "x./a", "l:x./f=@/f", "x/", "x/f"}) << "x"
            << "\\\\?\\%1\\w1\\x." << alike.arg(QLatin1String("\"x.\" and \"x\" in \\??\\T:\\w1"));
        QTest::newRow("a link to the twin folder with a trailing space")
            << names({"x/", "x/a", "l:x/f=@/f", "x /", "x /f"}) << "x "
            << "x" << followed.arg(QLatin1String("f"));
        QTest::newRow("a link from the twin with a trailing space, named by an extended path")
            << names({"x /", "x /a", "l:x /f=@/f", "x/", "x/f"}) << "x"
            << "\\\\?\\%1\\w1\\x " << followed.arg(QLatin1String("f"));
        QTest::newRow("a link to the same path on another drive") << names({"x/", "x/a", "l:x/f=@/f"}) << "U:w1/x"
                                                                  << "x" << followed.arg(QLatin1String("f"));
        QTest::newRow("a link to the twin of a folder above the tree")
            << names({"p/", "p/x/", "p/x/a", "l:p/x/f=@/x/f", "p./", "p./x/", "p./x/f"}) << "p."
            << "p/x" << alike.arg(QLatin1String("\"p\" and \"p.\" in \\??\\T:\\w1"));
    }

    void linksToTheTreesOwnPathAreNotFollowed()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, victim);
        QFETCH(QString, named);
        QFETCH(QString, reason);
        LinuxSide side;
        if (!side.isThere())
            QSKIP(LinuxSide::Missing);
        const QString folder = m_root + QLatin1String("w1");
        const bool otherDrive = victim.startsWith(QLatin1String("U:"));
        const QString drive = LinuxSide::victimDrive();
        if (otherDrive && drive.isEmpty())
            QSKIP("needs a second drive for victims (VELLPUBLIC_VICTIM_DRIVE)");
        const QString driveLinux = side.victims + QLatin1String("/drive");
        QVERIFY(side.clear({side.onLinux(folder), driveLinux + QLatin1String("/w1")}));
        const QString victimFolder
            = otherDrive ? drive + QLatin1Char('/') + victim.mid(2) : folder + QLatin1Char('/') + victim;
        const QString victimLinux
            = otherDrive ? driveLinux + QLatin1Char('/') + victim.mid(2) : side.onLinux(victimFolder);
        QStringList plain;
        QStringList links;
        for (const QString &line : made) {
            const RemovalTree::Entry entry = RemovalTree::parse(line);
            if (!entry.hasMark('l'))
                plain.append(line);
            else
                links << QString(entry.target).replace(QLatin1Char('@'), victimLinux)
                      << side.onLinux(folder + QLatin1Char('/') + entry.path);
        }
        QVERIFY(side.run(QStringList {QStringLiteral("make"), side.onLinux(folder)} + plain));
        if (otherDrive)
            QVERIFY(side.run({QStringLiteral("make"), victimLinux, QStringLiteral("f")}));
        for (int i = 0; i < links.size(); i += 2)
            QVERIFY(side.run({QStringLiteral("link"), links.at(i), links.at(i + 1)}));
        const QStringList victimBefore = written(victimFolder);
        QVERIFY(!victimBefore.isEmpty());
        const QString path
            = named.contains(QLatin1String("%1")) ? named.arg(m_drive) : folder + QLatin1Char('/') + named;
        const auto cleanUp = qScopeGuard([&] {
            side.run({QStringLiteral("remove"), side.onLinux(folder)});
            side.clear({driveLinux + QLatin1String("/w1")});
        });

        QString why;
        const bool removed = VellPublicPrivate::deleteFolder(path, &why);
        QCOMPARE(written(victimFolder), victimBefore);
        if (underWine()) {
            QVERIFY(!removed);
            QCOMPARE(why, reason);
        } else {
            // Windows removes the link as a link.
            QVERIFY2(removed, qPrintable(why));
        }
    }

    // A name past what a UNICODE_STRING holds: its length in bytes, in a
    // USHORT, would wrap, and the listing would find a shorter name.
    void pathsPastWhatTheSystemHoldsAreRefused_data()
    {
        QTest::addColumn<QString>("path"); // "%1" is the drive
        const QString tail(32768, QLatin1Char('y'));
        QTest::newRow("a name that wraps to a folder's") << QStringLiteral("%1\\w2\\x") + tail;
        QTest::newRow("a name that wraps to a folder's further down") << QStringLiteral("%1\\w2\\x\\sub\\inner") + tail;
        QTest::newRow("a name that wraps to its neighbour's") << QStringLiteral("%1\\w2\\keep") + tail;
        QTest::newRow("an extended path that wraps") << QStringLiteral("\\\\?\\%1\\w2\\x") + tail;
    }

    void pathsPastWhatTheSystemHoldsAreRefused()
    {
        QFETCH(QString, path);
        const QString folder = freshFolder("w2");
        QVERIFY(!folder.isEmpty());
        QVERIFY(buildTree(folder + QLatin1String("/x"), names({"a", "sub/", "sub/inner/", "sub/inner/b"})));
        QVERIFY(buildTree(folder + QLatin1String("/keep"), names({"c"})));
        const QStringList before = written(folder);

        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(path.arg(m_drive), &why));
        QVERIFY2(why.startsWith(QLatin1String("the path is longer than the system takes")), qPrintable(why));
        QCOMPARE(written(folder), before);
        QVERIFY(DeleteFolder(folder));
    }

    // Win32 resolution drops the trailing dots and spaces of the last
    // component, and "T:..." is T:'s current folder: such a path names
    // another folder than it spells, and is refused. A "\\?\" path is taken
    // as it is. T:'s current folder is T:/w3/x, the process's is on another
    // drive (or the folder would be held open).
    void namesThatResolutionChangesAreRefused_data()
    {
        QTest::addColumn<QString>("path"); // "%1" is the drive
        QTest::addColumn<QString>("removed"); // under T:/w3: what goes, on Windows
        QTest::addColumn<QString>("removedUnderWine");
        QTest::addColumn<QString>("reason"); // how the reason begins when nothing goes

        const QString changed = QStringLiteral("the system resolves the path to another name than the one it ends in");
        const QString alike = QStringLiteral("on this system the folder's path cannot be told from another's");
        QTest::newRow("three dots after the drive") << "%1..." << QString() << QString() << changed;
        QTest::newRow("a dot and a space after the drive") << "%1. " << QString() << QString() << changed;
        QTest::newRow("a trailing dot") << "%1/w3/x." << QString() << QString() << changed;
        QTest::newRow("a trailing space") << "%1\\w3\\x " << QString() << QString() << changed;
        QTest::newRow("dots and spaces") << "%1\\w3\\x. ." << QString() << QString() << changed;
        QTest::newRow("spaces alone") << "  " << QString() << QString() << changed;
        QTest::newRow("an extended path with a trailing dot, beside its twin") << "\\\\?\\%1\\w3\\x."
                                                                               << "x." << QString() << alike;
        QTest::newRow("an extended path with a trailing dot") << "\\\\?\\%1\\w3\\y."
                                                              << "y."
                                                              << "y." << QString();
        QTest::newRow("an extended path with a trailing space, beside the plain name") << "\\\\?\\%1\\w3\\z "
                                                                                       << "z "
                                                                                       << "z " << QString();
        QTest::newRow("a device name by an extended path") << "\\\\?\\%1\\w3\\CON"
                                                           << "CON"
                                                           << "CON" << QString();
    }

    void namesThatResolutionChangesAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, removed);
        QFETCH(QString, removedUnderWine);
        QFETCH(QString, reason);
        const QString folder = freshFolder("w3");
        QVERIFY(!folder.isEmpty());
        QDir().rmdir(folder);
        const QStringList folders = names({"x", "x.", "y.", "z", "z ", "CON"});
        QStringList tree;
        for (const QString &name : folders)
            tree << name + QLatin1Char('/') << name + QLatin1String("/a") << name + QLatin1String("/b/")
                 << name + QLatin1String("/b/c");
        QVERIFY(buildTree(folder, tree));
        const QString victimDrive = LinuxSide::victimDrive();
        if (victimDrive.isEmpty())
            QSKIP("needs a second drive (VELLPUBLIC_VICTIM_DRIVE) to work in");
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            QDir::setCurrent(previous);
            ::SetEnvironmentVariableW(native(QLatin1Char('=') + m_drive), nullptr);
            DeleteFolder(folder);
        });
        QVERIFY(QDir::setCurrent(victimDrive + QLatin1Char('/')));
        QVERIFY(::SetEnvironmentVariableW(
            native(QLatin1Char('=') + m_drive), native(QDir::toNativeSeparators(folder + QLatin1String("/x")))));
        const QString goes = underWine() ? removedUnderWine : removed;

        QString why;
        QCOMPARE(VellPublicPrivate::deleteFolder(onDrive(path), &why), !goes.isEmpty());
        if (goes.isEmpty())
            QVERIFY2(why.startsWith(reason), qPrintable(why));
        for (const QString &name : folders) {
            const QString inside = folder + QLatin1Char('/') + name;
            if (name == goes)
                QVERIFY2(!exists(inside), qPrintable(name));
            else
                QVERIFY2(written(inside) == names({"a", "b/", "b/c"}), qPrintable(name));
        }
    }

    // True means gone: after its last handle closed, the named folder is
    // looked for again in its parent. What keeps it there is told.
    void trueOnlyWhenTheFolderIsGone_data()
    {
        QTest::addColumn<int>("step"); // where the walk is stopped
        QTest::addColumn<QString>("at"); // the folder's name there
        QTest::addColumn<QString>("act"); // "hold", "file", or a kind of swap (linuxside.py)
        QTest::addColumn<QString>("reason"); // under wine

        const int none = -1;
        const int emptied = int(RemovalStep::Emptied);
        const int marked = int(RemovalStep::Marked);
        const QString late = QStringLiteral("entries could not be removed: late: made after its folder was listed");
        const QString replaced = QStringLiteral("the folder was replaced while it was being emptied");
        const QString replacedAtTheEnd = QStringLiteral("the folder was replaced just before its removal: the path now "
                                                        "names something else, which was left alone");
        QTest::newRow("held open elsewhere, sharing its removal")
            << none << QString() << "hold"
            << "the folder is still there, empty, after its removal: another program holds it open, and it goes "
               "when that program closes it";
        QTest::newRow("a file made once the folder was emptied") << emptied << "tree"
                                                                 << "file" << late;
        QTest::newRow("a file made once the folder was marked for removal") << marked << "tree"
                                                                            << "file" << late;
        QTest::newRow("a file made in a sub-folder once it was marked for removal")
            << marked << "sub"
            << "file"
            << "entries could not be removed: sub: still there after its removal: another program holds it open, or "
               "made something in it";
        QTest::newRow("renamed away and a link put in its place once it was emptied") << emptied << "tree"
                                                                                      << "rename" << replaced;
        QTest::newRow("swapped for a link once it was emptied") << emptied << "tree"
                                                                << "exchange" << replaced;
        QTest::newRow("renamed away and a link put in its place once it was marked for removal")
            << marked << "tree"
            << "rename" << replacedAtTheEnd;
        QTest::newRow("swapped for a link once it was marked for removal") << marked << "tree"
                                                                           << "exchange" << replacedAtTheEnd;
        QTest::newRow("moved away once it was emptied")
            << emptied << "tree"
            << "away"
            << "the folder was moved away while it was being emptied, and was left where it went";
    }

    void trueOnlyWhenTheFolderIsGone()
    {
        QFETCH(int, step);
        QFETCH(QString, at);
        QFETCH(QString, act);
        QFETCH(QString, reason);
        LinuxSide side;
        const bool swap = act != QLatin1String("hold") && act != QLatin1String("file");
        if (swap && !side.isThere())
            QSKIP(LinuxSide::Missing);
        const QString folder = m_root + QLatin1String("w4");
        const QString tree = folder + QLatin1String("/tree");
        const QString victimLinux = side.victims + QLatin1String("/w4");
        if (swap)
            QVERIFY(side.clear({side.onLinux(folder), victimLinux}));
        else if (exists(folder))
            QVERIFY(DeleteFolder(folder));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(buildTree(tree, names({"a", "sub/", "sub/b"})));
        QStringList victimBefore;
        if (swap) {
            QVERIFY(buildTree(LinuxSide::onZ(victimLinux), names({"a", "sub/", "sub/b"})));
            victimBefore = written(LinuxSide::onZ(victimLinux));
            QVERIFY(side.prepareSwap(act, side.onLinux(tree), victimLinux));
        }
        Handle held;
        if (act == QLatin1String("hold")) {
            held = Handle(::CreateFileW(native(extended(tree)), GENERIC_READ,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            QVERIFY(held.isOpen());
        }
        const QString inside = at == QLatin1String("sub") ? tree + QLatin1String("/sub") : tree;
        bool made = false;
        const auto unhook = StepHook::set(RemovalStep(qMax(step, 0)), step < 0 ? QStringLiteral("-") : at, [&] {
            if (swap)
                side.swapNow();
            else
                made = writeFile(inside + QLatin1String("/late"));
        });
        const auto cleanUp = qScopeGuard([&] {
            held.reset();
            if (swap)
                side.run({QStringLiteral("remove"), side.onLinux(folder)});
            else
                DeleteFolder(folder);
        });

        QString why;
        const bool removed = VellPublicPrivate::deleteFolder(tree, &why);
        QCOMPARE(StepHook::fired, step >= 0);
        if (swap) {
            QVERIFY(side.swapped());
            QCOMPARE(written(LinuxSide::onZ(victimLinux)), victimBefore);
        }
        if (removed) {
            // Windows: POSIX semantics removed the name at once, or a folder
            // marked for removal took no new file.
            QVERIFY(!underWine());
            QVERIFY(!exists(tree));
            QVERIFY(!made);
        } else {
            QVERIFY2(exists(tree) || swap, qPrintable(why));
            QCOMPARE(why, reason);
        }
        QVERIFY(underWine() ? !removed : true);
    }

    // A folder held open elsewhere without sharing its removal, or a
    // process's current folder, still loses its content; it stays itself.
    void heldFoldersLoseTheirContent_data()
    {
        QTest::addColumn<QString>("folder"); // "" for the named folder, else inside it
        QTest::addColumn<bool>("current"); // the process's current folder, else held open
        QTest::addColumn<QString>("reason");

        QTest::newRow("a sub-folder held open without sharing its removal")
            << "sub" << false
            << "entries could not be removed: sub: held open by another program that does not share its removal";
        QTest::newRow("the current folder inside the tree")
            << "sub" << true << "entries could not be removed: sub: the current folder of this process";
        QTest::newRow("the named folder held open without sharing its removal")
            << "" << false
            << "the folder was emptied, but stays: another program holds it open without sharing its removal";
        QTest::newRow("the named folder the current folder")
            << "" << true << "the folder was emptied, but stays: it is the current folder of this process";
    }

    void heldFoldersLoseTheirContent()
    {
        QFETCH(QString, folder);
        QFETCH(bool, current);
        QFETCH(QString, reason);
        const QString tree = freshFolder("w7");
        QVERIFY(!tree.isEmpty());
        QDir().rmdir(tree);
        QVERIFY(buildTree(tree, names({"a", "sub/", "sub/f", "sub/g/", "sub/g/h", "z"})));
        const QString held = folder.isEmpty() ? tree : tree + QLatin1Char('/') + folder;
        const QString previous = QDir::currentPath();
        Handle holder;
        if (current)
            QVERIFY(QDir::setCurrent(held));
        else
            holder = Handle(::CreateFileW(native(extended(held)), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        QVERIFY(current || holder.isOpen());
        const auto cleanUp = qScopeGuard([&] {
            QDir::setCurrent(previous);
            holder.reset();
            DeleteFolder(tree);
        });

        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(tree, &why));
        QCOMPARE(why, reason);
        QCOMPARE(written(tree), folder.isEmpty() ? QStringList() : QStringList {folder + QLatin1Char('/')});
    }

    // No recursion: a chain deeper than MAX_PATH many times over, removed on
    // a thread with a host's 1 MiB stack, and the stack where the walk
    // enters the deepest folder lies where it lies for the first one. (Under
    // wine every open resolves the whole path, so 3,000 levels would take
    // most of an hour; the depth does not change what is checked here.)
    void deepChainOnASmallStack()
    {
        const QString folder = freshFolder("chain");
        QVERIFY(!folder.isEmpty());
        const QString chain = folder + QLatin1String("/c");
        QVERIFY(buildChain(chain, 600));
        struct Call
        {
            QString path;
            bool removed = false;
            static DWORD WINAPI run(void *call)
            {
                auto *self = static_cast<Call *>(call);
                self->removed = DeleteFolder(self->path);
                return 0;
            }
        } call {chain};
        StackHook::lowest = StackHook::highest = 0;
        StackHook::entered = 0;
        VellPublicPrivate::removalHook = StackHook::reached;
        const auto unhook = qScopeGuard([] { VellPublicPrivate::removalHook = nullptr; });
        const HANDLE thread
            = ::CreateThread(nullptr, 1 << 20, Call::run, &call, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        QVERIFY(thread);
        QCOMPARE(::WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        DWORD exitCode = 1;
        QVERIFY(::GetExitCodeThread(thread, &exitCode));
        ::CloseHandle(thread);
        QCOMPARE(exitCode, DWORD(0));
        QVERIFY(call.removed);
        QVERIFY(!exists(chain));
        QCOMPARE(StackHook::entered, 599);
        QVERIFY2(StackHook::highest - StackHook::lowest < 1024,
            qPrintable(QStringLiteral("%1 bytes").arg(StackHook::highest - StackHook::lowest)));
        QVERIFY(DeleteFolder(folder));
    }

    // Each allocation of a walk fails in turn: the exception reaches the
    // caller, no handle stays open (one on a folder would keep the next
    // call from removing it), and the last call removes everything.
    void allocationFailureLeaksNoHandle()
    {
        const QString folder = m_root + QLatin1String("allocation");
        const QStringList tree = names({"a/", "a/b/", "a/b/c/", "a/b/c/f", "a/\u00e9", "a/e/", "z"});
        int failures = 0;
        for (long allocation = 0; allocation < 10000; ++allocation) {
            if (!exists(folder))
                QVERIFY(buildTree(folder, tree));
            DWORD handlesBefore = 0;
            QVERIFY(::GetProcessHandleCount(::GetCurrentProcess(), &handlesBefore));
            bool failed = false;
            FailingAllocation::failAt(allocation + 1);
            try {
                DeleteFolder(folder);
            } catch (const std::bad_alloc &) {
                failed = true;
            }
            FailingAllocation::failAt(0);
            DWORD handlesAfter = 0;
            QVERIFY(::GetProcessHandleCount(::GetCurrentProcess(), &handlesAfter));
            QCOMPARE(handlesAfter, handlesBefore);
            if (!failed)
                break;
            ++failures;
        }
        QVERIFY(failures > 0);
        QVERIFY(!exists(folder));
    }

    // Every false comes with its reason, from the same walk.
    void reasonsSayWhy_data()
    {
        QTest::addColumn<QString>("path"); // under T:/reasons; "%1" is the drive
        QTest::addColumn<QString>("reason"); // how the reason begins
        QTest::addColumn<QString>("kept"); // under T:/reasons, still there afterwards

        QTest::newRow("nothing there") << "reasons/missing"
                                       << "not found: " << QString();
        QTest::newRow("nothing there, nor its parent") << "reasons/missing/deeper"
                                                       << "not found: " << QString();
        QTest::newRow("a wildcard that would find a folder") << "reasons/hel?"
                                                             << "not found: "
                                                             << "held/a";
        QTest::newRow("a file") << "reasons/file"
                                << "not a folder"
                                << "file";
        QTest::newRow("the root") << "\\\\?\\%1\\"
                                  << "the path leads to the root, which is never removed"
                                  << "held/a";
        QTest::newRow("a read-only file inside") << "reasons/readonly"
                                                 << "entries could not be removed: b: read-only"
                                                 << "readonly/b";
        QTest::newRow("a file held open inside") << "reasons/held"
                                                 << "entries could not be removed: b: "
                                                 << "held/b";
    }

    void reasonsSayWhy()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(QString, kept);
        const QString folder = freshFolder("reasons");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/file")));
        QVERIFY(buildTree(folder + QLatin1String("/readonly"), names({"a", "r:b", "c/"})));
        QVERIFY(buildTree(folder + QLatin1String("/held"), names({"a", "b"})));
        const HANDLE held = ::CreateFileW(native(extended(folder + QLatin1String("/held/b"))), GENERIC_READ,
            FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        const auto cleanUp = qScopeGuard([&] {
            ::CloseHandle(held);
            clearAttributes(folder);
            DeleteFolder(folder);
        });

        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(
            path.contains(QLatin1String("%1")) ? path.arg(m_drive) : m_root + path, &why));
        QVERIFY2(why.startsWith(reason), qPrintable(why));
        // A system error is its text, not a number.
        QVERIFY2(!why.endsWith(QLatin1String(": ")) && !why.contains(QLatin1String("error ")), qPrintable(why));
        QVERIFY(kept.isEmpty() || exists(folder + QLatin1Char('/') + kept));
    }

    // What each reason names: the root, a drive's current folder, a device
    // name, a folder moved meanwhile, and the entry that keeps a folder and
    // why; never "Success", a bare error number or "Invalid handle".
    void reasonsNameWhatHappened_data()
    {
        QTest::addColumn<QString>("path"); // under T:/w8, or a whole path with "%1" for the drive
        QTest::addColumn<QString>("made"); // what the Linux side makes in T:/w8/tree first
        QTest::addColumn<QString>("during"); // what happens during the walk
        QTest::addColumn<QString>("reason"); // whole, or how it begins when it ends in "..."

        const QString device = QStringLiteral("the path names the device %1, not a folder: the system reads that "
                                              "name as the device in any folder; a folder of that name is reached "
                                              "by a \"\\\\?\\\" path");
        const QString unlisted = QStringLiteral("the folder is not empty, yet its listing shows nothing: it holds "
                                                "entries that this system does not show (links that lead nowhere or "
                                                "in a loop, say)");
        const QString special
            = QStringLiteral("entries could not be removed: %1: not a file nor a folder, so it stays");
        QTest::newRow("the root, by a drive and a separator")
            << "%1\\" << QString() << QString() << "the path leads to the root, which is never removed";
        QTest::newRow("a drive alone") << "%1" << QString() << QString()
                                       << "the path names the current folder of drive T:, which is never removed";
        QTest::newRow("a drive and a dot") << "%1." << QString() << QString()
                                           << "the path names the current folder of drive T:, which is never removed";
        QTest::newRow("a space alone") << " " << QString() << QString()
                                       << "the system resolves the path to another name than the one it ends in "
                                          "(\" \" names nothing): it drops trailing dots and spaces; a folder of "
                                          "such a name is reached by a \"\\\\?\\\" path";
        QTest::newRow("a folder named CON") << "CON" << QString() << QString() << device.arg(QLatin1String("CON"));
        QTest::newRow("a folder named NUL") << "NUL" << QString() << QString() << device.arg(QLatin1String("NUL"));
        QTest::newRow("a folder named COM1") << "COM1" << QString() << QString() << device.arg(QLatin1String("COM1"));
        QTest::newRow("a folder named con.txt")
            << "con.txt" << QString() << QString() << device.arg(QLatin1String("con"));
        QTest::newRow("a pipe device") << "\\\\.\\pipe\\tree" << QString() << QString()
                                       << device.arg(QLatin1String("pipe\\tree"));
        QTest::newRow("a FIFO inside") << "tree"
                                       << "fifo" << QString() << special.arg(QLatin1String("special"));
        QTest::newRow("a socket inside") << "tree"
                                         << "socket" << QString() << special.arg(QLatin1String("special"));
        QTest::newRow("a link that leads nowhere") << "tree"
                                                   << "dangling" << QString() << unlisted;
        QTest::newRow("a link in a loop") << "tree"
                                          << "loop" << QString() << unlisted;
        QTest::newRow("a link that leads nowhere, in a sub-folder")
            << "tree"
            << "deep dangling" << QString()
            << "entries could not be removed: b: not empty, yet its listing shows nothing: it holds entries that this "
               "system does not show (links that lead nowhere or in a loop, say)";
        QTest::newRow("a file made while the walk ran")
            << "tree" << QString() << "late"
            << "entries could not be removed: late: made after its folder was listed";
        QTest::newRow("the tree moved away while the walk is inside it")
            << "tree" << QString() << "away"
            << "the folder was moved away while it was being emptied, and was left where it went";
        QTest::newRow("a folder inside moved away while the walk is inside it")
            << "tree" << QString() << "away inside"
            << "entries could not be removed: b\\f1: its folder was moved or replaced while the walk ran, so the "
               "walk left it, b\\f2: its folder was moved or replaced while the walk ran, so the walk left it, b: "
               "its folder was moved or replaced while the walk ran, so the walk left it";
    }

    void reasonsNameWhatHappened()
    {
        QFETCH(QString, path);
        QFETCH(QString, made);
        QFETCH(QString, during);
        QFETCH(QString, reason);
        LinuxSide side;
        if ((!made.isEmpty() || during.startsWith(QLatin1String("away"))) && !side.isThere())
            QSKIP(LinuxSide::Missing);
        const QString folder = m_root + QLatin1String("w8");
        const QString tree = folder + QLatin1String("/tree");
        if (side.isThere())
            QVERIFY(side.clear({side.onLinux(folder)}));
        else if (exists(folder))
            QVERIFY(DeleteFolder(folder));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(buildTree(tree, names({"a", "b/", "b/f1", "b/f2", "c"})));
        const QString inTree = side.onLinux(made.startsWith(QLatin1String("deep")) ? tree + QLatin1String("/b") : tree);
        if (made == QLatin1String("fifo") || made == QLatin1String("socket"))
            QVERIFY(side.run({made, inTree + QLatin1String("/special")}));
        else if (made.endsWith(QLatin1String("dangling")))
            QVERIFY(side.run({QStringLiteral("link"), QStringLiteral("nowhere"), inTree + QLatin1String("/l")}));
        else if (made == QLatin1String("loop"))
            QVERIFY(side.run({QStringLiteral("link"), QStringLiteral("l"), inTree + QLatin1String("/l")}));
        std::function<void()> act;
        RemovalStep step = RemovalStep::BeforeOpen;
        QString at = QStringLiteral("a");
        if (during == QLatin1String("late")) {
            act = [&] { writeFile(tree + QLatin1String("/late")); };
        } else if (during.startsWith(QLatin1String("away"))) {
            const bool inside = during.endsWith(QLatin1String("inside"));
            QVERIFY(side.prepareSwap(
                QStringLiteral("away"), side.onLinux(inside ? tree + QLatin1String("/b") : tree), QStringLiteral("-")));
            act = [&side] { side.swapNow(); };
            step = RemovalStep::Entered;
            at = QStringLiteral("b");
        }
        const auto unhook = StepHook::set(step, act ? at : QStringLiteral("-"), act);
        const QString previous = QDir::currentPath();
        const auto cleanUp = qScopeGuard([&] {
            QDir::setCurrent(previous);
            if (side.isThere())
                side.run({QStringLiteral("remove"), side.onLinux(folder)});
        });
        QVERIFY(QDir::setCurrent(folder));
        const QStringList before = written(folder);

        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(path.contains(QLatin1String("%1")) ? path.arg(m_drive) : path, &why));
        QCOMPARE(StepHook::fired, bool(act));
        if (reason.endsWith(QLatin1String("...")))
            QVERIFY2(why.startsWith(reason.chopped(3)), qPrintable(why));
        else
            QCOMPARE(why, reason);
        for (const char *never : {"Success", "error ", "Invalid handle"})
            QVERIFY2(!why.contains(QLatin1String(never)), qPrintable(why));
        if (path != QLatin1String("tree"))
            QCOMPARE(written(folder), before);
    }

    void readOnlyFileStays()
    {
        const QString folder = freshFolder("readonly");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/a")));
        QVERIFY(writeFile(folder + QLatin1String("/b-readonly")));
        QVERIFY(writeFile(folder + QLatin1String("/c")));
        const QString readOnly = extended(folder + QLatin1String("/b-readonly"));
        QVERIFY(::SetFileAttributesW(native(readOnly), FILE_ATTRIBUTE_READONLY));

        QVERIFY(!DeleteFolder(folder));
        QVERIFY(exists(folder + QLatin1String("/b-readonly")));
        QVERIFY(!exists(folder + QLatin1String("/a")));
        QVERIFY(!exists(folder + QLatin1String("/c")));

        QVERIFY(::SetFileAttributesW(native(readOnly), FILE_ATTRIBUTE_NORMAL));
        QVERIFY(DeleteFolder(folder));
    }

    void fileOpenWithoutShareDeleteStays()
    {
        const QString folder = freshFolder("open");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1String("/held")));
        QVERIFY(writeFile(folder + QLatin1String("/other")));
        const HANDLE held = ::CreateFileW(native(extended(folder + QLatin1String("/held"))), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        auto close = qScopeGuard([held] { ::CloseHandle(held); });

        QVERIFY(!DeleteFolder(folder));
        QVERIFY(exists(folder + QLatin1String("/held")));
        QVERIFY(!exists(folder + QLatin1String("/other")));

        close.dismiss();
        ::CloseHandle(held);
        QVERIFY(DeleteFolder(folder));
    }

    void treeDeeperThanMaxPath()
    {
        const QString folder = freshFolder("deep");
        QVERIFY(!folder.isEmpty());
        QString path = folder;
        const QString level = QString(40, QLatin1Char('d'));
        while (path.size() < 3 * MAX_PATH) {
            path += QLatin1Char('/') + level;
            QVERIFY(::CreateDirectoryW(native(extended(path)), nullptr));
            QVERIFY(writeFile(path + QLatin1String("/file")));
        }

        QVERIFY(DeleteFolder(folder));
        QVERIFY(!exists(folder));
    }

    void descriptorsWithReservedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // The system opens the device, never the file, by such a name.
        QTest::newRow("NUL.json") << "NUL.json" << QByteArray(R"({"data":{"subject":"VASS"}})");
        QTest::newRow("CON.xml") << "CON.xml"
                                 << QByteArray("<Project><ProjectInfo><ProjectType>TESSARO</ProjectType>"
                                               "</ProjectInfo></Project>");
        QTest::newRow("aux.json") << "aux.json" << QByteArray(R"({"data":{"subject":"VASS"}})");
    }

    void descriptorsWithReservedNames()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString folder = freshFolder("reserved");
        QVERIFY(!folder.isEmpty());
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, content));

        // Returns at once, with nothing read from a device.
        QCOMPARE(GetDBTypeByFile(folder + QLatin1Char('/') + name), 0);
        QVERIFY(DeleteFolder(folder));
    }

    void namedPipeIsNoDescriptor()
    {
        const QString pipe = QStringLiteral("\\\\.\\pipe\\vellpublic-%1.json").arg(::GetCurrentProcessId());
        const HANDLE server = ::CreateNamedPipeW(
            native(pipe), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096, 4096, 0, nullptr);
        QVERIFY(server != INVALID_HANDLE_VALUE);
        const auto close = qScopeGuard([server] { ::CloseHandle(server); });

        // Neither waits for the pipe's other end.
        QCOMPARE(GetDBTypeByFile(pipe), 0);
        QVERIFY(!DeleteFolder(pipe));
        QVERIFY(!DeleteFolder(QStringLiteral("\\\\.\\pipe")));
    }

    void unpackDirectoryFollowsTmp()
    {
        const QString folder = freshFolder("tmp");
        QVERIFY(!folder.isEmpty());
        const QByteArray oldTmp = qgetenv("TMP");
        const QByteArray oldTemp = qgetenv("TEMP");
        const auto restore = qScopeGuard([&] {
            qputenv("TMP", oldTmp);
            qputenv("TEMP", oldTemp);
        });
        qputenv("TMP", QDir::toNativeSeparators(folder).toLocal8Bit());
        qputenv("TEMP", QDir::toNativeSeparators(folder).toLocal8Bit());

        const QString unpack = GetUnpackDirectory();
        QVERIFY2(unpack.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive), qPrintable(unpack));
        QCOMPARE(unpack.size(), folder.size() + 1 + 38);
        QVERIFY(QFileInfo(unpack).isDir());
        QVERIFY(DeleteFolder(folder));
    }
};

QTEST_APPLESS_MAIN(WindowsFilesTest)

#include "windowsfilestest.moc"
