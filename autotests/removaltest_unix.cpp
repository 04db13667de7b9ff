/*
 * Builds file trees from the notation of removaltree.h, reads back what a removal left of them,
 * and puts its own unlinkat and getdents64 in front of the system's so that a test can watch or
 * disturb a removal while it runs. Both wrappers are steered through the namespace's global
 * variables, which a test sets before the removal and CaseTest::cleanup() unsets, apart from the
 * two counters. CaseTest gives each test function a fresh pair of paths and checks the outside
 * folder afterwards. inJail() repeats that arrangement in a child process whose root is a private
 * tmpfs.
 */
#include "removaltest_unix.h"

#include "childprocess.h"
#include "mountnamespace.h"
#include "unixsocket.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<RemovalTest::Unlink> *RemovalTest::recordedUnlinks = nullptr;
QByteArray RemovalTest::hookName;
std::function<void(int)> RemovalTest::hook;
// A running total: cleanup() does not set it back, so a test that reads it must know where it
// started.
int RemovalTest::hookCalls = 0;

int RemovalTest::realUnlinkAt(int dirFd, const char *name, int flags)
{
    using UnlinkAt = int (*)(int, const char *, int);
    // RTLD_NEXT finds the definition after this program's own; calling unlinkat by name here would
    // land in the wrapper below and recurse.
    static const auto real = reinterpret_cast<UnlinkAt>(dlsym(RTLD_NEXT, "unlinkat"));
    return real(dirFd, name, flags);
}

extern "C" int unlinkat(int dirFd, const char *path, int flags)
{
    using namespace RemovalTest;
    // The name must equal the whole path argument as the caller passed it, not just its last part.
    if (hook && hookName == path) {
        ++hookCalls;
        // The hook is taken out before it runs, so an unlinkat of the same name made from inside
        // it goes straight through. The explicit null is needed because a moved-from std::function
        // has no defined content.
        const auto run = std::move(hook);
        hook = nullptr;
        run(dirFd);
    }
    const int result = realUnlinkAt(dirFd, path, flags);
    // Failed calls are recorded as well, with succeeded false, in the order in which the calls
    // returned.
    if (recordedUnlinks)
        recordedUnlinks->push_back(Unlink {QByteArray(path), (flags & AT_REMOVEDIR) != 0, result == 0});
    return result;
}

RemovalTest::ListingOrder RemovalTest::listingOrder = RemovalTest::ListingOrder::AsTheSystemGives;
int RemovalTest::readingsEnded = 0;
QByteArray RemovalTest::reportedName;
ino_t RemovalTest::reportedInode = 0;

// Declared noexcept by the system's headers: it must not allocate, as the
// allocation-failure tests fail allocations one by one.
extern "C" ssize_t getdents64(int fd, void *buffer, size_t length)
{
    using namespace RemovalTest;
    using GetDents64 = ssize_t (*)(int, void *, size_t);
    static const auto real = reinterpret_cast<GetDents64>(dlsym(RTLD_NEXT, "getdents64"));
    const ssize_t size = real(fd, buffer, length);
    // Zero means the end of the folder; an error is negative and is passed on uncounted.
    if (size == 0)
        ++readingsEnded;
    if (size <= 0)
        return size;
    auto *bytes = static_cast<char *>(buffer);
    // Fixed static storage instead of containers, since nothing here may allocate.
    static int offsets[4096];
    static char scratch[65536];
    int count = 0;
    for (ssize_t offset = 0; offset < size;) {
        auto *entry = reinterpret_cast<struct dirent64 *>(bytes + offset);
        // Changed in the caller's buffer before the order is looked at, so it also works with
        // AsTheSystemGives.
        if (!reportedName.isEmpty() && std::strcmp(reportedName.constData(), entry->d_name) == 0)
            entry->d_ino = reportedInode;
        // The count goes on past the array's end, so that the check below can tell that the
        // offsets are incomplete and leave the system's order.
        if (count < int(sizeof offsets / sizeof *offsets))
            offsets[count] = int(offset);
        ++count;
        offset += entry->d_reclen;
    }
    if (listingOrder == ListingOrder::AsTheSystemGives || count > int(sizeof offsets / sizeof *offsets)
        || size > ssize_t(sizeof scratch))
        return size;
    const auto nameAt
        = [bytes](int offset) { return reinterpret_cast<const struct dirent64 *>(bytes + offset)->d_name; };
    // Offsets are sorted because the records differ in length and cannot be swapped in place.
    std::sort(offsets, offsets + count, [&](int a, int b) {
        const int order = std::strcmp(nameAt(a), nameAt(b));
        return listingOrder == ListingOrder::SmallestFirst ? order < 0 : order > 0;
    });
    // Records of 24, 32 and 24 bytes named c, a, b lie at 0, 24 and 56. SmallestFirst gives the
    // offsets 24, 56, 0, and they are packed at 0, 32 and 56: the same 80 bytes in all.
    ssize_t at = 0;
    for (int i = 0; i < count; ++i) {
        const auto length = reinterpret_cast<const struct dirent64 *>(bytes + offsets[i])->d_reclen;
        std::memcpy(scratch + at, bytes + offsets[i], length);
        at += length;
    }
    std::memcpy(bytes, scratch, std::size_t(size));
    return size;
}

const QStringList RemovalTest::outsideTree
    = {QStringLiteral("keep"), QStringLiteral("sub/"), QStringLiteral("sub/keep"), QStringLiteral(".hidden")};
// The entries of outsideTree in the sorted order that left() returns, so the two lists compare
// directly.
const QStringList RemovalTest::outsideLeft
    = {QStringLiteral(".hidden"), QStringLiteral("keep"), QStringLiteral("sub/"), QStringLiteral("sub/keep")};

bool RemovalTest::build(const QString &root, const QStringList &tree, const QString &outside)
{
    if (!QDir().mkpath(root))
        return false;
    for (const QString &line : tree) {
        const RemovalTree::Entry entry = RemovalTree::parse(line);
        // With "b:" each character becomes one byte through Latin-1; the root is still encoded as
        // a file name.
        const QByteArray native = entry.hasMark('b') ? QFile::encodeName(root) + '/' + entry.path.toLatin1()
                                                     : QFile::encodeName(root + QLatin1Char('/') + entry.path);
        bool ok = false;
        if (entry.hasMark('l')) {
            const QString target = QString(entry.target).replace(QLatin1Char('@'), outside);
            ok = ::symlink(QFile::encodeName(target).constData(), native.constData()) == 0;
        } else if (entry.hasMark('p')) {
            ok = ::mkfifo(native.constData(), 0644) == 0;
        } else if (entry.hasMark('k')) {
            ok = makeUnixSocket(native);
        } else if (entry.folder) {
            // With the folders above it, as "a/b/c/" alone would need them.
            ok = true;
            // The search starts after the root and its slash. For root "/t" and "a/b/c/" it stops
            // at 4 and 6, making "/t/a" and "/t/a/b". Those may exist already, but the last folder
            // must be new, so a folder listed twice fails.
            for (int slash = native.indexOf('/', QFile::encodeName(root).size() + 1); ok && slash > 0;
                 slash = native.indexOf('/', slash + 1))
                ok = ::mkdir(native.left(slash).constData(), 0755) == 0 || errno == EEXIST;
            ok = ok && ::mkdir(native.constData(), 0755) == 0;
        } else {
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = fd >= 0 && ::write(fd, "x", 1) == 1;
            if (fd >= 0)
                ::close(fd);
        }
        // Applied at once, so without privileges nothing can be made inside a read-only folder by
        // a later line.
        if (ok && entry.hasMark('r'))
            ok = ::chmod(native.constData(), entry.folder ? 0555 : 0444) == 0;
        if (!ok) {
            qWarning("cannot make %s", qPrintable(line));
            return false;
        }
    }
    return true;
}

QStringList RemovalTest::left(const QString &root)
{
    QStringList paths;
    // QDir::System brings in FIFOs, sockets and broken links, which would otherwise be missing
    // from the result.
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(QDir(root).relativeFilePath(it.next()));
    // lstat keeps a link to a folder from being written as a folder.
    return RemovalTree::written(paths, [&root](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(root + QLatin1Char('/') + path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
    });
}

// Depth 2 gives "f", "d/", "d/f", "d/d/": the deepest folder stays empty.
bool RemovalTest::buildChain(const QString &root, int depth)
{
    QStringList tree;
    QString path;
    for (int level = 0; level < depth; ++level) {
        tree.append(path + QStringLiteral("f"));
        path += QStringLiteral("d/");
        tree.append(path);
    }
    return build(root, tree);
}

bool RemovalTest::chownTree(const QString &root, uid_t uid, gid_t gid)
{
    // lchown changes a link itself, not what it points to.
    if (::lchown(QFile::encodeName(root).constData(), uid, gid) != 0)
        return false;
    for (QString path : left(root)) {
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        if (::lchown(QFile::encodeName(root + QLatin1Char('/') + path).constData(), uid, gid) != 0)
            return false;
    }
    return true;
}

int RemovalTest::inPrivateRoot(const QString &scratch, const std::function<int()> &body)
{
    const QByteArray dir = QFile::encodeName(scratch);
    if (!QDir().mkpath(scratch))
        return -1;
    // The steps depend on their order: the mount must happen inside the new namespace, and chdir
    // must follow chroot, which leaves the working folder outside the new root. If one fails, the
    // body does not run.
    return ChildProcess::exitCode([&] {
        if (!MountNamespace::enter()
            || ::mount("vellpublic-test", dir.constData(), "tmpfs", 0, "size=16m,mode=0755") != 0
            || ::chroot(dir.constData()) != 0 || ::chdir("/") != 0)
            return int(NoNamespace);
        return body();
    });
}

void RemovalTest::CaseTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // QTemporaryDir makes its folder for the owner alone; other users need read and search rights
    // to reach the cases in it.
    QVERIFY(QFile::setPermissions(
        m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
}

void RemovalTest::CaseTest::init()
{
    // The first case gets "1/root" and "1/outside". Building the outside folder also makes their
    // common parent, while the root stays unmade.
    const QString base = m_dir.filePath(QString::number(++m_count));
    m_root = base + QStringLiteral("/root");
    m_outside = base + QStringLiteral("/outside");
    QVERIFY(build(m_outside, outsideTree));
}

void RemovalTest::CaseTest::cleanup()
{
    hook = nullptr;
    hookName.clear();
    recordedUnlinks = nullptr;
    listingOrder = ListingOrder::AsTheSystemGives;
    reportedName.clear();
    // Last, because a failing QCOMPARE returns at once and would leave the hooks set for the next
    // test.
    QCOMPARE(left(m_outside), outsideLeft);
}

void RemovalTest::CaseTest::inJail(const std::function<void()> &body)
{
    // 1: body failed; 2: the outside folder lost something; 3: the fixture
    // failed. Only the child sees the paths inside the jail.
    const int outcome = inPrivateRoot(m_root, [&] {
        m_root = QStringLiteral("/case/root");
        m_outside = QStringLiteral("/case/outside");
        if (!build(m_outside, outsideTree))
            return 3;
        body();
        std::fflush(nullptr);
        // A failing QVERIFY only returns from the body, so the failure has to be asked for here
        // and carried out in the exit code.
        if (QTest::currentTestFailed())
            return 1;
        return left(m_outside) == outsideLeft ? 0 : 2;
    });
    if (outcome == NoNamespace)
        QSKIP("no private mount namespace here (unshare): this case runs only inside one");
    QCOMPARE(outcome, 0);
}
