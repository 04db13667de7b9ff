// DeleteFolder against what could make it destroy data or leak: every
// spelling of the root, mounts, folders swapped or moved while it runs,
// paths that the encoding would change, deep trees, running out of
// descriptors, failing allocations. The cases that would reach the machine
// if the walk regressed run in a private mount namespace (the jail).

#include "childprocess.h"
#include "deletefolder_p.h"
#include "failingallocation.h"
#include "failingcalls.h"
#include "mountnamespace.h"
#include "plainwalk.h"
#include "removaltest_unix.h"
#include "stdinclosed.h"
#include "unprivileged.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace RemovalTest;

class DeleteFolderHardeningTest : public CaseTest
{
    Q_OBJECT

private Q_SLOTS:
    void rootAndParentsAreRefused_data();
    void rootAndParentsAreRefused();
    void rootInsideIsNotEntered();
    void folderUnderTheRoot_data();
    void folderUnderTheRoot();
    void pathsThatTheEncodingChanges_data();
    void pathsThatTheEncodingChanges();
    void mountsInsideStay_data();
    void mountsInsideStay();
    void deeperThanPathMax();
    void twoSubTreesDeeperThanTheOpenLevels();
    void folderMovedOutDuringDeepWalk();
    void climbMeetsAReusedInode_data();
    void climbMeetsAReusedInode();
    void entryReplacedByAFifoGoesUnopened_data();
    void entryReplacedByAFifoGoesUnopened();
    void swappedSubFolderLeadsNowhere();
    void folderSwappedBeforeItsRemoval_data();
    void folderSwappedBeforeItsRemoval();
    void fewDescriptorsLeft();
    void descriptorZeroIsLikeAnyOther_data();
    void descriptorZeroIsLikeAnyOther();
    void descriptorsRunOut_data();
    void descriptorsRunOut();
    void withoutStatx_data();
    void withoutStatx();
    void allocationFailureLeaksNoDescriptor();
};

// Every spelling of the root, and of a root's parent, is refused, by what it
// leads to: a regression here empties the whole file system, so the cases
// run in a private root of their own.
void DeleteFolderHardeningTest::rootAndParentsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");

    const QString root = QStringLiteral("/");
    QTest::newRow("/") << QStringLiteral("/") << root;
    QTest::newRow("//") << QStringLiteral("//") << root;
    QTest::newRow("/.") << QStringLiteral("/.") << root;
    QTest::newRow("/..") << QStringLiteral("/..") << root;
    QTest::newRow("/../.") << QStringLiteral("/../.") << root;
    QTest::newRow("/tmp/..") << QStringLiteral("/tmp/..") << root;
    QTest::newRow("/tmp/../..") << QStringLiteral("/tmp/../..") << root;
    QTest::newRow("../.. from /tmp") << QStringLiteral("../..") << QStringLiteral("/tmp");
    QTest::newRow(".. at /") << QStringLiteral("..") << root;
    QTest::newRow(". at /") << QStringLiteral(".") << root;
    QTest::newRow("./ at /") << QStringLiteral("./") << root;
    QTest::newRow("link to /") << QStringLiteral("/tmp/toroot") << root;
    QTest::newRow("link to /, with a slash") << QStringLiteral("/tmp/toroot/") << root;
    QTest::newRow("bind mount of /") << QStringLiteral("/mnt/root") << root;
    QTest::newRow("bind mount of /, relative") << QStringLiteral("mnt/root/") << root;
    QTest::newRow("NUL after /") << QStringLiteral("/") + QChar(0) + QStringLiteral("tmp") << root;
    QTest::newRow("NUL after /tmp") << QStringLiteral("/tmp") + QChar(0) + QStringLiteral("/x") << root;
}

void DeleteFolderHardeningTest::rootAndParentsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: removed something; 2: true; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!build(QStringLiteral("/"),
                {QStringLiteral("keep"), QStringLiteral("tmp/x/sub/"), QStringLiteral("tmp/x/sub/f"),
                    QStringLiteral("mnt/root/"), QStringLiteral("l:tmp/toroot=/")},
                QString())
            || ::mount("/", "/mnt/root", nullptr, MS_BIND, nullptr) != 0)
            return 3;
        const QStringList before = left(QStringLiteral("/"));
        if (!QDir::setCurrent(current))
            return 3;
        const bool result = DeleteFolder(path);
        QDir::setCurrent(QStringLiteral("/"));
        if (left(QStringLiteral("/")) != before)
            return 1;
        return result ? 2 : 0;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the root cases run only inside one");
    QCOMPARE(outcome, 0);
}

// The process's root seen again inside the tree, through a bind mount of a
// folder above it: the walk does not enter it. The private root stands
// for the machine, a chroot of /inner inside it for the process's root.
void DeleteFolderHardeningTest::rootInsideIsNotEntered()
{
    // 1: the root lost something; 2: true; 3: the fixture failed; 4: the
    // rest stayed; 5: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!build(QStringLiteral("/"), {QStringLiteral("beside"), QStringLiteral("inner/mnt/up/")}, QString())
            || !build(QStringLiteral("/inner"), outsideTree, QString())
            || ::mount("/", "/inner/mnt/up", nullptr, MS_BIND, nullptr) != 0 || ::chroot("/inner") != 0
            || ::chdir("/") != 0)
            return 3;
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(QStringLiteral("/mnt/up"), &why);
        for (const QString &path : outsideLeft) {
            if (!QFileInfo::exists(QLatin1Char('/') + path))
                return 1;
        }
        if (result)
            return 2;
        if (QFileInfo::exists(QStringLiteral("/mnt/up/beside")))
            return 4;
        return why == QStringLiteral("the root lies inside the folder, at inner, and is never emptied") ? 0 : 5;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the root cases run only inside one");
    QCOMPARE(outcome, 0);
}

// A folder directly under the root, named by its absolute path from
// another working folder that holds a folder of the same name: the parent
// is "/", not the working folder.
void DeleteFolderHardeningTest::folderUnderTheRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");
    QTest::newRow("/srv from another folder") << QStringLiteral("/srv") << QStringLiteral("/work");
    QTest::newRow("/srv/ from another folder") << QStringLiteral("/srv/") << QStringLiteral("/work");
    QTest::newRow("//srv from another folder") << QStringLiteral("//srv") << QStringLiteral("/work");
    QTest::newRow("srv from /") << QStringLiteral("srv") << QStringLiteral("/");
}

void DeleteFolderHardeningTest::folderUnderTheRoot()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: another folder lost something; 2: false; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!build(QStringLiteral("/"),
                {QStringLiteral("srv/d/"), QStringLiteral("srv/d/f"), QStringLiteral("srv/g"),
                    QStringLiteral("work/srv/d/"), QStringLiteral("work/srv/d/f"), QStringLiteral("work/keep")},
                QString())
            || !QDir::setCurrent(current))
            return 3;
        const bool result = DeleteFolder(path);
        QDir::setCurrent(QStringLiteral("/"));
        if (left(QStringLiteral("/"))
            != QStringList {QStringLiteral("work/"), QStringLiteral("work/keep"), QStringLiteral("work/srv/"),
                QStringLiteral("work/srv/d/"), QStringLiteral("work/srv/d/f")})
            return 1;
        return result ? 0 : 2;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the root cases run only inside one");
    QCOMPARE(outcome, 0);
}

// The path goes to the system as the file-name encoding makes it: Qt 5
// drops a lone high surrogate at the end and makes a lone low one "?", so
// such a path would name another folder (its parent, say). Refused, and
// every entry of the victims stays.
void DeleteFolderHardeningTest::pathsThatTheEncodingChanges_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");
    const QChar high(0xD800);
    const QChar low(0xDC00);
    QTest::newRow("a lone high surrogate at the end") << QStringLiteral("/w/p/") + high << QStringLiteral("/");
    QTest::newRow("a lone high surrogate after ..") << QStringLiteral("/w/p/x/..") + high << QStringLiteral("/");
    QTest::newRow(".. and a lone high surrogate, from inside")
        << QStringLiteral("..") + high << QStringLiteral("/w/p/x");
    QTest::newRow("a lone low surrogate beside a folder named ?") << QStringLiteral("/w/") + low << QStringLiteral("/");
    QTest::newRow("a lone low surrogate inside the path")
        << QStringLiteral("/w/") + low + QStringLiteral("/sub") << QStringLiteral("/");
}

void DeleteFolderHardeningTest::pathsThatTheEncodingChanges()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: a victim lost something; 2: true; 3: the fixture failed; 4: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!build(QStringLiteral("/w/p"), QStringList(outsideTree) << QStringLiteral("x/") << QStringLiteral("x/f"),
                QString())
            || !build(QStringLiteral("/w/?"), outsideTree, QString()) || !QDir::setCurrent(current))
            return 3;
        const QStringList before = left(QStringLiteral("/"));
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(path, &why);
        QDir::setCurrent(QStringLiteral("/"));
        if (left(QStringLiteral("/")) != before)
            return 1;
        if (result)
            return 2;
        const int lost
            = int(std::find_if(path.cbegin(), path.cend(), [](QChar c) { return c.isSurrogate(); }) - path.cbegin());
        const QString expected
            = QStringLiteral("the path is not valid in the file-name encoding: U+%1 at character %2 "
                             "does not survive it, and the system would be handed \"%3\", another path")
                  .arg(QString::number(path.at(lost).unicode(), 16).toUpper())
                  .arg(lost + 1)
                  .arg(QFile::decodeName(QFile::encodeName(path)));
        return why == expected ? 0 : 4;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): paths that could name a parent are tried only inside one");
    QCOMPARE(outcome, 0);
}

// A folder of another mount inside the tree is not entered: it stays with
// all it holds, and so does its parent. A bind mount from the same file
// system has the same device; only its mount id tells. Older systems give
// no mount id by statx: the file handle's mount id tells a bind mount, and
// where there is none either, openat2 refuses to cross into another mount.
void DeleteFolderHardeningTest::mountsInsideStay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("noStatx");
    QTest::addColumn<bool>("noFileHandles");
    QTest::addColumn<bool>("noOpenat2");
    const QString bind = QStringLiteral("bind");
    QTest::newRow("bind mount from the same file system") << bind << false << false << false;
    QTest::newRow("another file system") << QStringLiteral("tmpfs") << false << false << false;
    QTest::newRow("statx without mount ids: the file handle's") << bind << false << false << true;
    QTest::newRow("no statx: the file handle's") << bind << true << false << true;
    QTest::newRow("no mount id at all: openat2") << bind << false << true << false;
}

void DeleteFolderHardeningTest::mountsInsideStay()
{
    QFETCH(QString, kind);
    QFETCH(bool, noStatx);
    QFETCH(bool, noFileHandles);
    QFETCH(bool, noOpenat2);
    // The rows that take something away give no mount id by statx.
    const bool withoutMountIds = noStatx || noFileHandles || noOpenat2;
    // 1: the mount lost something; 2: true; 3: the fixture failed; 4: the
    // rest was not removed; 5: no mount ids by statx here; 6: another
    // reason; 7: no openat2 here.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!build(QStringLiteral("/outside"), outsideTree, QString())
            || !build(QStringLiteral("/named"),
                {QStringLiteral("a"), QStringLiteral("d/m/"), QStringLiteral("d/n"), QStringLiteral("z")}, QString()))
            return 3;
        if (kind == QLatin1String("bind")) {
            struct statx stx;
            if (!withoutMountIds
                && (::statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &stx) != 0 || !(stx.stx_mask & STATX_MNT_ID)))
                return 5;
            if (::mount("/outside", "/named/d/m", nullptr, MS_BIND, nullptr) != 0)
                return 3;
        } else if (::mount("inner", "/named/d/m", "tmpfs", 0, "size=1m") != 0
            || !build(QStringLiteral("/named/d/m"), outsideTree, QString())) {
            return 3;
        }
#ifdef SYS_openat2
        if (withoutMountIds && !noOpenat2 && ::syscall(SYS_openat2, long(-1), "", nullptr, std::size_t(0)) != 0
            && errno == ENOSYS)
            return 7;
#else
        if (withoutMountIds && !noOpenat2)
            return 7;
#endif
        const QStringList mounted = left(QStringLiteral("/named/d/m"));
        if (withoutMountIds) {
            FailingCalls::failStatx(noStatx ? ENOSYS : 0);
            FailingCalls::dropFromStatx(STATX_MNT_ID);
            FailingCalls::failFileHandles(noFileHandles ? EOPNOTSUPP : 0);
            VellPublicPrivate::noOpenat2 = noOpenat2;
        }
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(QStringLiteral("/named"), &why);
        FailingCalls::reset();
        VellPublicPrivate::noOpenat2 = false;
        if (left(QStringLiteral("/named/d/m")) != mounted || left(QStringLiteral("/outside")) != outsideLeft)
            return 1;
        if (result)
            return 2;
        QStringList expected = {QStringLiteral("d/"), QStringLiteral("d/m/")};
        for (const QString &path : mounted)
            expected.append(QStringLiteral("d/m/") + path);
        if (left(QStringLiteral("/named")) != expected)
            return 4;
        return why == QStringLiteral("a mount point inside the folder stays: d/m") ? 0 : 6;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the mount cases run only inside one");
    if (outcome == 5)
        QSKIP("statx gives no mount id here");
    if (outcome == 7)
        QSKIP("no openat2 here");
    QCOMPARE(outcome, 0);
}

// 2,100 levels: a path of more than PATH_MAX, and more folders than the walk
// keeps open at once. Built and checked by descriptor, as no path reaches
// the bottom.
void DeleteFolderHardeningTest::deeperThanPathMax()
{
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("first"), QStringLiteral("z")}, QString()));
        const int depth = 2100;
        QVERIFY(2 * depth > PATH_MAX);
        int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(fd >= 0);
        for (int level = 0; level < depth; ++level) {
            const int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
            QVERIFY(file >= 0);
            ::close(file);
            QCOMPARE(::mkdirat(fd, "d", 0755), 0);
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            QVERIFY(fd >= 0);
        }
        ::close(fd);

        QVERIFY(DeleteFolder(m_root));
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

// Two sub-trees, each deeper than the levels the walk keeps open: after
// the first it climbs back through "..", reopening the levels it gave
// back, and goes down the second; a wrong index into its levels reads
// past them (the ASan build tells).
void DeleteFolderHardeningTest::twoSubTreesDeeperThanTheOpenLevels()
{
    inJail([&] {
        QVERIFY(buildChain(m_root + QStringLiteral("/a"), 150));
        QVERIFY(buildChain(m_root + QStringLiteral("/b"), 150));
        QVERIFY(build(m_root, {QStringLiteral("c")}));
        QVERIFY(DeleteFolder(m_root));
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

// Deep folders are closed on the way down and found again through "..". One
// that was moved out meanwhile has another parent: the walk stops there
// instead of going on in the folder it was moved to.
void DeleteFolderHardeningTest::folderMovedOutDuringDeepWalk()
{
    inJail([&] {
        QVERIFY(buildChain(m_root, 100));
        const QString elsewhere = QFileInfo(m_root).path() + QStringLiteral("/elsewhere");
        QVERIFY(build(elsewhere, {QStringLiteral("f")}, QString()));

        const QString moved = m_root + QStringLiteral("/d").repeated(11);
        hookName = "f";
        hook = [moved, elsewhere](int) { QFile::rename(moved, elsewhere + QStringLiteral("/moved")); };
        hookCalls = 0;
        QVERIFY(!DeleteFolder(m_root));
        QCOMPARE(hookCalls, 1);
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/moved")));
        QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/f")));
        QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/d").repeated(10)));
    });
}

// Deep below P, whose descriptor the walk closed, the branch is moved out,
// P removed, a new folder made where P was, with a victim's files under the
// names of P's later entries, and the branch moved into it; the new folder
// gets P's inode number (made so here, as a file system that reuses inode
// numbers would). Climbing back, the walk must not take it for P.
void DeleteFolderHardeningTest::climbMeetsAReusedInode_data()
{
    QTest::addColumn<bool>("birth");
    QTest::addColumn<bool>("fileHandles");
    QTest::addColumn<QString>("reason");
    const QString replaced = QStringLiteral("a folder inside was moved or replaced while it was being emptied: "
                                            "climbing back from P/B led to another folder, so the walk stopped there");
    QTest::newRow("birth time and file handle") << true << true << replaced;
    QTest::newRow("file handle only") << false << true << replaced;
    QTest::newRow("birth time only") << true << false << replaced;
    QTest::newRow("neither: the levels stay open")
        << false << false << QStringLiteral("entries could not be removed: P: ");
}

void DeleteFolderHardeningTest::climbMeetsAReusedInode()
{
    QFETCH(bool, birth);
    QFETCH(bool, fileHandles);
    QFETCH(QString, reason);
    // 1: a victim's file went; 2: true; 3: the fixture failed; 5: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        QStringList later;
        for (int i = 0; i < 20; ++i)
            later.append(QStringLiteral("P/v%1").arg(i, 2, 10, QLatin1Char('0')));
        struct stat old;
        if (!buildChain(QStringLiteral("/tree/P/B"), 80) || !build(QStringLiteral("/tree"), later, QString())
            || ::stat("/tree/P", &old) != 0)
            return 3;
        // Birth times have the coarse clock's grain: P's must be older than
        // that of the folder made in its place.
        timespec made;
        timespec now;
        ::clock_gettime(CLOCK_REALTIME_COARSE, &made);
        do
            ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        while (now.tv_sec == made.tv_sec && now.tv_nsec == made.tv_nsec);

        bool moved = false;
        hookName = "f";
        hook = [&](int) {
            moved = ::rename("/tree/P/B", "/away") == 0;
            for (int i = 0; i < 20; ++i)
                moved = moved
                    && ::unlink(QByteArray("/tree/P/v" + QByteArray::number(i).rightJustified(2, '0')).constData())
                        == 0;
            moved
                = moved && ::rmdir("/tree/P") == 0 && ::mkdir("/tree/P", 01777) == 0 && ::chmod("/tree/P", 01777) == 0;
            QStringList victim;
            for (int i = 0; i < 20; ++i)
                victim.append(QStringLiteral("v%1").arg(i, 2, 10, QLatin1Char('0')));
            struct stat now;
            moved = moved && build(QStringLiteral("/tree/P"), victim, QString()) && ::rename("/away", "/tree/P/B") == 0
                && ::stat("/tree/P", &now) == 0;
            FailingCalls::reportInodeAs(now.st_ino, old.st_ino);
        };
        FailingCalls::dropFromStatx(birth ? 0 : STATX_BTIME);
        FailingCalls::failFileHandles(fileHandles ? 0 : EOPNOTSUPP);
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(QStringLiteral("/tree"), &why);
        FailingCalls::reset();
        if (!moved)
            return 3;
        for (int i = 0; i < 20; ++i) {
            if (!QFileInfo::exists(QStringLiteral("/tree/P/v%1").arg(i, 2, 10, QLatin1Char('0'))))
                return 1;
        }
        if (result)
            return 2;
        return why.startsWith(reason) ? 0 : 5;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the race cases run only inside one");
    QCOMPARE(outcome, 0);
}

// An entry listed as a file or a link that is replaced by a FIFO before its
// turn is unlinked in its place, never opened: opening a FIFO would block.
// FIFOs listed as such stay (removes()).
void DeleteFolderHardeningTest::entryReplacedByAFifoGoesUnopened_data()
{
    QTest::addColumn<QString>("listed");
    QTest::newRow("a link") << QStringLiteral("l:l=@");
    QTest::newRow("a file") << QStringLiteral("l");
}

void DeleteFolderHardeningTest::entryReplacedByAFifoGoesUnopened()
{
    QFETCH(QString, listed);
    // In the jail, as the link leads outside the tree. 0: removed, the hook
    // ran once; 1: not; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        const QString root = QStringLiteral("/t");
        if (!build(root, {QStringLiteral("a"), listed}, QStringLiteral("/outside")))
            return 3;
        hookName = "a";
        hook = [](int dirFd) {
            realUnlinkAt(dirFd, "l", 0);
            ::mkfifoat(dirFd, "l", 0644);
        };
        hookCalls = 0;
        return DeleteFolder(root) && hookCalls == 1 && !QFileInfo::exists(root) ? 0 : 1;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): links are followed only inside one");
    QCOMPARE(outcome, 0);
}

// A second process keeps exchanging a sub-folder with a link to the outside
// folder while the walk runs. A walk by path sooner or later lists the
// folder and then descends into the link.
void DeleteFolderHardeningTest::swappedSubFolderLeadsNowhere()
{
    inJail([&] {
        const QByteArray sub = QFile::encodeName(m_root + QStringLiteral("/sub"));
        const QByteArray alt = QFile::encodeName(m_root + QStringLiteral("/alt"));
        const QByteArray outside = QFile::encodeName(m_outside);
        QStringList tree = {QStringLiteral("sub/inner/"), QStringLiteral("l:alt=@")};
        for (int i = 0; i < 20; ++i) {
            tree.append(QStringLiteral("sub/f%1").arg(i));
            tree.append(QStringLiteral("sub/inner/g%1").arg(i));
        }

        // Exchanges that took place, counted by the swapper.
        auto *swaps = static_cast<int *>(
            ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        QVERIFY(swaps != MAP_FAILED);
        *swaps = 0;

        QElapsedTimer timer;
        timer.start();
        int rounds = 0;
        for (; rounds < 300 && timer.elapsed() < 2000; ++rounds) {
            QVERIFY(build(m_root, tree, m_outside));
            int started[2];
            QCOMPARE(::pipe(started), 0);
            const pid_t swapper = ::fork();
            QVERIFY(swapper >= 0);
            if (swapper == 0) {
                ::close(started[0]);
                for (int i = 0; i < 100000; ++i) {
                    if (::renameat2(AT_FDCWD, alt.constData(), AT_FDCWD, sub.constData(), RENAME_EXCHANGE) == 0)
                        __atomic_add_fetch(swaps, 1, __ATOMIC_RELAXED);
                    else if (::symlink(outside.constData(), alt.constData()) != 0 && errno == ENOENT)
                        break; // the folder itself is gone
                    if (i == 0)
                        ::close(started[1]);
                }
                ::_exit(0);
            }
            ::close(started[1]);
            char byte;
            QCOMPARE(::read(started[0], &byte, 1), ssize_t(0));
            ::close(started[0]);

            DeleteFolder(m_root);
            ::kill(swapper, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(swapper, &status, 0), swapper);

            QCOMPARE(left(m_outside), outsideLeft);
            // Once nothing swaps any more, what is left goes, and the result says so.
            if (QFileInfo::exists(m_root))
                QVERIFY(DeleteFolder(m_root));
            QVERIFY(!QFileInfo::exists(m_root));
        }
        const int total = __atomic_load_n(swaps, __ATOMIC_RELAXED);
        ::munmap(swaps, sizeof(int));
        qDebug("%d rounds, %d exchanges", rounds, total);
        QVERIFY(total > 0);
    });
}

// A folder on the path is swapped while the walk runs. Only the folder
// that was walked goes, through its parent's descriptor; a folder put in
// its place stays.
void DeleteFolderHardeningTest::folderSwappedBeforeItsRemoval_data()
{
    QTest::addColumn<bool>("ancestor");
    QTest::newRow("its parent moved away, a new one in its place") << true;
    QTest::newRow("the folder itself moved away, a new one in its place") << false;
}

void DeleteFolderHardeningTest::folderSwappedBeforeItsRemoval()
{
    QFETCH(bool, ancestor);
    inJail([&] {
        const QString named = m_root + QStringLiteral("/a/named");
        const QString moved = ancestor ? m_root + QStringLiteral("/moved/named") : m_root + QStringLiteral("/a/old");
        QVERIFY(build(named, {QStringLiteral("f"), QStringLiteral("g")}, QString()));
        const QString root = m_root;
        hookName = "g";
        hook = [=](int) {
            if (ancestor)
                QDir().rename(root + QStringLiteral("/a"), root + QStringLiteral("/moved"));
            else
                QDir().rename(named, moved);
            QDir().mkpath(named);
        };
        hookCalls = 0;
        const bool result = DeleteFolder(named);
        QCOMPARE(hookCalls, 1);
        // The folder in its place is not the one that was emptied.
        QVERIFY(QDir(named).exists());
        QCOMPARE(result, ancestor);
        QCOMPARE(QFileInfo::exists(moved), !ancestor);
        if (!ancestor)
            QVERIFY(QDir(moved).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    });
}

// With few descriptors left, the walk gives back the ones of the levels
// above and finds those again later, as for a deep tree.
void DeleteFolderHardeningTest::fewDescriptorsLeft()
{
    // Two chains: the second is walked with the levels that the climb back
    // from the first reopened.
    // Counted outside the jail, which holds the same descriptors.
    const int open = StdinClosed::openDescriptors().size();
    inJail([&] {
        QVERIFY(buildChain(m_root + QStringLiteral("/a"), 100));
        QVERIFY(buildChain(m_root + QStringLiteral("/b"), 100));
        const int code = ChildProcess::exitCode([&] {
            const rlimit limit = {20, 20};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || open > 10)
                return 3;
            return DeleteFolder(m_root) ? 0 : 1;
        });
        QCOMPARE(code, 0);
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

// In a host started without stdin the first descriptor opened is 0: a
// folder open there is walked and closed like any other.
void DeleteFolderHardeningTest::descriptorZeroIsLikeAnyOther_data()
{
    QTest::addColumn<bool>("folderOnZero");
    QTest::addColumn<int>("depth");
    QTest::newRow("the parent on descriptor 0") << false << 2;
    QTest::newRow("the named folder on descriptor 0") << true << 2;
    QTest::newRow("the named folder on descriptor 0, deeper than the open levels") << true << 100;
}

void DeleteFolderHardeningTest::descriptorZeroIsLikeAnyOther()
{
    QFETCH(bool, folderOnZero);
    QFETCH(int, depth);
    inJail([&] {
        QVERIFY(buildChain(m_root, depth));
        bool result = false;
        int openedAsZero = 0;
        const QStringList left = StdinClosed::run([&] {
            // The root and the parent are opened with open, the folder with openat.
            FailingCalls::openAbove(folderOnZero ? 3 : -1);
            result = DeleteFolder(m_root);
            openedAsZero = FailingCalls::openedAsZero();
            FailingCalls::reset();
        });
        QCOMPARE(left, QStringList());
        QVERIFY(openedAsZero > 0);
        QVERIFY(result);
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

// The descriptor table runs out part way, with stdin and the other low
// descriptors held by the host on a folder of its own: what can be opened
// is removed, what cannot stays, and the host's folder is never walked
// through a descriptor the walk did not open.
void DeleteFolderHardeningTest::descriptorsRunOut_data()
{
    QTest::addColumn<int>("spare");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    const QStringList deepest = {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/b/c/"),
        QStringLiteral("a/b/c/d/"), QStringLiteral("a/b/c/d/f"), QStringLiteral("a/b/c/f")};
    QTest::newRow("ENFILE once at depth 3: retried")
        << 0 << QByteArray("c") << int(ENFILE) << 1 << true << QStringList();
    QTest::newRow("EMFILE at depth 3 each time: the rest of its folder goes")
        << 0 << QByteArray("c") << int(EMFILE) << -1 << false << deepest;
    QTest::newRow("two spare descriptors: sub-folders stay")
        << 2 << QByteArray() << 0 << 0 << false
        << QStringList(deepest + QStringList {QStringLiteral("a/b/e"), QStringLiteral("a/f")});
}

void DeleteFolderHardeningTest::descriptorsRunOut()
{
    QFETCH(int, spare);
    QFETCH(QByteArray, failing);
    QFETCH(int, error);
    QFETCH(int, times);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);
    inJail([&] {
        QVERIFY(build(m_root,
            {QStringLiteral("a/b/c/d/"), QStringLiteral("a/b/c/d/f"), QStringLiteral("a/b/c/f"),
                QStringLiteral("a/b/e"), QStringLiteral("a/f"), QStringLiteral("z")},
            QString()));
        const QByteArray outside = QFile::encodeName(m_outside);
        const int code = ChildProcess::exitCode([&] {
            // 0: false; 1: true; 3: the fixture failed; 4: stdin no longer
            // leads to the host's folder; 5: an open was retried for ever.
            const int host = ::open(outside.constData(), O_RDONLY | O_DIRECTORY);
            struct stat before;
            if (host < 0 || ::dup2(host, 0) != 0 || ::close(host) != 0 || ::fstat(0, &before) != 0)
                return 3;
            rlimit limit;
            if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 3;
            const rlimit original = limit;
            if (spare > 0) {
                // The host's folder fills every free descriptor below the
                // highest one in use; the spare ones lie above it. A tool that
                // runs the test (valgrind) keeps its own above the limit.
                int highest = 0;
                for (const QString &fd : StdinClosed::openDescriptors()) {
                    if (rlim_t(fd.toInt()) < limit.rlim_cur)
                        highest = std::max(highest, fd.toInt());
                }
                int fd = 0;
                while (fd >= 0 && fd <= highest)
                    fd = ::fcntl(0, F_DUPFD, 0);
                if (fd < 0)
                    return 3;
                ::close(fd);
                limit.rlim_cur = rlim_t(fd + spare);
                if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                    return 3;
            }
            FailingCalls::failOpenAt(failing, error, times);
            const bool result = DeleteFolder(m_root);
            const int calls = FailingCalls::openAtCalls();
            FailingCalls::reset();
            ::setrlimit(RLIMIT_NOFILE, &original);
            struct stat after;
            if (::fstat(0, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
                return 4;
            return calls >= 1000 ? 5 : int(result);
        });
        QCOMPARE(code, int(removed));
        QCOMPARE(QFileInfo::exists(m_root), !removed);
        if (!removed)
            QCOMPARE(left(m_root), remaining);
    });
}

// Where statx is missing (an old kernel, a sandbox that filters it), fstat
// tells what a folder is.
void DeleteFolderHardeningTest::withoutStatx_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("a tree") << 3;
    QTest::newRow("deeper than the open levels") << 100;
}

void DeleteFolderHardeningTest::withoutStatx()
{
    QFETCH(int, depth);
    inJail([&] {
        QVERIFY(buildChain(m_root, depth));
        FailingCalls::failStatx(ENOSYS);
        const bool result = DeleteFolder(m_root);
        FailingCalls::reset();
        QVERIFY(result);
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

// Each allocation of a walk fails in turn: the exception reaches the
// caller, and every descriptor the walk held is closed.
void DeleteFolderHardeningTest::allocationFailureLeaksNoDescriptor()
{
    inJail([&] {
        QStringList before;
        const int failures = FailingAllocation::failEachInTurn(
            [&] {
                QVERIFY(!QFileInfo::exists(m_root) || QDir(m_root).removeRecursively());
                QVERIFY(build(m_root,
                    {QStringLiteral("a/b/c/"), QStringLiteral("a/b/c/f"), QStringLiteral("a/\u00e9"),
                        QStringLiteral("a/e/"), QStringLiteral("z")},
                    QString()));
                before = StdinClosed::openDescriptors();
            },
            [&] { DeleteFolder(m_root); }, [&] { QCOMPARE(StdinClosed::openDescriptors(), before); });
        QVERIFY(failures > 0);
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

QTEST_APPLESS_MAIN(DeleteFolderHardeningTest)

#include "deletefolderhardeningtest.moc"
