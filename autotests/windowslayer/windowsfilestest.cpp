// The file functions as Windows sees paths: what DeleteFolder removes and
// leaves (attributes, sharing, reserved device names, long paths, short
// names, the cases that every platform shares), the reasons it gives, and
// GetDBTypeByFile and GetUnpackDirectory on such paths. On the scratch drive
// (scratchdrive.h); the hardening rows are windowsfileshardeningtest's.

#include "../plainwalk.h"
#include "scratchdrive.h"
#include "vellpublic_p.h"

class WindowsFilesTest : public ScratchDriveTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openScratchDrive(); }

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
