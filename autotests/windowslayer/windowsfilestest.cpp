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
        if (done.isEmpty() || !waitFor(done))
            return false;
        QFile file(done);
        return file.open(QIODevice::ReadOnly) && file.readAll() == "ok";
    }
};

int LinuxSide::runs = 0;

// Where the race rows stop the walk, and the Linux side's part there.
struct RaceHook
{
    static RemovalStep step;
    static QString name;
    static QString go; // created to let the Linux side swap
    static QString done; // created by the Linux side once it swapped
    static bool swapped;

    static void reached(RemovalStep at, const QString &entry)
    {
        if (swapped || at != step || entry != name)
            return;
        swapped = true;
        QFile(go).open(QIODevice::WriteOnly);
        waitFor(done);
    }
};
RemovalStep RaceHook::step = RemovalStep::Started;
QString RaceHook::name;
QString RaceHook::go;
QString RaceHook::done;
bool RaceHook::swapped = false;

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
        const QString control = side.victims + QLatin1String("/control");
        QVERIFY(side.clear({side.onLinux(race), victimLinux, control}));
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
        QVERIFY(QDir().mkpath(LinuxSide::onZ(control)));

        RaceHook::step = RemovalStep(step);
        RaceHook::name = at;
        RaceHook::go = LinuxSide::onZ(control + QLatin1String("/go"));
        RaceHook::swapped = false;
        RaceHook::done = side.start({QStringLiteral("swap"), kind, side.onLinux(swappedFolder), victimLinux, control});
        QVERIFY(!RaceHook::done.isEmpty());
        QVERIFY(waitFor(LinuxSide::onZ(control + QLatin1String("/ready"))));
        VellPublicPrivate::removalHook = RaceHook::reached;
        const auto unhook = qScopeGuard([] { VellPublicPrivate::removalHook = nullptr; });

        DeleteFolder(race + QLatin1String("/p/q/r/tree"));
        QVERIFY(RaceHook::swapped);
        QFile done(RaceHook::done);
        QVERIFY(done.open(QIODevice::ReadOnly));
        QCOMPARE(done.readAll(), QByteArray("ok"));
        QCOMPARE(leftUnder(LinuxSide::onZ(victimLinux)), victimBefore);
        QVERIFY(side.run({QStringLiteral("remove"), side.onLinux(race)}));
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
