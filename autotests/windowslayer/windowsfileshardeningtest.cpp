// DeleteFolder on Windows where a mistake would reach outside the folder:
// drive and share roots in every spelling, links and their twins, paths
// that the system's resolution changes or that a UNICODE_STRING cannot
// hold, races at known points of the walk, folders held open, true only
// when the folder is gone, the stack and failed allocations. On the
// scratch drive (scratchdrive.h), with victims in the build folder.

#include "../failingallocation.h"
#include "scratchdrive.h"
#include "vellpublic_p.h"

#include <new>

class WindowsFilesHardeningTest : public ScratchDriveTest
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { openScratchDrive(); }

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
        QTest::addColumn<QString>("reason");
        // No share is served here: the reason tells that the spelling alone
        // is refused, not that nothing was found.
        const QString root = QStringLiteral("the path leads to the root, which is never removed");
        QTest::newRow("share root") << "\\\\vellpublic-host\\share" << root;
        QTest::newRow("share root, separator") << "\\\\vellpublic-host\\share\\" << root;
        QTest::newRow("share root, slashes") << "//vellpublic-host/share/" << root;
        QTest::newRow("parent of a share folder")
            << "\\\\vellpublic-host\\share\\folder\\.." << QStringLiteral("the path ends in \".\" or \"..\"");
        QTest::newRow("share root, extended path") << "\\\\?\\UNC\\vellpublic-host\\share\\" << root;
        QTest::newRow("server alone") << "\\\\vellpublic-host" << root;
        QTest::newRow("pipe folder") << "\\\\.\\pipe\\" << QStringLiteral("the path names the device pipe");
    }

    void shareRootsAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(path, &why));
        QVERIFY2(why.startsWith(reason), qPrintable(why));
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
        QVERIFY(QDir().mkpath(QFileInfo(victimFolder).path()));
        QVERIFY(fileVictim ? writeFile(victimFolder) : buildTree(victimFolder, victim));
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
            << "x" << alike.arg(QStringLiteral("\"x\" and \"x.\" in \\??\\%1\\w1").arg(m_drive));
        QTest::newRow("a link from the twin with a trailing dot, named by an extended path")
            << names({"x./", "x./a", "l:x./f=@/f", "x/", "x/f"}) << "x"
            << "\\\\?\\%1\\w1\\x." << alike.arg(QStringLiteral("\"x.\" and \"x\" in \\??\\%1\\w1").arg(m_drive));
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
            << "p/x" << alike.arg(QStringLiteral("\"p\" and \"p.\" in \\??\\%1\\w1").arg(m_drive));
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
        DWORD handlesBefore = 0;
        const int failures = FailingAllocation::failEachInTurn(
            [&] {
                if (!exists(folder))
                    QVERIFY(buildTree(folder, tree));
                QVERIFY(::GetProcessHandleCount(::GetCurrentProcess(), &handlesBefore));
            },
            [&] { DeleteFolder(folder); },
            [&] {
                DWORD handlesAfter = 0;
                QVERIFY(::GetProcessHandleCount(::GetCurrentProcess(), &handlesAfter));
                QCOMPARE(handlesAfter, handlesBefore);
            });
        QVERIFY(failures > 0);
        QVERIFY(!exists(folder));
    }
};

QTEST_APPLESS_MAIN(WindowsFilesHardeningTest)

#include "windowsfileshardeningtest.moc"
