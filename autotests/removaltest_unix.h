#ifndef REMOVALTEST_UNIX_H
#define REMOVALTEST_UNIX_H

// What the POSIX removal tests share: trees in the notation of
// removaltree.h built and read back, the private mount-namespace jail that
// the cases which could destroy data run in, and a hook in the library's
// unlinkat calls. Link removaltest_unix.cpp.

#include "removaltree.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <functional>
#include <vector>

#include <sys/types.h>

namespace RemovalTest
{

// Builds @p tree under @p root (made first, with its parents); "@" in a
// link's target stands for @p outside.
bool build(const QString &root, const QStringList &tree, const QString &outside = QString());
// What is left under @p root, written as removaltree.h writes a tree, links
// not followed; empty when @p root is gone.
QStringList left(const QString &root);
// A chain of @p depth folders "d" under @p root, with a file "f" in each.
bool buildChain(const QString &root, int depth);
// Gives @p root and everything under it to @p uid and @p gid.
bool chownTree(const QString &root, uid_t uid, gid_t gid);

// The folder beside each case's tree that must keep every entry.
extern const QStringList outsideTree;
extern const QStringList outsideLeft;

// What inPrivateRoot gives when the system has no private mount namespace.
constexpr int NoNamespace = 77;

// Runs @p body in a child, inside a new mount namespace whose root is a
// private tmpfs mounted on @p scratch, so that a removal that goes wrong
// reaches nothing of the machine. Returns what @p body returns, NoNamespace
// when the system gives no such namespace, -1 when the child died.
int inPrivateRoot(const QString &scratch, const std::function<int()> &body);

// The library's unlinkat calls land in the test program first: a call
// that succeeds is recorded while recordedUnlinks is set, and a call whose
// name is hookName runs hook (once) on its folder's descriptor first.
struct Unlink
{
    QByteArray name;
    bool folder;
    bool succeeded;
};
extern std::vector<Unlink> *recordedUnlinks;
extern QByteArray hookName;
extern std::function<void(int dirFd)> hook;
extern int hookCalls;
// The system's unlinkat, past the hook.
int realUnlinkAt(int dirFd, const char *name, int flags);

// The library's getdents64 calls land in the test program first too: each
// that ends a reading of a folder (returns 0) is counted, the entries of a
// reading that fits one call come in the order asked for, and an entry
// named reportedName is given the inode number reportedInode.
enum class ListingOrder { AsTheSystemGives, SmallestFirst, LargestFirst };
extern ListingOrder listingOrder;
extern int readingsEnded;
extern QByteArray reportedName;
extern ino_t reportedInode;

// The fixture of a removal test: for each test function a fresh case,
// m_root not made yet and beside it m_outside, which holds outsideTree and
// must keep every entry; the hooks are unset after each.
class CaseTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Its temporary folder may be passed by the unprivileged user.
    void initTestCase();
    void init();
    void cleanup();

protected:
    // Runs @p body, which may use QVERIFY and QCOMPARE, inside the jail of
    // inPrivateRoot on m_root, with m_root and m_outside naming a fresh
    // case inside it; after @p body, the outside folder there must hold
    // every entry. For the cases that remove through links or "..", climb
    // back through "..", or race the walk. Skips where there is no such
    // namespace. Call it last in a test function.
    void inJail(const std::function<void()> &body);

    QString m_root;
    QString m_outside;

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};

} // namespace RemovalTest

#endif // REMOVALTEST_UNIX_H
