#include "deletefolder_p.h"
#include "failingallocation.h"
#include "failingcalls.h"
#include "mountnamespace.h"
#include "plainwalk.h"
#include "stdinclosed.h"
#include "unixsocket.h"
#include "unprivileged.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The library's unlinkat calls land here first, which lets a test record
// them and change the tree half way through a walk.
namespace
{
struct Unlink
{
    QByteArray name;
    bool folder;
};
std::vector<Unlink> *recordedUnlinks = nullptr;
QByteArray hookName;
std::function<void(int)> hook;
int hookCalls = 0;

using UnlinkAt = int (*)(int, const char *, int);
UnlinkAt realUnlinkAt()
{
    static const auto real = reinterpret_cast<UnlinkAt>(dlsym(RTLD_NEXT, "unlinkat"));
    return real;
}
} // namespace

extern "C" int unlinkat(int dirFd, const char *path, int flags)
{
    if (hook && hookName == path) {
        ++hookCalls;
        const auto run = std::move(hook);
        hook = nullptr;
        run(dirFd);
    }
    const int result = realUnlinkAt()(dirFd, path, flags);
    if (recordedUnlinks && result == 0)
        recordedUnlinks->push_back(Unlink {QByteArray(path), (flags & AT_REMOVEDIR) != 0});
    return result;
}

namespace
{

// Builds entries under @p root, each "kind:relative path", parents first:
// dir, file, fifo, socket, latin1 (a file whose name is not UTF-8), and
// link:name=target, where "@" in the target stands for @p outside.
bool makeTree(const QString &root, const QStringList &entries, const QString &outside)
{
    if (!QDir().mkpath(root))
        return false;
    for (const QString &entry : entries) {
        const QString kind = entry.section(QLatin1Char(':'), 0, 0);
        QString rest = entry.section(QLatin1Char(':'), 1);
        QString target;
        if (kind == QLatin1String("link")) {
            target = rest.section(QLatin1Char('='), 1).replace(QLatin1Char('@'), outside);
            rest = rest.section(QLatin1Char('='), 0, 0);
        }
        const QString path = root + QLatin1Char('/') + rest;
        const QByteArray native = kind == QLatin1String("latin1") ? QFile::encodeName(root) + '/' + rest.toLatin1()
                                                                  : QFile::encodeName(path);
        bool ok = false;
        if (kind == QLatin1String("dir")) {
            ok = QDir().mkpath(path);
        } else if (kind == QLatin1String("file") || kind == QLatin1String("latin1")) {
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ok = fd >= 0 && ::write(fd, "x", 1) == 1;
            if (fd >= 0)
                ::close(fd);
        } else if (kind == QLatin1String("fifo")) {
            ok = ::mkfifo(native.constData(), 0644) == 0;
        } else if (kind == QLatin1String("socket")) {
            ok = makeUnixSocket(native);
        } else if (kind == QLatin1String("link")) {
            ok = ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0;
        }
        if (!ok) {
            qWarning("cannot make %s", qPrintable(entry));
            return false;
        }
    }
    return true;
}

// Everything under @p root, as relative paths, links not followed.
QStringList treeOf(const QString &root)
{
    QStringList paths;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    paths.sort();
    return paths;
}

const QStringList outsideTree = {
    QStringLiteral("file:keep"),
    QStringLiteral("dir:sub"),
    QStringLiteral("file:sub/keep"),
    QStringLiteral("file:.hidden"),
};
const QStringList outsideContent
    = {QStringLiteral(".hidden"), QStringLiteral("keep"), QStringLiteral("sub"), QStringLiteral("sub/keep")};

bool chownTree(const QString &root, uid_t uid, gid_t gid)
{
    if (::lchown(QFile::encodeName(root).constData(), uid, gid) != 0)
        return false;
    for (const QString &path : treeOf(root)) {
        if (::lchown(QFile::encodeName(root + QLatin1Char('/') + path).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

// Descriptors open in this process.
int openDescriptors()
{
    int count = 0;
    if (DIR *dir = ::opendir("/proc/self/fd")) {
        while (const dirent *entry = ::readdir(dir))
            count += entry->d_name[0] != '.';
        ::closedir(dir);
    }
    return count;
}

// A chain of @p depth folders "d" under @p root, with a file "f" in each.
bool makeDeepTree(const QString &root, int depth)
{
    QStringList tree;
    QString path;
    for (int level = 0; level < depth; ++level) {
        tree.append(QStringLiteral("file:") + path + QStringLiteral("f"));
        path += QStringLiteral("d/");
        tree.append(QStringLiteral("dir:") + path.chopped(1));
    }
    return makeTree(root, tree, QString());
}

constexpr int NoNamespace = 77;

// Runs @p body in a child, inside a new mount namespace whose root is a
// private tmpfs mounted on @p scratch, so that a removal that goes wrong
// reaches nothing of the machine. Returns what @p body returns, NoNamespace
// when the system gives no such namespace, -1 when the child died.
int inPrivateRoot(const QString &scratch, const std::function<int()> &body)
{
    const QByteArray dir = QFile::encodeName(scratch);
    if (!QDir().mkpath(scratch))
        return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (!MountNamespace::enter()
            || ::mount("vellpublic-test", dir.constData(), "tmpfs", 0, "size=16m,mode=0755") != 0
            || ::chroot(dir.constData()) != 0 || ::chdir("/") != 0)
            ::_exit(NoNamespace);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace

class DeleteFolderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void removes_data();
    void removes();
    void agreesWithThePlainWalk_data();
    void agreesWithThePlainWalk();

    void notAFolder_data();
    void notAFolder();
    void reasons_data();
    void reasons();
    void emptyPathLeavesCurrentFolder();
    void relativePath();
    void parentsStay();

    void refused_data();
    void refused();
    void rootAndParentsAreRefused_data();
    void rootAndParentsAreRefused();
    void rootInsideIsNotEntered();
    void pathsThatTheEncodingChanges_data();
    void pathsThatTheEncodingChanges();
    void dotDotIsResolvedByTheSystem_data();
    void dotDotIsResolvedByTheSystem();
    void mountsInsideStay_data();
    void mountsInsideStay();
    void mountsInsideStayWithoutMountIds_data();
    void mountsInsideStayWithoutMountIds();

    void removalIsByNameDepthFirst();
    void nameOrderIsQDirs();
    void largeFolderInBatches_data();
    void largeFolderInBatches();
    void entriesWithoutRightsStay();

    void deeperThanPathMax();
    void folderMovedOutDuringDeepWalk();
    void climbMeetsAReusedInode_data();
    void climbMeetsAReusedInode();
    void entryAppearsDuringWalk();
    void entryDisappearsDuringWalk();
    void entryReplacedByAFifoGoesUnopened_data();
    void entryReplacedByAFifoGoesUnopened();
    void swappedSubFolderLeadsNowhere();
    void folderSwappedBeforeItsRemoval_data();
    void folderSwappedBeforeItsRemoval();
    void fewDescriptorsLeft();
    void allocationFailureLeaksNoDescriptor();

private:
    QString m_root;
    QString m_outside;
    QTemporaryDir m_dir;
    int m_case = 0;

private Q_SLOTS:
    void folderUnderTheRoot_data();
    void folderUnderTheRoot();
    void descriptorZeroIsLikeAnyOther_data();
    void descriptorZeroIsLikeAnyOther();
    void descriptorsRunOut_data();
    void descriptorsRunOut();
    void withoutStatx_data();
    void withoutStatx();
    void emptyFolderThatCannotBeListed();
    void orderOfNamesAlikeInUtf16_data();
    void orderOfNamesAlikeInUtf16();
};

void DeleteFolderTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Passable to the unprivileged user of entriesWithoutRightsStay().
    QVERIFY(QFile::setPermissions(
        m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
}

// Each case gets a folder to remove and, beside it, one that must survive.
void DeleteFolderTest::init()
{
    const QString base = m_dir.filePath(QString::number(++m_case));
    m_root = base + QStringLiteral("/root");
    m_outside = base + QStringLiteral("/outside");
    QVERIFY(makeTree(m_outside, outsideTree, QString()));
}

void DeleteFolderTest::cleanup()
{
    hook = nullptr;
    recordedUnlinks = nullptr;
    QCOMPARE(treeOf(m_outside), outsideContent);
}

void DeleteFolderTest::removes_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("empty folder") << QStringList() << true << QStringList();
    QTest::newRow("files, hidden ones among them")
        << QStringList {QStringLiteral("file:a"), QStringLiteral("file:.hidden"), QStringLiteral("file:z")} << true
        << QStringList();
    QTest::newRow("sub-folder with files, then a file") << QStringList {QStringLiteral("dir:a"),
        QStringLiteral("file:a/x"), QStringLiteral("file:a/.y"), QStringLiteral("file:b")}
                                                        << true << QStringList();
    QTest::newRow("nested folders") << QStringList {QStringLiteral("dir:a/b/c"), QStringLiteral("file:a/b/c/f"),
        QStringLiteral("dir:a/e"), QStringLiteral("dir:.h/i")}
                                    << true << QStringList();
    QTest::newRow("name that is not UTF-8")
        << QStringList {QStringLiteral("latin1:caf\u00e9")} << true << QStringList();
    QTest::newRow("link to an outside folder")
        << QStringList {QStringLiteral("link:a=@"), QStringLiteral("dir:d"), QStringLiteral("link:d/sub=@/sub")} << true
        << QStringList();
    QTest::newRow("link to an outside file") << QStringList {QStringLiteral("link:a=@/keep")} << true << QStringList();
    QTest::newRow("dangling link") << QStringList {QStringLiteral("link:a=nothing"), QStringLiteral("file:b")} << true
                                   << QStringList();
    QTest::newRow("link to its own folder") << QStringList {QStringLiteral("dir:d"), QStringLiteral("link:d/up=.."),
        QStringLiteral("file:d/f")} << true << QStringList();
    QTest::newRow("link to /dev/zero") << QStringList {QStringLiteral("link:z=/dev/zero")} << true << QStringList();
    // Neither files nor folders: not listed, so they stay.
    QTest::newRow("FIFO") << QStringList {QStringLiteral("file:a"), QStringLiteral("fifo:p"), QStringLiteral("file:z")}
                          << false << QStringList {QStringLiteral("p")};
    QTest::newRow("socket") << QStringList {QStringLiteral("socket:s"), QStringLiteral("file:t")} << false
                            << QStringList {QStringLiteral("s")};
    QTest::newRow("FIFO in a sub-folder") << QStringList {QStringLiteral("dir:d"), QStringLiteral("fifo:d/p"),
        QStringLiteral("file:d/q"), QStringLiteral("dir:e"), QStringLiteral("file:e/f")}
                                          << false << QStringList {QStringLiteral("d"), QStringLiteral("d/p")};
}

void DeleteFolderTest::removes()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);

    QVERIFY(makeTree(m_root, tree, m_outside));
    QCOMPARE(DeleteFolder(m_root), removed);
    QCOMPARE(QFileInfo::exists(m_root), !removed);
    if (!removed)
        QCOMPARE(treeOf(m_root), remaining);
}

// The library beside the plain walk, each on its own copy of a tree: the
// same result and the same tree left, except where a row names the mend
// that makes them differ.
void DeleteFolderTest::agreesWithThePlainWalk_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("differs");

    const QStringList project = {QStringLiteral("dir:named/src/model"), QStringLiteral("file:named/src/model/a.vas5"),
        QStringLiteral("file:named/src/model/\u5de5\u7a0b.json"), QStringLiteral("dir:named/.cache/x"),
        QStringLiteral("file:named/.cache/x/1"), QStringLiteral("file:named/.settings"),
        QStringLiteral("file:named/README"), QStringLiteral("dir:named/empty"), QStringLiteral("dir:other"),
        QStringLiteral("file:other/f")};
    QTest::newRow("project tree") << project << QStringLiteral("named") << false;
    QTest::newRow("project tree, absolute path") << project << QStringLiteral("@/named") << false;
    QTest::newRow("sub-folder of the tree") << project << QStringLiteral("named/src") << false;
    QTest::newRow("FIFO inside") << QStringList(project + QStringList {QStringLiteral("fifo:named/src/pipe")})
                                 << QStringLiteral("named") << false;
    QTest::newRow("link to a file outside")
        << QStringList(project + QStringList {QStringLiteral("link:named/l=../other/f")}) << QStringLiteral("named")
        << false;
    QTest::newRow(".. after a folder") << project << QStringLiteral("other/../named") << false;
    QTest::newRow("trailing slash") << project << QStringLiteral("named/") << false;
    QTest::newRow("missing") << project << QStringLiteral("nothing") << false;
    QTest::newRow("a file") << project << QStringLiteral("named/README") << false;
    // QDir asks the system about the path as given, and Qt refuses a NUL.
    QTest::newRow(".. after a missing folder") << project << QStringLiteral("typo/../named") << false;
    QTest::newRow("NUL") << project << QStringLiteral("named") + QChar(0) + QStringLiteral("/src") << false;
    // The mends.
    QTest::newRow("last component .: refused") << project << QStringLiteral("named/.") << true;
    QTest::newRow("dangling link inside: removed as a link")
        << QStringList(project + QStringList {QStringLiteral("link:named/l=missing")}) << QStringLiteral("named")
        << true;
}

void DeleteFolderTest::agreesWithThePlainWalk()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, path);
    QFETCH(bool, differs);
    const QString plainBase = m_root + QStringLiteral("/plain");
    const QString libraryBase = m_root + QStringLiteral("/library");
    QVERIFY(makeTree(plainBase, tree, QString()));
    QVERIFY(makeTree(libraryBase, tree, QString()));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(plainBase));
    const bool plain = plainDeleteFolder(QString(path).replace(QLatin1Char('@'), plainBase));
    QVERIFY(QDir::setCurrent(libraryBase));
    const bool library = DeleteFolder(QString(path).replace(QLatin1Char('@'), libraryBase));
    QVERIFY(QDir::setCurrent(previous));

    const bool same = plain == library && treeOf(plainBase) == treeOf(libraryBase);
    QVERIFY2(same != differs,
        qPrintable(QStringLiteral("plain %1 [%2], library %3 [%4]")
                       .arg(plain)
                       .arg(treeOf(plainBase).join(QLatin1Char(' ')))
                       .arg(library)
                       .arg(treeOf(libraryBase).join(QLatin1Char(' ')))));
}

void DeleteFolderTest::notAFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing path") << QStringLiteral("missing");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("link to a folder") << QStringLiteral("link");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
}

// False, and nothing changes. A named path that is a link is not followed,
// not even to empty its target.
void DeleteFolderTest::notAFolder()
{
    QFETCH(QString, kind);
    const QString base = QFileInfo(m_root).path();
    const QString path = base + QStringLiteral("/named");
    if (kind == QLatin1String("file"))
        QVERIFY(makeTree(base, {QStringLiteral("file:named")}, QString()));
    else if (kind == QLatin1String("link"))
        QVERIFY(makeTree(base, {QStringLiteral("link:named=@")}, m_outside));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(makeTree(base, {QStringLiteral("fifo:named")}, QString()));
    const QStringList before = treeOf(base);

    QVERIFY(!DeleteFolder(path));
    QVERIFY(!DeleteFolder(path + QLatin1Char('/')));
    QCOMPARE(treeOf(base), before);
}

// Each false comes with its reason, from the same walk, whole.
void DeleteFolderTest::reasons_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("setup"); // what happens while the walk runs
    QTest::addColumn<QString>("reason");

    const QString stays = QStringLiteral(": not a file nor a folder, so it stays");
    const QString missing = qt_error_string(ENOENT);
    const QString root = QStringLiteral("the path leads to the root, which is never removed");
    QTest::newRow("missing") << QStringList() << QStringLiteral("@/nothing") << QString()
                             << QStringLiteral("not found: ") + missing;
    QTest::newRow("parent missing") << QStringList() << QStringLiteral("@/typo/x") << QString()
                                    << QStringLiteral("not found: /t/typo: ") + missing;
    QTest::newRow("a file") << QStringList {QStringLiteral("file:f")} << QStringLiteral("@/f") << QString()
                            << QStringLiteral("not a folder");
    QTest::newRow("a link") << QStringList {QStringLiteral("link:l=@")} << QStringLiteral("@/l") << QString()
                            << QStringLiteral("the path is a symbolic link; links are never followed");
    QTest::newRow("/") << QStringList() << QStringLiteral("/") << QString() << root;
    QTest::newRow("//") << QStringList() << QStringLiteral("//") << QString() << root;
    QTest::newRow("a bind mount of / inside")
        << QStringList {QStringLiteral("file:a"), QStringLiteral("dir:m")} << QStringLiteral("@")
        << QStringLiteral("bind") << QStringLiteral("the root lies inside the folder, at m, and is never emptied");
    QTest::newRow("a FIFO inside, by its path")
        << QStringList {QStringLiteral("dir:d"), QStringLiteral("fifo:d/p"), QStringLiteral("file:d/q")}
        << QStringLiteral("@") << QString() << QStringLiteral("entries could not be removed: d/p") + stays;
    QTest::newRow("the first three, then how many more")
        << QStringList {QStringLiteral("fifo:a"), QStringLiteral("fifo:b"), QStringLiteral("fifo:c"),
               QStringLiteral("socket:d"), QStringLiteral("fifo:e")}
        << QStringLiteral("@") << QString()
        << QStringLiteral("entries could not be removed: a%1, b%1, c%1 and 2 more").arg(stays);
    QTest::newRow("replaced meanwhile") << QStringList {QStringLiteral("file:f"), QStringLiteral("file:g")}
                                        << QStringLiteral("@") << QStringLiteral("replace")
                                        << QStringLiteral("the folder was replaced while it was being emptied");
    QTest::newRow("an entry made after the listing")
        << QStringList {QStringLiteral("file:f"), QStringLiteral("file:g")} << QStringLiteral("@")
        << QStringLiteral("made")
        << QStringLiteral("entries could not be removed: new: made after its folder was listed");
    QTest::newRow("an entry made in a sub-folder after its listing")
        << QStringList {QStringLiteral("dir:d"), QStringLiteral("file:d/f"), QStringLiteral("file:z")}
        << QStringLiteral("@") << QStringLiteral("made")
        << QStringLiteral("entries could not be removed: d/new: made after its folder was listed");
    QTest::newRow("moved away and replaced just before its removal")
        << QStringList {QStringLiteral("file:f")} << QStringLiteral("@") << QStringLiteral("liveson")
        << QStringLiteral("the folder was replaced just before its removal: what was put in its place went instead, "
                          "and the folder that was emptied lives on elsewhere");
}

void DeleteFolderTest::reasons()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, path);
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    // In the jail: the rows hold links to a folder outside the tree, and the
    // root. 0: the reason; 1: another reason (printed); 2: true; 3: the
    // fixture failed; 4: the emptied folder did not live on.
    const QString root = QStringLiteral("/t");
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(root, tree, QStringLiteral("/outside")))
            return 3;
        if (setup == QLatin1String("bind") && ::mount("/", "/t/m", nullptr, MS_BIND, nullptr) != 0)
            return 3;
        if (setup == QLatin1String("replace")) {
            hookName = "g";
            hook = [root](int) {
                QDir().rename(root, root + QStringLiteral(".old"));
                QDir().mkpath(root);
            };
        } else if (setup == QLatin1String("made")) {
            hookName = "f";
            hook = [](int dirFd) { ::close(::openat(dirFd, "new", O_WRONLY | O_CREAT, 0644)); };
        } else if (setup == QLatin1String("liveson")) {
            hookName = "t";
            hook = [root](int) {
                QDir().rename(root, root + QStringLiteral(".old"));
                QDir().mkpath(root);
            };
        }
        QString why;
        const bool removed = VellPublicPrivate::deleteFolder(QString(path).replace(QLatin1Char('@'), root), &why);
        if (removed)
            return 2;
        if (setup == QLatin1String("liveson") && !QDir(root + QStringLiteral(".old")).exists())
            return 4;
        if (why == reason)
            return 0;
        qWarning("the reason given: %s", qPrintable(why));
        return 1;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the reasons are checked only inside one");
    QCOMPARE(outcome, 0);
}

void DeleteFolderTest::emptyPathLeavesCurrentFolder()
{
    QVERIFY(makeTree(m_root, {QStringLiteral("file:a"), QStringLiteral("dir:d")}, QString()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
    const bool result = DeleteFolder(QString());
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(!result);
    QCOMPARE(treeOf(m_root), (QStringList {QStringLiteral("a"), QStringLiteral("d")}));
}

void DeleteFolderTest::relativePath()
{
    QVERIFY(makeTree(m_root, {QStringLiteral("dir:rel/d"), QStringLiteral("file:rel/d/f")}, QString()));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root));
    const bool result = DeleteFolder(QStringLiteral("rel/./d/../d"));
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(result);
    QCOMPARE(treeOf(m_root), QStringList {QStringLiteral("rel")});
}

// Only the named folder goes, even when that leaves its parent empty.
void DeleteFolderTest::parentsStay()
{
    QVERIFY(makeTree(m_root, {QStringLiteral("dir:a/b/c"), QStringLiteral("dir:a/b/z")}, QString()));
    QVERIFY(DeleteFolder(m_root + QStringLiteral("/a/b")));
    QCOMPARE(treeOf(m_root), QStringList {QStringLiteral("a")});
}

// Paths that name another folder than they seem to, outside the root
// cases below: false, and nothing changes.
void DeleteFolderTest::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");

    const QString x = QStringLiteral("@/x");
    QTest::newRow("NUL before a sub-folder") << x + QChar(0) + QStringLiteral("/sub") << QString();
    QTest::newRow("NUL at the end") << x + QChar(0) << QString();
    QTest::newRow("last component .") << x + QStringLiteral("/.") << QString();
    QTest::newRow("last component . with a slash") << x + QStringLiteral("/./") << QString();
    QTest::newRow(". as the working folder") << QStringLiteral(".") << x;
    QTest::newRow("last component ..") << x + QStringLiteral("/sub/..") << QString();
    QTest::newRow("last component .. with slashes") << x + QStringLiteral("/sub/..//") << QString();
    QTest::newRow(".. of the working folder") << QStringLiteral("..") << x + QStringLiteral("/sub");
}

void DeleteFolderTest::refused()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    QVERIFY(makeTree(
        m_root, {QStringLiteral("dir:x/sub"), QStringLiteral("file:x/sub/f"), QStringLiteral("file:x/g")}, QString()));
    path.replace(QLatin1Char('@'), m_root);
    current.replace(QLatin1Char('@'), m_root);
    const QStringList before = treeOf(m_root);

    const QString previous = QDir::currentPath();
    QVERIFY(current.isEmpty() || QDir::setCurrent(current));
    const bool result = DeleteFolder(path);
    QVERIFY(QDir::setCurrent(previous));
    QVERIFY(!result);
    QCOMPARE(treeOf(m_root), before);
}

// Every spelling of the root, and of a root's parent, is refused, by what it
// leads to: a regression here empties the whole file system, so the cases
// run in a private root of their own.
void DeleteFolderTest::rootAndParentsAreRefused_data()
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

void DeleteFolderTest::rootAndParentsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: removed something; 2: true; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(QStringLiteral("/"),
                {QStringLiteral("file:keep"), QStringLiteral("dir:tmp/x/sub"), QStringLiteral("file:tmp/x/sub/f"),
                    QStringLiteral("dir:mnt/root"), QStringLiteral("link:tmp/toroot=/")},
                QString())
            || ::mount("/", "/mnt/root", nullptr, MS_BIND, nullptr) != 0)
            return 3;
        const QStringList before = treeOf(QStringLiteral("/"));
        if (!QDir::setCurrent(current))
            return 3;
        const bool result = DeleteFolder(path);
        QDir::setCurrent(QStringLiteral("/"));
        if (treeOf(QStringLiteral("/")) != before)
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
void DeleteFolderTest::rootInsideIsNotEntered()
{
    // 1: the root lost something; 2: true; 3: the fixture failed; 4: the
    // rest stayed; 5: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(
                QStringLiteral("/"), {QStringLiteral("file:beside"), QStringLiteral("dir:inner/mnt/up")}, QString())
            || !makeTree(QStringLiteral("/inner"), outsideTree, QString())
            || ::mount("/", "/inner/mnt/up", nullptr, MS_BIND, nullptr) != 0 || ::chroot("/inner") != 0
            || ::chdir("/") != 0)
            return 3;
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(QStringLiteral("/mnt/up"), &why);
        for (const QString &path : outsideContent) {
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

// The path goes to the system as the file-name encoding makes it: Qt 5
// drops a lone high surrogate at the end and makes a lone low one "?", so
// such a path would name another folder (its parent, say). Refused, and
// every entry of the victims stays.
void DeleteFolderTest::pathsThatTheEncodingChanges_data()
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

void DeleteFolderTest::pathsThatTheEncodingChanges()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: a victim lost something; 2: true; 3: the fixture failed; 4: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(QStringLiteral("/w/p"),
                QStringList(outsideTree) << QStringLiteral("dir:x") << QStringLiteral("file:x/f"), QString())
            || !makeTree(QStringLiteral("/w/?"), outsideTree, QString()) || !QDir::setCurrent(current))
            return 3;
        const QStringList before = treeOf(QStringLiteral("/"));
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(path, &why);
        QDir::setCurrent(QStringLiteral("/"));
        if (treeOf(QStringLiteral("/")) != before)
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

// The path goes to the system as given: ".." is resolved by it, after the
// component before it, not on paper.
void DeleteFolderTest::dotDotIsResolvedByTheSystem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    const QStringList all = {QStringLiteral("elsewhere"), QStringLiteral("elsewhere/inner"),
        QStringLiteral("elsewhere/victim"), QStringLiteral("elsewhere/victim/f"), QStringLiteral("work"),
        QStringLiteral("work/afile"), QStringLiteral("work/important"), QStringLiteral("work/important/f"),
        QStringLiteral("work/link"), QStringLiteral("work/victim"), QStringLiteral("work/victim/f")};
    QStringList withoutVictim = all;
    withoutVictim.removeAll(QStringLiteral("elsewhere/victim"));
    withoutVictim.removeAll(QStringLiteral("elsewhere/victim/f"));

    QTest::newRow("missing folder, then ..") << QStringLiteral("typo/../important") << false << all;
    QTest::newRow("file, then ..") << QStringLiteral("afile/../important") << false << all;
    QTest::newRow("link, then ..") << QStringLiteral("link/../victim") << true << withoutVictim;
    QTest::newRow("folder, then ..") << QStringLiteral("important/../victim/../important") << true
                                     << QStringList(all.mid(0, 6) + all.mid(8));
}

void DeleteFolderTest::dotDotIsResolvedByTheSystem()
{
    QFETCH(QString, path);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);
    QVERIFY(makeTree(m_root,
        {QStringLiteral("dir:elsewhere/inner"), QStringLiteral("dir:elsewhere/victim"),
            QStringLiteral("file:elsewhere/victim/f"), QStringLiteral("dir:work/important"),
            QStringLiteral("file:work/important/f"), QStringLiteral("file:work/afile"),
            QStringLiteral("dir:work/victim"), QStringLiteral("file:work/victim/f"),
            QStringLiteral("link:work/link=../elsewhere/inner")},
        QString()));

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_root + QStringLiteral("/work")));
    const bool result = DeleteFolder(path);
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(result, removed);
    QCOMPARE(treeOf(m_root), remaining);
}

// A folder of another mount inside the tree is not entered: it stays with
// all it holds, and so does its parent. A bind mount from the same file
// system has the same device; only its mount id tells.
void DeleteFolderTest::mountsInsideStay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("bind mount from the same file system") << QStringLiteral("bind");
    QTest::newRow("another file system") << QStringLiteral("tmpfs");
}

void DeleteFolderTest::mountsInsideStay()
{
    QFETCH(QString, kind);
    // 1: the mount lost something; 2: true; 3: the fixture failed; 4: the
    // rest was not removed; 5: no mount ids here.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(QStringLiteral("/outside"), outsideTree, QString())
            || !makeTree(QStringLiteral("/named"),
                {QStringLiteral("file:a"), QStringLiteral("dir:d/m"), QStringLiteral("file:d/n"),
                    QStringLiteral("file:z")},
                QString()))
            return 3;
        if (kind == QLatin1String("bind")) {
            struct statx stx;
            if (::statx(AT_FDCWD, "/", 0, STATX_MNT_ID, &stx) != 0 || !(stx.stx_mask & STATX_MNT_ID))
                return 5;
            if (::mount("/outside", "/named/d/m", nullptr, MS_BIND, nullptr) != 0)
                return 3;
        } else if (::mount("inner", "/named/d/m", "tmpfs", 0, "size=1m") != 0
            || !makeTree(QStringLiteral("/named/d/m"), outsideTree, QString())) {
            return 3;
        }
        const QStringList mounted = treeOf(QStringLiteral("/named/d/m"));
        const bool result = DeleteFolder(QStringLiteral("/named"));
        if (treeOf(QStringLiteral("/named/d/m")) != mounted || treeOf(QStringLiteral("/outside")) != outsideContent)
            return 1;
        if (result)
            return 2;
        QStringList expected = {QStringLiteral("d"), QStringLiteral("d/m")};
        for (const QString &path : mounted)
            expected.append(QStringLiteral("d/m/") + path);
        return treeOf(QStringLiteral("/named")) == expected ? 0 : 4;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the mount cases run only inside one");
    if (outcome == 5)
        QSKIP("statx gives no mount id here");
    QCOMPARE(outcome, 0);
}

// Older systems give no mount id by statx: the file handle's mount id
// tells a bind mount, and where there is none either, openat2 refuses to
// cross into another mount.
void DeleteFolderTest::mountsInsideStayWithoutMountIds_data()
{
    QTest::addColumn<bool>("noStatx");
    QTest::addColumn<bool>("noFileHandles");
    QTest::addColumn<bool>("noOpenat2");
    QTest::newRow("statx without mount ids: the file handle's") << false << false << true;
    QTest::newRow("no statx: the file handle's") << true << false << true;
    QTest::newRow("no mount id at all: openat2") << false << true << false;
}

void DeleteFolderTest::mountsInsideStayWithoutMountIds()
{
    QFETCH(bool, noStatx);
    QFETCH(bool, noFileHandles);
    QFETCH(bool, noOpenat2);
    // 1: the mount lost something; 2: true; 3: the fixture failed; 4: the
    // rest was not removed; 5: no openat2 here; 6: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(QStringLiteral("/outside"), outsideTree, QString())
            || !makeTree(QStringLiteral("/named"),
                {QStringLiteral("file:a"), QStringLiteral("dir:d/m"), QStringLiteral("file:d/n"),
                    QStringLiteral("file:z")},
                QString())
            || ::mount("/outside", "/named/d/m", nullptr, MS_BIND, nullptr) != 0)
            return 3;
#ifdef SYS_openat2
        if (!noOpenat2 && ::syscall(SYS_openat2, long(-1), "", nullptr, std::size_t(0)) != 0 && errno == ENOSYS)
            return 5;
#else
        if (!noOpenat2)
            return 5;
#endif
        FailingCalls::failStatx(noStatx ? ENOSYS : 0);
        FailingCalls::dropFromStatx(STATX_MNT_ID);
        FailingCalls::failFileHandles(noFileHandles ? EOPNOTSUPP : 0);
        VellPublicPrivate::noOpenat2 = noOpenat2;
        QString why;
        const bool result = VellPublicPrivate::deleteFolder(QStringLiteral("/named"), &why);
        FailingCalls::reset();
        VellPublicPrivate::noOpenat2 = false;
        if (treeOf(QStringLiteral("/outside")) != outsideContent)
            return 1;
        if (result)
            return 2;
        if (treeOf(QStringLiteral("/named"))
            != QStringList(QStringList {QStringLiteral("d"), QStringLiteral("d/m")}
                + QStringList {QStringLiteral("d/m/.hidden"), QStringLiteral("d/m/keep"), QStringLiteral("d/m/sub"),
                    QStringLiteral("d/m/sub/keep")}))
            return 4;
        return why == QStringLiteral("a mount point inside the folder stays: d/m") ? 0 : 6;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the mount cases run only inside one");
    if (outcome == 5)
        QSKIP("no openat2 here");
    QCOMPARE(outcome, 0);
}

// QDir::Name order (case-sensitive, upper case first), each sub-folder
// emptied and removed before the next entry.
void DeleteFolderTest::removalIsByNameDepthFirst()
{
    QVERIFY(makeTree(m_root,
        {QStringLiteral("file:c"), QStringLiteral("dir:b"), QStringLiteral("file:b/z"), QStringLiteral("dir:a"),
            QStringLiteral("file:a/y"), QStringLiteral("file:a/x"), QStringLiteral("file:B"),
            QStringLiteral("link:_l=@")},
        m_outside));
    std::vector<Unlink> unlinks;
    recordedUnlinks = &unlinks;
    QVERIFY(DeleteFolder(m_root));
    recordedUnlinks = nullptr;

    QStringList order;
    for (const Unlink &unlink : unlinks)
        order.append(QString::fromLatin1(unlink.name) + (unlink.folder ? QStringLiteral("/") : QString()));
    QCOMPARE(order,
        (QStringList {QStringLiteral("B"), QStringLiteral("_l"), QStringLiteral("x"), QStringLiteral("y"),
            QStringLiteral("a/"), QStringLiteral("z"), QStringLiteral("b/"), QStringLiteral("c"),
            QStringLiteral("root/")}));
}

// The order of QDir::entryInfoList with QDir::Name, beside the library's, on
// names where UTF-16 and the bytes disagree: above U+FFFF and the private
// use area. Names that are not UTF-8 do not survive QDir's own listing,
// which drops them; the library removes them too.
void DeleteFolderTest::nameOrderIsQDirs()
{
    QVERIFY(makeTree(m_root,
        {QStringLiteral("file:b"), QStringLiteral("file:B"), QStringLiteral("file:a"), QStringLiteral("file:ab"),
            QStringLiteral("file:\u00e9"), QStringLiteral("file:\ue000"), QStringLiteral("file:\U0001F600"),
            QStringLiteral("file:\ufffd"), QStringLiteral("file:\u4e2d\u6587"), QStringLiteral("file:a\u4e2d"),
            QStringLiteral("file:~"), QStringLiteral("file:.h")},
        QString()));
    for (const char *name : {"/\xff", "/a\xff", "/\xc3", "/\xe4\xb8", "/\xed\xa0\x80"})
        QVERIFY(makeTree(m_root, {QStringLiteral("latin1:") + QString::fromLatin1(name + 1)}, QString()));
    QStringList expected;
    for (const QFileInfo &info :
        QDir(m_root).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name))
        expected.append(info.fileName());
    QCOMPARE(expected.size(), 12);

    std::vector<Unlink> unlinks;
    recordedUnlinks = &unlinks;
    QVERIFY(DeleteFolder(m_root));
    recordedUnlinks = nullptr;
    QStringList order;
    int notUtf8 = 0;
    for (const Unlink &unlink : unlinks) {
        const QString name = QFile::decodeName(unlink.name);
        if (unlink.folder)
            continue;
        if (QFile::encodeName(name) == unlink.name)
            order.append(name);
        else
            ++notUtf8;
    }
    QCOMPARE(order, expected);
    QCOMPARE(notUtf8, 5);
}

// A folder whose listing exceeds the budget goes in batches, each read
// anew: the same removals in the same order, and the same result, as in one
// listing; an entry made meanwhile stays unseen in both.
void DeleteFolderTest::largeFolderInBatches_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QByteArray>("made"); // made after the first removal; empty: none

    QStringList tree;
    const QString shapes[]
        = {QStringLiteral("f%1"), QStringLiteral("B%1"), QStringLiteral("\u00e9%1"), QStringLiteral("\U0001F600%1"),
            QStringLiteral("\ue000%1"), QStringLiteral("\u4e2d%1"), QStringLiteral("\u00ff%1"),
            QStringLiteral("\u4e8c%1"), QStringLiteral("%1\ufffd"), QStringLiteral("%1").repeated(40)};
    for (int i = 0; i < 60; ++i) {
        for (const QString &shape : shapes)
            tree.append(QStringLiteral("file:") + shape.arg(i));
        tree.append(QStringLiteral("latin1:\u00ff%1").arg(i));
    }
    tree.append({QStringLiteral("dir:d1"), QStringLiteral("file:d1/x"), QStringLiteral("fifo:p7")});
    QTest::newRow("names of every shape") << tree << QByteArray();
    QTest::newRow("an entry made meanwhile") << tree << QByteArray("f99");
}

void DeleteFolderTest::largeFolderInBatches()
{
    QFETCH(QStringList, tree);
    QFETCH(QByteArray, made);
    const std::size_t budget = VellPublicPrivate::listingBudget;
    QStringList orders[2];
    bool results[2];
    for (int run = 0; run < 2; ++run) {
        const QString folder = m_root + QString::number(run);
        QVERIFY(makeTree(folder, tree, QString()));
        // Names that share an inode: each is handed out once.
        for (const char *name : {"/hard1", "/\xe4\xb8\xadhard2", "/zhard3"})
            QCOMPARE(::link(QFile::encodeName(folder + QStringLiteral("/f1")).constData(),
                         QByteArray(QFile::encodeName(folder) + name).constData()),
                0);
        if (!made.isEmpty()) {
            hookName = "B0";
            hook = [made](int dirFd) { ::close(::openat(dirFd, made.constData(), O_WRONLY | O_CREAT, 0644)); };
        }
        // Some 4,000 bytes of names: batches of a few dozen entries.
        VellPublicPrivate::listingBudget = run == 0 ? budget : 2048;
        const QStringList qdirOrder
            = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        std::vector<Unlink> unlinks;
        recordedUnlinks = &unlinks;
        results[run] = DeleteFolder(folder);
        recordedUnlinks = nullptr;
        VellPublicPrivate::listingBudget = budget;
        // QDir drops the names that are not UTF-8.
        QStringList files;
        for (const Unlink &unlink : unlinks) {
            if (!unlink.folder && unlink.name != "x"
                && QFile::encodeName(QFile::decodeName(unlink.name)) == unlink.name)
                files.append(QFile::decodeName(unlink.name));
        }
        QCOMPARE(files, qdirOrder);
        for (const Unlink &unlink : unlinks)
            orders[run].append(QString::fromLatin1(unlink.name.toHex()));
        const QStringList left = made.isEmpty() ? QStringList {QStringLiteral("p7")}
                                                : QStringList {QString::fromLatin1(made), QStringLiteral("p7")};
        QCOMPARE(treeOf(folder), left);
    }
    QVERIFY(!results[0]);
    QCOMPARE(results[1], results[0]);
    QCOMPARE(orders[0].size(), tree.size() + 2);
    QCOMPARE(orders[1], orders[0]);
}

// Entries that the caller cannot both read and write are not listed, so
// they stay. To root every file is readable and writable: this runs as
// another user, who owns the tree.
void DeleteFolderTest::entriesWithoutRightsStay()
{
    QVERIFY(makeTree(m_root,
        {QStringLiteral("file:a"), QStringLiteral("file:readonly"), QStringLiteral("file:writeonly"),
            QStringLiteral("dir:locked"), QStringLiteral("file:locked/f"), QStringLiteral("dir:open"),
            QStringLiteral("file:open/g"), QStringLiteral("file:z")},
        QString()));
    QVERIFY(chownTree(QFileInfo(m_root).path(), Unprivileged::uid(), Unprivileged::gid()));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/readonly"), QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/writeonly"), QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));

    const QString root = m_root;
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), 0);
    QCOMPARE(treeOf(m_root),
        (QStringList {QStringLiteral("locked"), QStringLiteral("locked/f"), QStringLiteral("readonly"),
            QStringLiteral("writeonly")}));

    // The same tree goes once the rights are there.
    QVERIFY(QFile::setPermissions(
        m_root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/readonly"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/writeonly"), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), 1);
    QVERIFY(!QFileInfo::exists(m_root));
}

// 2,100 levels: a path of more than PATH_MAX, and more folders than the walk
// keeps open at once. Built and checked by descriptor, as no path reaches
// the bottom.
void DeleteFolderTest::deeperThanPathMax()
{
    QVERIFY(makeTree(m_root, {QStringLiteral("file:first"), QStringLiteral("file:z")}, QString()));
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
}

// Deep folders are closed on the way down and found again through "..". One
// that was moved out meanwhile has another parent: the walk stops there
// instead of going on in the folder it was moved to.
void DeleteFolderTest::folderMovedOutDuringDeepWalk()
{
    QVERIFY(makeDeepTree(m_root, 100));
    const QString elsewhere = QFileInfo(m_root).path() + QStringLiteral("/elsewhere");
    QVERIFY(makeTree(elsewhere, {QStringLiteral("file:f")}, QString()));

    const QString moved = m_root + QStringLiteral("/d").repeated(11);
    hookName = "f";
    hook = [moved, elsewhere](int) { QFile::rename(moved, elsewhere + QStringLiteral("/moved")); };
    hookCalls = 0;
    QVERIFY(!DeleteFolder(m_root));
    QCOMPARE(hookCalls, 1);
    QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/moved")));
    QVERIFY(QFileInfo::exists(elsewhere + QStringLiteral("/f")));
    QVERIFY(QFileInfo::exists(m_root + QStringLiteral("/d").repeated(10)));
}

// Deep below P, whose descriptor the walk closed, the branch is moved out,
// P removed, a new folder made where P was, with a victim's files under the
// names of P's later entries, and the branch moved into it; the new folder
// gets P's inode number (made so here, as a file system that reuses inode
// numbers would). Climbing back, the walk must not take it for P.
void DeleteFolderTest::climbMeetsAReusedInode_data()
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

void DeleteFolderTest::climbMeetsAReusedInode()
{
    QFETCH(bool, birth);
    QFETCH(bool, fileHandles);
    QFETCH(QString, reason);
    // 1: a victim's file went; 2: true; 3: the fixture failed; 5: another reason.
    const int outcome = inPrivateRoot(m_root, [&] {
        QStringList later;
        for (int i = 0; i < 20; ++i)
            later.append(QStringLiteral("file:P/v%1").arg(i, 2, 10, QLatin1Char('0')));
        struct stat old;
        if (!makeDeepTree(QStringLiteral("/tree/P/B"), 80) || !makeTree(QStringLiteral("/tree"), later, QString())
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
                victim.append(QStringLiteral("file:v%1").arg(i, 2, 10, QLatin1Char('0')));
            struct stat now;
            moved = moved && makeTree(QStringLiteral("/tree/P"), victim, QString())
                && ::rename("/away", "/tree/P/B") == 0 && ::stat("/tree/P", &now) == 0;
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

void DeleteFolderTest::entryAppearsDuringWalk()
{
    QVERIFY(makeTree(m_root, {QStringLiteral("file:a"), QStringLiteral("file:b"), QStringLiteral("dir:c")}, QString()));
    hookName = "a";
    hook = [](int dirFd) {
        const int fd = ::openat(dirFd, "new", O_WRONLY | O_CREAT, 0644);
        if (fd >= 0)
            ::close(fd);
    };
    hookCalls = 0;
    QVERIFY(!DeleteFolder(m_root));
    QCOMPARE(hookCalls, 1);
    QCOMPARE(treeOf(m_root), QStringList {QStringLiteral("new")});
}

void DeleteFolderTest::entryDisappearsDuringWalk()
{
    QVERIFY(makeTree(m_root,
        {QStringLiteral("file:a"), QStringLiteral("file:b"), QStringLiteral("dir:c"), QStringLiteral("file:d")},
        QString()));
    hookName = "a";
    hook = [](int dirFd) {
        realUnlinkAt()(dirFd, "b", 0);
        realUnlinkAt()(dirFd, "c", AT_REMOVEDIR);
    };
    hookCalls = 0;
    QVERIFY(DeleteFolder(m_root));
    QCOMPARE(hookCalls, 1);
    QVERIFY(!QFileInfo::exists(m_root));
}

// An entry listed as a file or a link that is replaced by a FIFO before its
// turn is unlinked in its place, never opened: opening a FIFO would block.
// FIFOs listed as such stay (removes()).
void DeleteFolderTest::entryReplacedByAFifoGoesUnopened_data()
{
    QTest::addColumn<QString>("listed");
    QTest::newRow("a link") << QStringLiteral("link:l=@");
    QTest::newRow("a file") << QStringLiteral("file:l");
}

void DeleteFolderTest::entryReplacedByAFifoGoesUnopened()
{
    QFETCH(QString, listed);
    // In the jail, as the link leads outside the tree. 0: removed, the hook
    // ran once; 1: not; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        const QString root = QStringLiteral("/t");
        if (!makeTree(root, {QStringLiteral("file:a"), listed}, QStringLiteral("/outside")))
            return 3;
        hookName = "a";
        hook = [](int dirFd) {
            realUnlinkAt()(dirFd, "l", 0);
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
void DeleteFolderTest::swappedSubFolderLeadsNowhere()
{
    const QByteArray sub = QFile::encodeName(m_root + QStringLiteral("/sub"));
    const QByteArray alt = QFile::encodeName(m_root + QStringLiteral("/alt"));
    const QByteArray outside = QFile::encodeName(m_outside);
    QStringList tree = {QStringLiteral("dir:sub/inner"), QStringLiteral("link:alt=@")};
    for (int i = 0; i < 20; ++i) {
        tree.append(QStringLiteral("file:sub/f%1").arg(i));
        tree.append(QStringLiteral("file:sub/inner/g%1").arg(i));
    }

    // Exchanges that took place, counted by the swapper.
    auto *swaps
        = static_cast<int *>(::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    QVERIFY(swaps != MAP_FAILED);
    *swaps = 0;

    QElapsedTimer timer;
    timer.start();
    int rounds = 0;
    for (; rounds < 300 && timer.elapsed() < 2000; ++rounds) {
        QVERIFY(makeTree(m_root, tree, m_outside));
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

        QCOMPARE(treeOf(m_outside), outsideContent);
        // Once nothing swaps any more, what is left goes, and the result says so.
        if (QFileInfo::exists(m_root))
            QVERIFY(DeleteFolder(m_root));
        QVERIFY(!QFileInfo::exists(m_root));
    }
    const int total = __atomic_load_n(swaps, __ATOMIC_RELAXED);
    ::munmap(swaps, sizeof(int));
    qDebug("%d rounds, %d exchanges", rounds, total);
    QVERIFY(total > 0);
}

// A folder on the path is swapped while the walk runs. Only the folder
// that was walked goes, through its parent's descriptor; a folder put in
// its place stays.
void DeleteFolderTest::folderSwappedBeforeItsRemoval_data()
{
    QTest::addColumn<bool>("ancestor");
    QTest::newRow("its parent moved away, a new one in its place") << true;
    QTest::newRow("the folder itself moved away, a new one in its place") << false;
}

void DeleteFolderTest::folderSwappedBeforeItsRemoval()
{
    QFETCH(bool, ancestor);
    const QString named = m_root + QStringLiteral("/a/named");
    const QString moved = ancestor ? m_root + QStringLiteral("/moved/named") : m_root + QStringLiteral("/a/old");
    QVERIFY(makeTree(named, {QStringLiteral("file:f"), QStringLiteral("file:g")}, QString()));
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
}

// With few descriptors left, the walk gives back the ones of the levels
// above and finds those again later, as for a deep tree.
void DeleteFolderTest::fewDescriptorsLeft()
{
    QVERIFY(makeDeepTree(m_root, 100));
    std::fflush(nullptr);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const rlimit limit = {20, 20};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || openDescriptors() > 10)
            ::_exit(3);
        ::_exit(DeleteFolder(m_root) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    QVERIFY(!QFileInfo::exists(m_root));
}

// Each allocation of a walk fails in turn: the exception reaches the
// caller, and every descriptor the walk held is closed.
void DeleteFolderTest::allocationFailureLeaksNoDescriptor()
{
    int failures = 0;
    for (long allocation = 0; allocation < 10000; ++allocation) {
        QVERIFY(!QFileInfo::exists(m_root) || QDir(m_root).removeRecursively());
        QVERIFY(makeTree(m_root,
            {QStringLiteral("dir:a/b/c"), QStringLiteral("file:a/b/c/f"), QStringLiteral("file:a/\u00e9"),
                QStringLiteral("dir:a/e"), QStringLiteral("file:z")},
            QString()));
        const int before = openDescriptors();
        bool failed = false;
        FailingAllocation::failAt(allocation + 1);
        try {
            DeleteFolder(m_root);
        } catch (const std::bad_alloc &) {
            failed = true;
        }
        FailingAllocation::failAt(0);
        QCOMPARE(openDescriptors(), before);
        if (!failed)
            break;
        ++failures;
    }
    QVERIFY(failures > 0);
    QVERIFY(!QFileInfo::exists(m_root));
}

// A folder directly under the root, named by its absolute path from
// another working folder that holds a folder of the same name: the parent
// is "/", not the working folder.
void DeleteFolderTest::folderUnderTheRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("current");
    QTest::newRow("/srv from another folder") << QStringLiteral("/srv") << QStringLiteral("/work");
    QTest::newRow("/srv/ from another folder") << QStringLiteral("/srv/") << QStringLiteral("/work");
    QTest::newRow("//srv from another folder") << QStringLiteral("//srv") << QStringLiteral("/work");
    QTest::newRow("srv from /") << QStringLiteral("srv") << QStringLiteral("/");
}

void DeleteFolderTest::folderUnderTheRoot()
{
    QFETCH(QString, path);
    QFETCH(QString, current);
    // 1: another folder lost something; 2: false; 3: the fixture failed.
    const int outcome = inPrivateRoot(m_root, [&] {
        if (!makeTree(QStringLiteral("/"),
                {QStringLiteral("dir:srv/d"), QStringLiteral("file:srv/d/f"), QStringLiteral("file:srv/g"),
                    QStringLiteral("dir:work/srv/d"), QStringLiteral("file:work/srv/d/f"),
                    QStringLiteral("file:work/keep")},
                QString())
            || !QDir::setCurrent(current))
            return 3;
        const bool result = DeleteFolder(path);
        QDir::setCurrent(QStringLiteral("/"));
        if (treeOf(QStringLiteral("/"))
            != QStringList {QStringLiteral("work"), QStringLiteral("work/keep"), QStringLiteral("work/srv"),
                QStringLiteral("work/srv/d"), QStringLiteral("work/srv/d/f")})
            return 1;
        return result ? 0 : 2;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): the root cases run only inside one");
    QCOMPARE(outcome, 0);
}

// In a host started without stdin the first descriptor opened is 0: a
// folder open there is walked and closed like any other.
void DeleteFolderTest::descriptorZeroIsLikeAnyOther_data()
{
    QTest::addColumn<bool>("folderOnZero");
    QTest::addColumn<int>("depth");
    QTest::newRow("the parent on descriptor 0") << false << 2;
    QTest::newRow("the named folder on descriptor 0") << true << 2;
    QTest::newRow("the named folder on descriptor 0, deeper than the open levels") << true << 100;
}

void DeleteFolderTest::descriptorZeroIsLikeAnyOther()
{
    QFETCH(bool, folderOnZero);
    QFETCH(int, depth);
    QVERIFY(makeDeepTree(m_root, depth));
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
}

// The descriptor table runs out part way, with stdin and the other low
// descriptors held by the host on a folder of its own: what can be opened
// is removed, what cannot stays, and the host's folder is never walked
// through a descriptor the walk did not open.
void DeleteFolderTest::descriptorsRunOut_data()
{
    QTest::addColumn<int>("spare");
    QTest::addColumn<QByteArray>("failing");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("times");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    const QStringList deepest = {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
        QStringLiteral("a/b/c/d"), QStringLiteral("a/b/c/d/f"), QStringLiteral("a/b/c/f")};
    QTest::newRow("ENFILE once at depth 3: retried")
        << 0 << QByteArray("c") << int(ENFILE) << 1 << true << QStringList();
    QTest::newRow("EMFILE at depth 3 each time: the rest of its folder goes")
        << 0 << QByteArray("c") << int(EMFILE) << -1 << false << deepest;
    QTest::newRow("two spare descriptors: sub-folders stay")
        << 2 << QByteArray() << 0 << 0 << false
        << QStringList(deepest + QStringList {QStringLiteral("a/b/e"), QStringLiteral("a/f")});
}

void DeleteFolderTest::descriptorsRunOut()
{
    QFETCH(int, spare);
    QFETCH(QByteArray, failing);
    QFETCH(int, error);
    QFETCH(int, times);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);
    QVERIFY(makeTree(m_root,
        {QStringLiteral("dir:a/b/c/d"), QStringLiteral("file:a/b/c/d/f"), QStringLiteral("file:a/b/c/f"),
            QStringLiteral("file:a/b/e"), QStringLiteral("file:a/f"), QStringLiteral("file:z")},
        QString()));
    const QByteArray outside = QFile::encodeName(m_outside);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // 0: false; 1: true; 3: the fixture failed; 4: stdin no longer
        // leads to the host's folder; 5: an open was retried for ever.
        const int host = ::open(outside.constData(), O_RDONLY | O_DIRECTORY);
        struct stat before;
        if (host < 0 || ::dup2(host, 0) != 0 || ::close(host) != 0 || ::fstat(0, &before) != 0)
            ::_exit(3);
        rlimit limit;
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(3);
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
                ::_exit(3);
            ::close(fd);
            limit.rlim_cur = rlim_t(fd + spare);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(3);
        }
        FailingCalls::failOpenAt(failing, error, times);
        const bool result = DeleteFolder(m_root);
        const int calls = FailingCalls::openAtCalls();
        FailingCalls::reset();
        ::setrlimit(RLIMIT_NOFILE, &original);
        struct stat after;
        if (::fstat(0, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino)
            ::_exit(4);
        ::_exit(calls >= 1000 ? 5 : result);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), int(removed));
    QCOMPARE(QFileInfo::exists(m_root), !removed);
    if (!removed)
        QCOMPARE(treeOf(m_root), remaining);
}

// Where statx is missing (an old kernel, a sandbox that filters it), fstat
// tells what a folder is.
void DeleteFolderTest::withoutStatx_data()
{
    QTest::addColumn<int>("depth");
    QTest::newRow("a tree") << 3;
    QTest::newRow("deeper than the open levels") << 100;
}

void DeleteFolderTest::withoutStatx()
{
    QFETCH(int, depth);
    QVERIFY(makeDeepTree(m_root, depth));
    FailingCalls::failStatx(ENOSYS);
    const bool result = DeleteFolder(m_root);
    FailingCalls::reset();
    QVERIFY(result);
    QVERIFY(!QFileInfo::exists(m_root));
}

// A folder that the caller may not list is removed while it is empty, as
// rmdir would: QDir::exists is true for it, and its listing is empty.
void DeleteFolderTest::emptyFolderThatCannotBeListed()
{
    QVERIFY(QDir().mkpath(m_root));
    QVERIFY(chownTree(QFileInfo(m_root).path(), Unprivileged::uid(), Unprivileged::gid()));
    QVERIFY(QFile::setPermissions(m_root, QFileDevice::Permissions()));
    const QString root = m_root;
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), 1);
    QVERIFY(!QFileInfo::exists(m_root));
}

// Names whose UTF-16 forms are alike, or alike up to a character above
// U+FFFF: QDir::Name orders those QDir lists, and names that decode to
// the same text (bytes that are not UTF-8 all decode to U+FFFD) go by
// their bytes.
void DeleteFolderTest::orderOfNamesAlikeInUtf16_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QByteArrayList>("order");

    const QByteArray smiley = QStringLiteral("\U0001F600").toUtf8();
    const QByteArray replacement = QStringLiteral("\ufffd").toUtf8();
    const QByteArray privateUse = QStringLiteral("\ue000").toUtf8();
    QTest::newRow("names that decode to U+FFFD") << QByteArrayList {replacement, "\xfe", "\xff", "\x80", privateUse,
        smiley, "z"} << QByteArrayList {"z", smiley, privateUse, "\x80", replacement, "\xfe", "\xff"};
    QTest::newRow("names that differ past a character above U+FFFF")
        << QByteArrayList {smiley + replacement, smiley + privateUse, smiley + smiley, smiley + "a", smiley}
        << QByteArrayList {smiley, smiley + "a", smiley + smiley, smiley + privateUse, smiley + replacement};
}

void DeleteFolderTest::orderOfNamesAlikeInUtf16()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QByteArrayList, order);
    for (const QByteArray &name : names)
        QVERIFY(makeTree(m_root, {QStringLiteral("latin1:") + QString::fromLatin1(name)}, QString()));

    // The order the plain walk removes in: its listing, which leaves out
    // the names that are not UTF-8.
    QByteArrayList listed;
    for (const QByteArray &name : order) {
        if (QFile::encodeName(QFile::decodeName(name)) == name)
            listed.append(name);
    }
    QByteArrayList plain;
    for (const QFileInfo &info : QDir(m_root).entryInfoList(
             QDir::Dirs | QDir::Files | QDir::Readable | QDir::Writable | QDir::Hidden | QDir::NoDotAndDotDot,
             QDir::Name))
        plain.append(QFile::encodeName(info.fileName()));
    QCOMPARE(plain, listed);

    std::vector<Unlink> unlinks;
    recordedUnlinks = &unlinks;
    QVERIFY(DeleteFolder(m_root));
    recordedUnlinks = nullptr;
    QByteArrayList removed;
    for (const Unlink &unlink : unlinks) {
        if (!unlink.folder)
            removed.append(unlink.name);
    }
    QCOMPARE(removed, order);
}

QTEST_APPLESS_MAIN(DeleteFolderTest)

#include "deletefoldertest.moc"
