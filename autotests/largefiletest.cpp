// Files whose size or inode number needs 64 bits. A 32-bit build handles
// them only if it uses the 64-bit file functions throughout: the plain ones
// fail with EOVERFLOW, and the file looks unreadable or the walk stops.

#include "childprocess.h"
#include "mountnamespace.h"
#include "vellpublic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <cstdio>
#include <functional>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// While set, every listing of the library says DT_UNKNOWN, as XFS without
// ftype and some network file systems do: the walk must stat each entry.
bool hideEntryTypes = false;

using GetDents64 = ssize_t (*)(int, void *, size_t);
} // namespace

extern "C" ssize_t getdents64(int fd, void *buffer, size_t length)
{
    static const auto real = reinterpret_cast<GetDents64>(dlsym(RTLD_NEXT, "getdents64"));
    const ssize_t size = real(fd, buffer, length);
    for (ssize_t offset = 0; hideEntryTypes && offset < size;) {
        auto *entry = reinterpret_cast<struct dirent64 *>(static_cast<char *>(buffer) + offset);
        entry->d_type = DT_UNKNOWN;
        offset += entry->d_reclen;
    }
    return size;
}

// What the test itself sees of the files must not overflow either.
static_assert(sizeof(ino_t) >= 8 && sizeof(off_t) >= 8, "build with -D_FILE_OFFSET_BITS=64");

namespace
{
constexpr qint64 GiB = qint64(1) << 30;

enum ChildStatus {
    Passed = 0,
    Failed = 1,
    NoNamespace = 77,
    NoOverlay = 78,
    NoHighInode = 79,
};

bool makeFile(const QString &path, qint64 size)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) && file.write("x", 1) == 1
        && file.resize(size);
}

bool hasHighInode(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && std::uint64_t(st.st_ino) > UINT32_MAX;
}

// Runs @p body in a child, on an overlay mounted at <scratch>/merged in a
// mount namespace of its own. The lower layer is a tmpfs that @p populate
// fills and the upper layer another one: layers on different file systems
// make overlay's xino put the layer in the top bits of every inode number
// from the lower layer. Returns a ChildStatus, or -1 when the child died.
int onOverlay(const QString &scratch, const std::function<bool(const QString &)> &populate,
    const std::function<int(const QString &)> &body)
{
    return ChildProcess::exitCode([&] {
        const QString lower = scratch + QStringLiteral("/lower");
        const QString upper = scratch + QStringLiteral("/upper");
        const QString merged = scratch + QStringLiteral("/merged");
        const auto tmpfs = [](const QString &dir) {
            return ::mount("vellpublic-test", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=16m,mode=0755")
                == 0;
        };
        if (!MountNamespace::enter() || !tmpfs(scratch) || !QDir().mkpath(lower) || !QDir().mkpath(upper)
            || !QDir().mkpath(merged) || !tmpfs(lower) || !tmpfs(upper))
            return int(NoNamespace);
        if (!populate(lower) || !QDir().mkpath(upper + QStringLiteral("/data"))
            || !QDir().mkpath(upper + QStringLiteral("/work")))
            return int(Failed);
        const QByteArray options = QFile::encodeName(
            QStringLiteral("lowerdir=%1,upperdir=%2/data,workdir=%2/work,xino=on").arg(lower, upper));
        if (::mount("overlay", QFile::encodeName(merged).constData(), "overlay", 0, options.constData()) != 0)
            return int(NoOverlay);
        return body(merged);
    });
}

// Turns what onOverlay() returned into a skip or a pass.
#define COMPARE_CHILD(status)                                                                                          \
    do {                                                                                                               \
        const int s = (status);                                                                                        \
        if (s == NoNamespace)                                                                                          \
            QSKIP("no mount namespace with tmpfs here (unshare): inode numbers above 2^32 need one");                  \
        if (s == NoOverlay)                                                                                            \
            QSKIP("no overlay mount in a namespace here: inode numbers above 2^32 come from its xino");                \
        if (s == NoHighInode)                                                                                          \
            QSKIP("overlay gave no inode number above 2^32 (xino off)");                                               \
        QCOMPARE(s, int(Passed));                                                                                      \
    } while (false)
} // namespace

class LargeFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void largeFileWithoutEntryTypes_data();
    void largeFileWithoutEntryTypes();
    void descriptorWithHighInode_data();
    void descriptorWithHighInode();
    void folderWithHighInodes_data();
    void folderWithHighInodes();
};

void LargeFileTest::cleanup()
{
    hideEntryTypes = false;
}

void LargeFileTest::largeFileWithoutEntryTypes_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size");

    // Above 2^31 the 32-bit stat fails; above 2^32 it would also wrap.
    QTest::newRow("3 GiB in the folder") << QStringLiteral("big") << 3 * GiB;
    QTest::newRow("5 GiB two levels down") << QStringLiteral("a/b/big") << 5 * GiB;
}

// Sparse files: they take no space on disk.
void LargeFileTest::largeFileWithoutEntryTypes()
{
    QFETCH(QString, file);
    QFETCH(qint64, size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("root"));
    QVERIFY(makeFile(root + QStringLiteral("/small"), 1));
    if (!makeFile(root + QLatin1Char('/') + file, size))
        QSKIP("no sparse file of this size here");
    QCOMPARE(QFileInfo(root + QLatin1Char('/') + file).size(), size);

    hideEntryTypes = true;
    QVERIFY(DeleteFolder(root));
    hideEntryTypes = false;
    QVERIFY(!QFileInfo::exists(root));
    QVERIFY(QFileInfo::exists(dir.path()));
}

void LargeFileTest::descriptorWithHighInode_data()
{
    QTest::addColumn<QString>("descriptor");

    QTest::newRow("JSON descriptor") << QStringLiteral("vass.json");
    QTest::newRow("XML descriptor") << QStringLiteral("tessaro.xml");
}

// The answer for the descriptor where its inode number is small, again.
void LargeFileTest::descriptorWithHighInode()
{
    QFETCH(QString, descriptor);

    const QString original = QStringLiteral(VELLPUBLIC_EXAMPLES_DIR "/") + descriptor;
    const int expected = GetDBTypeByFile(original);
    QVERIFY(expected != 0);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    COMPARE_CHILD(onOverlay(
        dir.path(), [&](const QString &lower) { return QFile::copy(original, lower + QLatin1Char('/') + descriptor); },
        [&](const QString &merged) {
            const QString path = merged + QLatin1Char('/') + descriptor;
            if (!hasHighInode(path))
                return NoHighInode;
            return GetDBTypeByFile(path) == expected ? Passed : Failed;
        }));
}

void LargeFileTest::folderWithHighInodes_data()
{
    QTest::addColumn<bool>("withoutTypes");

    QTest::newRow("entry types given") << false;
    QTest::newRow("no entry types") << true;
}

void LargeFileTest::folderWithHighInodes()
{
    QFETCH(bool, withoutTypes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    COMPARE_CHILD(onOverlay(
        dir.path(),
        [](const QString &lower) {
            return makeFile(lower + QStringLiteral("/tree/a"), 1) && makeFile(lower + QStringLiteral("/tree/b/c"), 1)
                && makeFile(lower + QStringLiteral("/tree/b/d/e"), 1);
        },
        [&](const QString &merged) {
            const QString tree = merged + QStringLiteral("/tree");
            if (!hasHighInode(tree + QStringLiteral("/b/d")))
                return NoHighInode;
            hideEntryTypes = withoutTypes;
            const bool removed = DeleteFolder(tree);
            hideEntryTypes = false;
            return removed && !QFileInfo::exists(tree) && QFileInfo::exists(merged) ? Passed : Failed;
        }));
}

QTEST_APPLESS_MAIN(LargeFileTest)

#include "largefiletest.moc"
