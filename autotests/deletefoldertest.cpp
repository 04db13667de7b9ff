// DeleteFolder's contract on POSIX: what goes and what stays, in which
// order, with which reason; the cases both platforms share come from
// removaltree.h. What guards against roots, mounts, races, running out of
// descriptors or memory is in deletefolderhardeningtest.cpp.

#include "deletefolder_p.h"
#include "failingallocation.h"
#include "failingcalls.h"
#include "filenameorder_p.h"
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
#include <QRandomGenerator>
#include <QScopeGuard>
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

namespace
{

// Well-formed UTF-8: what QDir lists of a folder.
bool isUtf8(const QByteArray &name)
{
    for (int i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name.at(i));
        const int length = c < 0x80  ? 1
            : c >= 0xc2 && c <= 0xdf ? 2
            : c >= 0xe0 && c <= 0xef ? 3
            : c >= 0xf0 && c <= 0xf4 ? 4
                                     : 0;
        if (length == 0 || i + length > name.size())
            return false;
        uint code = length == 1 ? c : c & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name.at(i + k));
            if ((next & 0xc0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3f);
        }
        const uint least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

// A byte of each kind that decoding UTF-8 tells apart: ASCII; continuation
// bytes at the edges of the ranges that a second byte is checked against
// (overlong forms, surrogates, past U+10FFFF) and of those of the
// byte-order mark and of noncharacters; lead bytes at the edges of theirs.
const QByteArray everyKind
    = QByteArrayLiteral("\x01\x41\x7f\x80\x8f\x90\x9f\xa0\xb7\xbb\xbe\xbf\xc0\xc1\xc2\xdf"
                        "\xe0\xe1\xec\xed\xee\xef\xf0\xf1\xf3\xf4\xf5\xf7\xf8\xfb\xfc\xfd\xfe\xff");

// Every byte that a name may hold.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int c = 1; c < 256; ++c) {
        if (c != '/')
            bytes.append(char(c));
    }
    return bytes;
}

// Every name of @p length bytes drawn from @p alphabet.
QByteArrayList everyName(const QByteArray &alphabet, int length)
{
    QByteArrayList names;
    QByteArray name(length, alphabet.at(0));
    std::vector<int> digits(std::size_t(length), 0);
    for (;;) {
        names.append(name);
        int i = length - 1;
        while (i >= 0 && digits[std::size_t(i)] == alphabet.size() - 1) {
            digits[std::size_t(i)] = 0;
            name[i] = alphabet.at(0);
            --i;
        }
        if (i < 0)
            return names;
        name[i] = alphabet.at(++digits[std::size_t(i)]);
    }
}

QByteArray randomName(QRandomGenerator &random, const QByteArray &alphabet, int length)
{
    QByteArray name(length, '\0');
    for (char &c : name)
        c = alphabet.at(int(random.bounded(alphabet.size())));
    return name;
}

// What QDir gives of a name: decoded inside its path.
QString decodedName(const QByteArray &name)
{
    return QFile::decodeName('/' + name).mid(1);
}

const unsigned char *bytesOf(const QByteArray &name)
{
    return reinterpret_cast<const unsigned char *>(name.constData());
}

int signOf(int order)
{
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

class DeleteFolderTest : public CaseTest
{
    Q_OBJECT

private Q_SLOTS:
    void sharedCases_data();
    void sharedCases();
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
    void dotDotIsResolvedByTheSystem_data();
    void dotDotIsResolvedByTheSystem();
    void removalIsByNameDepthFirst();
    void nameDecoding_data();
    void nameDecoding();
    void nameComparison_data();
    void nameComparison();
    void nameOrder_data();
    void nameOrder();
    void largeFolderInRuns_data();
    void largeFolderInRuns();
    void largeFolderInBatches_data();
    void largeFolderInBatches();
    void batchesHandEachEntryOnce();
    void entriesWithoutRightsStay();
    void emptyFolderThatCannotBeListed();
    void entryAppearsDuringWalk();
    void entryDisappearsDuringWalk();
};

// The cases that every platform answers alike (removaltree.h), as the
// unprivileged user, to whom a read-only file is one: root may write it.
void DeleteFolderTest::sharedCases_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");
    for (const RemovalTree::Case &removal : RemovalTree::cases())
        QTest::newRow(removal.name) << removal.tree << removal.removed << removal.left;
}

void DeleteFolderTest::sharedCases()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);
    QVERIFY(build(m_root, tree));
    QVERIFY(chownTree(QFileInfo(m_root).path(), Unprivileged::uid(), Unprivileged::gid()));
    const QString root = m_root;
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), int(removed));
    QCOMPARE(left(m_root), remaining);
}

// What only POSIX has: names that are not UTF-8, links, FIFOs, sockets.
void DeleteFolderTest::removes_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("name that is not UTF-8") << QStringList {QStringLiteral("b:caf\u00e9")} << true << QStringList();
    QTest::newRow("link to an outside folder")
        << QStringList {QStringLiteral("l:a=@"), QStringLiteral("d/"), QStringLiteral("l:d/sub=@/sub")} << true
        << QStringList();
    QTest::newRow("link to an outside file") << QStringList {QStringLiteral("l:a=@/keep")} << true << QStringList();
    QTest::newRow("dangling link") << QStringList {QStringLiteral("l:a=nothing"), QStringLiteral("b")} << true
                                   << QStringList();
    QTest::newRow("link to its own folder") << QStringList {QStringLiteral("d/"), QStringLiteral("l:d/up=.."),
        QStringLiteral("d/f")} << true << QStringList();
    QTest::newRow("link to /dev/zero") << QStringList {QStringLiteral("l:z=/dev/zero")} << true << QStringList();
    // Neither files nor folders: not listed, so they stay.
    QTest::newRow("FIFO") << QStringList {QStringLiteral("a"), QStringLiteral("p:p"), QStringLiteral("z")} << false
                          << QStringList {QStringLiteral("p")};
    QTest::newRow("socket") << QStringList {QStringLiteral("k:s"), QStringLiteral("t")} << false
                            << QStringList {QStringLiteral("s")};
    QTest::newRow("FIFO in a sub-folder") << QStringList {QStringLiteral("d/"), QStringLiteral("p:d/p"),
        QStringLiteral("d/q"), QStringLiteral("e/"), QStringLiteral("e/f")}
                                          << false << QStringList {QStringLiteral("d/"), QStringLiteral("d/p")};
}

void DeleteFolderTest::removes()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, removed);
    QFETCH(QStringList, remaining);

    const auto run = [&] {
        QVERIFY(build(m_root, tree, m_outside));
        QCOMPARE(DeleteFolder(m_root), removed);
        QCOMPARE(QFileInfo::exists(m_root), !removed);
        if (!removed)
            QCOMPARE(left(m_root), remaining);
    };
    // A link that leads out of the tree is followed only in the jail; a
    // device is not there, and nothing can be removed through one.
    if (tree.filter(QStringLiteral("=/dev/")).isEmpty())
        inJail(run);
    else
        run();
}

// The library beside the plain walk, each on its own copy of a tree: the
// same result and the same tree left, except where a row names the mend
// that makes them differ.
void DeleteFolderTest::agreesWithThePlainWalk_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("differs");

    const QStringList project = {QStringLiteral("named/src/model/"), QStringLiteral("named/src/model/a.vas5"),
        QStringLiteral("named/src/model/\u5de5\u7a0b.json"), QStringLiteral("named/.cache/x/"),
        QStringLiteral("named/.cache/x/1"), QStringLiteral("named/.settings"), QStringLiteral("named/README"),
        QStringLiteral("named/empty/"), QStringLiteral("other/"), QStringLiteral("other/f")};
    QTest::newRow("project tree") << project << QStringLiteral("named") << false;
    QTest::newRow("project tree, absolute path") << project << QStringLiteral("@/named") << false;
    QTest::newRow("sub-folder of the tree") << project << QStringLiteral("named/src") << false;
    QTest::newRow("FIFO inside") << QStringList(project + QStringList {QStringLiteral("p:named/src/pipe")})
                                 << QStringLiteral("named") << false;
    QTest::newRow("link to a file outside")
        << QStringList(project + QStringList {QStringLiteral("l:named/l=../other/f")}) << QStringLiteral("named")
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
        << QStringList(project + QStringList {QStringLiteral("l:named/l=missing")}) << QStringLiteral("named") << true;
}

void DeleteFolderTest::agreesWithThePlainWalk()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, path);
    QFETCH(bool, differs);
    inJail([&] {
        const QString plainBase = m_root + QStringLiteral("/plain");
        const QString libraryBase = m_root + QStringLiteral("/library");
        QVERIFY(build(plainBase, tree, QString()));
        QVERIFY(build(libraryBase, tree, QString()));

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(plainBase));
        const bool plain = plainDeleteFolder(QString(path).replace(QLatin1Char('@'), plainBase));
        QVERIFY(QDir::setCurrent(libraryBase));
        const bool library = DeleteFolder(QString(path).replace(QLatin1Char('@'), libraryBase));
        QVERIFY(QDir::setCurrent(previous));

        const bool same = plain == library && left(plainBase) == left(libraryBase);
        QVERIFY2(same != differs,
            qPrintable(QStringLiteral("plain %1 [%2], library %3 [%4]")
                           .arg(plain)
                           .arg(left(plainBase).join(QLatin1Char(' ')))
                           .arg(library)
                           .arg(left(libraryBase).join(QLatin1Char(' ')))));
    });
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
    inJail([&] {
        const QString base = QFileInfo(m_root).path();
        const QString path = base + QStringLiteral("/named");
        if (kind == QLatin1String("file"))
            QVERIFY(build(base, {QStringLiteral("named")}, QString()));
        else if (kind == QLatin1String("link"))
            QVERIFY(build(base, {QStringLiteral("l:named=@")}, m_outside));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(build(base, {QStringLiteral("p:named")}, QString()));
        const QStringList before = left(base);

        QVERIFY(!DeleteFolder(path));
        QVERIFY(!DeleteFolder(path + QLatin1Char('/')));
        QCOMPARE(left(base), before);
    });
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
    QTest::newRow("a file") << QStringList {QStringLiteral("f")} << QStringLiteral("@/f") << QString()
                            << QStringLiteral("not a folder");
    QTest::newRow("a link") << QStringList {QStringLiteral("l:l=@")} << QStringLiteral("@/l") << QString()
                            << QStringLiteral("the path is a symbolic link; links are never followed");
    QTest::newRow("/") << QStringList() << QStringLiteral("/") << QString() << root;
    QTest::newRow("//") << QStringList() << QStringLiteral("//") << QString() << root;
    QTest::newRow("a bind mount of / inside")
        << QStringList {QStringLiteral("a"), QStringLiteral("m/")} << QStringLiteral("@") << QStringLiteral("bind")
        << QStringLiteral("the root lies inside the folder, at m, and is never emptied");
    QTest::newRow("a FIFO inside, by its path")
        << QStringList {QStringLiteral("d/"), QStringLiteral("p:d/p"), QStringLiteral("d/q")} << QStringLiteral("@")
        << QString() << QStringLiteral("entries could not be removed: d/p") + stays;
    QTest::newRow("the first three, then how many more")
        << QStringList {QStringLiteral("p:a"), QStringLiteral("p:b"), QStringLiteral("p:c"), QStringLiteral("k:d"),
               QStringLiteral("p:e")}
        << QStringLiteral("@") << QString()
        << QStringLiteral("entries could not be removed: a%1, b%1, c%1 and 2 more").arg(stays);
    QTest::newRow("replaced meanwhile") << QStringList {QStringLiteral("f"), QStringLiteral("g")} << QStringLiteral("@")
                                        << QStringLiteral("replace")
                                        << QStringLiteral("the folder was replaced while it was being emptied");
    QTest::newRow("an entry made after the listing")
        << QStringList {QStringLiteral("f"), QStringLiteral("g")} << QStringLiteral("@") << QStringLiteral("made")
        << QStringLiteral("entries could not be removed: new: made after its folder was listed");
    QTest::newRow("an entry made in a sub-folder after its listing")
        << QStringList {QStringLiteral("d/"), QStringLiteral("d/f"), QStringLiteral("z")} << QStringLiteral("@")
        << QStringLiteral("made")
        << QStringLiteral("entries could not be removed: d/new: made after its folder was listed");
    QTest::newRow("moved away and replaced just before its removal")
        << QStringList {QStringLiteral("f")} << QStringLiteral("@") << QStringLiteral("liveson")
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
        if (!build(root, tree, QStringLiteral("/outside")))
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
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("a"), QStringLiteral("d/")}, QString()));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root));
        const bool result = DeleteFolder(QString());
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(!result);
        QCOMPARE(left(m_root), (QStringList {QStringLiteral("a"), QStringLiteral("d/")}));
    });
}

void DeleteFolderTest::relativePath()
{
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("rel/d/"), QStringLiteral("rel/d/f")}, QString()));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root));
        const bool result = DeleteFolder(QStringLiteral("rel/./d/../d"));
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(result);
        QCOMPARE(left(m_root), QStringList {QStringLiteral("rel/")});
    });
}

// Only the named folder goes, even when that leaves its parent empty.
void DeleteFolderTest::parentsStay()
{
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("a/b/c/"), QStringLiteral("a/b/z/")}, QString()));
        QVERIFY(DeleteFolder(m_root + QStringLiteral("/a/b")));
        QCOMPARE(left(m_root), QStringList {QStringLiteral("a/")});
    });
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
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("x/sub/"), QStringLiteral("x/sub/f"), QStringLiteral("x/g")}, QString()));
        path.replace(QLatin1Char('@'), m_root);
        current.replace(QLatin1Char('@'), m_root);
        const QStringList before = left(m_root);

        const QString previous = QDir::currentPath();
        QVERIFY(current.isEmpty() || QDir::setCurrent(current));
        const bool result = DeleteFolder(path);
        QVERIFY(QDir::setCurrent(previous));
        QVERIFY(!result);
        QCOMPARE(left(m_root), before);
    });
}

// The path goes to the system as given: ".." is resolved by it, after the
// component before it, not on paper.
void DeleteFolderTest::dotDotIsResolvedByTheSystem_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<QStringList>("remaining");

    const QStringList all = {QStringLiteral("elsewhere/"), QStringLiteral("elsewhere/inner/"),
        QStringLiteral("elsewhere/victim/"), QStringLiteral("elsewhere/victim/f"), QStringLiteral("work/"),
        QStringLiteral("work/afile"), QStringLiteral("work/important/"), QStringLiteral("work/important/f"),
        QStringLiteral("work/link"), QStringLiteral("work/victim/"), QStringLiteral("work/victim/f")};
    QStringList withoutVictim = all;
    withoutVictim.removeAll(QStringLiteral("elsewhere/victim/"));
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
    inJail([&] {
        QVERIFY(build(m_root,
            {QStringLiteral("elsewhere/inner/"), QStringLiteral("elsewhere/victim/"),
                QStringLiteral("elsewhere/victim/f"), QStringLiteral("work/important/"),
                QStringLiteral("work/important/f"), QStringLiteral("work/afile"), QStringLiteral("work/victim/"),
                QStringLiteral("work/victim/f"), QStringLiteral("l:work/link=../elsewhere/inner")},
            QString()));

        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_root + QStringLiteral("/work")));
        const bool result = DeleteFolder(path);
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(result, removed);
        QCOMPARE(left(m_root), remaining);
    });
}

// QDir::Name order (case-sensitive, upper case first), each sub-folder
// emptied and removed before the next entry.
void DeleteFolderTest::removalIsByNameDepthFirst()
{
    inJail([&] {
        QVERIFY(build(m_root,
            {QStringLiteral("c"), QStringLiteral("b/"), QStringLiteral("b/z"), QStringLiteral("a/"),
                QStringLiteral("a/y"), QStringLiteral("a/x"), QStringLiteral("B"), QStringLiteral("l:_l=@")},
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
    });
}

// The library's own decoding of names, beside Qt's (which it must agree
// with on every build): every name of one and two bytes, names of three and
// four bytes of every kind, long names at random.
void DeleteFolderTest::nameDecoding_data()
{
    QTest::addColumn<QByteArrayList>("names");
    QTest::newRow("every name of one byte") << everyName(everyByte(), 1);
    QTest::newRow("every name of two bytes") << everyName(everyByte(), 2);
    QTest::newRow("names of three bytes of every kind") << everyName(everyKind, 3);
    QTest::newRow("names of four bytes of every kind") << everyName(everyKind, 4);
    QRandomGenerator random(24);
    const QByteArray mixed = everyByte() + everyKind.repeated(6);
    QByteArrayList names;
    for (int i = 0; i < 5000; ++i)
        names.append(randomName(random, mixed, 1 + int(random.bounded(255))));
    QTest::newRow("long names at random") << names;
}

void DeleteFolderTest::nameDecoding()
{
    QFETCH(QByteArrayList, names);
    for (const QByteArray &name : names) {
        QString units;
        VellPublicPrivate::FileNameUnits decoded(bytesOf(name), std::size_t(name.size()));
        for (char16_t unit; decoded.next(unit);)
            units.append(QChar(unit));
        if (units != decodedName(name))
            QFAIL(
                qPrintable(QStringLiteral("decoded otherwise than Qt does: ") + QString::fromLatin1(name.toHex(' '))));
    }
}

// The order of two names without decoding what they share, beside
// QString::compare on what Qt decodes, then the bytes: every pair of names
// of up to two bytes of every kind; pairs that share a beginning at random
// and differ in their last few bytes.
void DeleteFolderTest::nameComparison_data()
{
    QTest::addColumn<QByteArrayList>("names"); // every pair
    QTest::addColumn<QVector<QByteArray>>("pairs"); // or these, two by two
    QTest::newRow("names of up to two bytes of every kind")
        << everyName(everyKind, 1) + everyName(everyKind, 2) << QVector<QByteArray>();
    QRandomGenerator random(24);
    QVector<QByteArray> pairs;
    for (int i = 0; i < 100000; ++i) {
        const QByteArray shared = randomName(random, everyKind, int(random.bounded(250)));
        pairs.append(shared + randomName(random, everyKind, int(random.bounded(5))));
        pairs.append(shared + randomName(random, everyKind, int(random.bounded(5))));
    }
    QTest::newRow("names that share a beginning") << QByteArrayList() << pairs;
}

void DeleteFolderTest::nameComparison()
{
    QFETCH(QByteArrayList, names);
    QFETCH(QVector<QByteArray>, pairs);
    const auto check = [](const QByteArray &a, const QString &decodedA, const QByteArray &b, const QString &decodedB) {
        const int byText = signOf(decodedA.compare(decodedB));
        const int expected = byText != 0 ? byText : a < b ? -1 : b < a ? 1 : 0;
        const int order = signOf(
            VellPublicPrivate::compareFileNames(bytesOf(a), std::size_t(a.size()), bytesOf(b), std::size_t(b.size())));
        if (order == expected)
            return true;
        qWarning("%s against %s: %d, not %d", a.toHex(' ').constData(), b.toHex(' ').constData(), order, expected);
        return false;
    };
    QStringList decoded;
    for (const QByteArray &name : names)
        decoded.append(decodedName(name));
    for (int i = 0; i < names.size(); ++i) {
        for (int j = 0; j < names.size(); ++j)
            QVERIFY(check(names.at(i), decoded.at(i), names.at(j), decoded.at(j)));
    }
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        const QByteArray &a = pairs.at(i);
        const QByteArray &b = pairs.at(i + 1);
        QVERIFY(check(a, decodedName(a), b, decodedName(b)));
        QVERIFY(check(b, decodedName(b), a, decodedName(a)));
    }
}

// The order of QDir::Name: QString::compare on the names as
// QFile::decodeName gives them, names that decode alike by their bytes.
// Each row lists its names in that order, names that are not UTF-8
// included (QDir leaves those out of its listing; the library removes them
// too). They are made in the opposite order, and the place of every name is
// checked in one listing and in batches of a few names, the folder listing
// its smallest names first or last.
void DeleteFolderTest::nameOrder_data()
{
    QTest::addColumn<QByteArrayList>("order");
    const QByteArray smiley = "\xf0\x9f\x98\x80";
    const QByteArray replacement = "\xef\xbf\xbd";
    const QByteArray privateUse = "\xee\x80\x80";
    QTest::newRow("where UTF-16 and the bytes disagree") << QByteArrayList {".h", "B", "a", "ab", "a\xe4\xb8\xad", "b",
        "~", "\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", smiley, privateUse, replacement};
    QTest::newRow("a lead byte 0xDF beside names that are not UTF-8")
        << QByteArrayList {"\xde\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xe0\xa0\x80\xff", "\xff"};
    // QDir decodes a name inside its path: a byte-order mark at its start
    // is a character like any other.
    QTest::newRow("a byte-order mark at the start") << QByteArrayList {"a", "c", "c\xef\xbb\xbf",
        "\xef\xbb\xbf"
        "b",
        "\xef\xbb\xbf"
        "b\xff"};
    QTest::newRow("encoded surrogates and overlong forms")
        << QByteArrayList {"z", smiley, replacement, "\xff", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80"};
    QTest::newRow("names that decode to U+FFFD, by their bytes")
        << QByteArrayList {"z", smiley, privateUse, "\x80", replacement, "\xfe", "\xff"};
    QTest::newRow("above U+FFFF, in plain names beside names that are not")
        << QByteArrayList {smiley + "a", smiley + "b\xff", smiley + "c", privateUse + "a",
               "\xff"
               "a"};
    QTest::newRow("names that differ past a character above U+FFFF")
        << QByteArrayList {smiley, smiley + "a", smiley + smiley, smiley + privateUse, smiley + replacement};
}

void DeleteFolderTest::nameOrder()
{
    QFETCH(QByteArrayList, order);
    inJail([&] {
        const std::size_t budget = VellPublicPrivate::listingBudget;
        const auto restore = qScopeGuard([budget] {
            VellPublicPrivate::listingBudget = budget;
            VellPublicPrivate::listingDecodesByCodec = false;
        });
        // Each way of listing, the order read from the bytes and then by keys
        // from QFile::decodeName, as where file names are not UTF-8.
        const ListingOrder ways[]
            = {ListingOrder::AsTheSystemGives, ListingOrder::SmallestFirst, ListingOrder::LargestFirst};
        for (int round = 0; round < 6; ++round) {
            const ListingOrder listed = ways[round % 3];
            VellPublicPrivate::listingDecodesByCodec = round >= 3;
            const bool batches = listed != ListingOrder::AsTheSystemGives;
            const QString folder = m_root + QString::number(round);
            QStringList tree;
            for (const QByteArray &name : order)
                tree.prepend(QStringLiteral("b:") + QString::fromLatin1(name));
            QVERIFY(build(folder, tree));
            if (!batches) {
                // QDir's own order, of the names it lists: those in UTF-8.
                QStringList utf8;
                for (const QByteArray &name : order) {
                    if (isUtf8(name))
                        utf8.append(QFile::decodeName('/' + name).mid(1));
                }
                QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), utf8);
            }

            listingOrder = listed;
            VellPublicPrivate::listingBudget = batches ? 32 : budget;
            readingsEnded = 0;
            std::vector<Unlink> unlinks;
            recordedUnlinks = &unlinks;
            const bool removed = DeleteFolder(folder);
            recordedUnlinks = nullptr;
            listingOrder = ListingOrder::AsTheSystemGives;
            VellPublicPrivate::listingBudget = budget;
            QVERIFY(removed);
            QByteArrayList files;
            for (const Unlink &unlink : unlinks) {
                QVERIFY(unlink.succeeded);
                if (!unlink.folder)
                    files.append(unlink.name);
            }
            QCOMPARE(files, order);
            // Each entry once, then the folder; one reading, or one a batch.
            QCOMPARE(int(unlinks.size()), order.size() + 1);
            if (batches)
                QVERIFY2(
                    readingsEnded > 1 && readingsEnded <= order.size(), qPrintable(QString::number(readingsEnded)));
            else
                QCOMPARE(readingsEnded, 1);
        }
    });
}

// A folder read in many runs, each sorted and front-coded on its own, then
// merged: the order of one sort of all its names. The names are made in an
// order of their own, so that the runs overlap and end at different times.
void DeleteFolderTest::largeFolderInRuns_data()
{
    QTest::addColumn<QByteArrayList>("names"); // in the order they are made
    QRandomGenerator random(24);
    QByteArrayList longAscii;
    QByteArrayList longLatin1;
    QByteArrayList shapes;
    for (int i = 0; i < 300; ++i) {
        const QByteArray number = QByteArray::number(i).rightJustified(7, '0');
        longAscii.append(QByteArray(248, 'a') + number);
        longLatin1.append(QByteArray(248, '\xe9') + number);
        for (const char *shape : {"f", "B", "\xc3\xa9", "\xf0\x9f\x98\x80", "\xee\x80\x80", "\xe4\xb8\xad", "\xff"})
            shapes.append(shape + QByteArray::number(i));
    }
    for (QByteArrayList *names : {&longAscii, &longLatin1, &shapes})
        std::shuffle(names->begin(), names->end(), random);
    QTest::newRow("names of 255 bytes that share their beginnings") << longAscii;
    QTest::newRow("names of 255 bytes that are not UTF-8") << longLatin1;
    QTest::newRow("names of every shape") << shapes;
}

void DeleteFolderTest::largeFolderInRuns()
{
    QFETCH(QByteArrayList, names);
    inJail([&] {
        QByteArrayList order = names;
        std::sort(order.begin(), order.end(), [](const QByteArray &a, const QByteArray &b) {
            const int byText = decodedName(a).compare(decodedName(b));
            return byText != 0 ? byText < 0 : a < b;
        });
        const std::size_t runBytes = VellPublicPrivate::listingRunBytes;
        const auto restore = qScopeGuard([runBytes] {
            VellPublicPrivate::listingRunBytes = runBytes;
            VellPublicPrivate::listingDecodesByCodec = false;
        });
        // The order read from the bytes, then by keys from QFile::decodeName.
        for (int round = 0; round < 2; ++round) {
            const QString folder = m_root + QString::number(round);
            QStringList tree;
            for (const QByteArray &name : names)
                tree.append(QStringLiteral("b:") + QString::fromLatin1(name));
            QVERIFY(build(folder, tree));
            VellPublicPrivate::listingDecodesByCodec = round == 1;
            // Four names of 255 bytes, or some forty short ones, a run.
            VellPublicPrivate::listingRunBytes = 1000;
            readingsEnded = 0;
            std::vector<Unlink> unlinks;
            recordedUnlinks = &unlinks;
            const bool removed = DeleteFolder(folder);
            recordedUnlinks = nullptr;
            VellPublicPrivate::listingRunBytes = runBytes;
            VellPublicPrivate::listingDecodesByCodec = false;
            QVERIFY(removed);
            QByteArrayList files;
            for (const Unlink &unlink : unlinks) {
                if (!unlink.folder)
                    files.append(unlink.name);
            }
            QCOMPARE(files, order);
            QCOMPARE(readingsEnded, 1);
        }
    });
}

// A folder whose listing passes the budget goes in batches, each read
// anew: the same removals in the same order, and the same result, as in
// one listing. An entry that the first reading did not see stays, in both:
// a new name, a hard link to a later batch's entry, a new file with the
// inode number of an entry removed already.
void DeleteFolderTest::largeFolderInBatches_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("made"); // after the first removals: "new", "link" or "reuse"; empty: none
    QTest::addColumn<int>("readings"); // in batches

    QStringList tree;
    const QString shapes[]
        = {QStringLiteral("f%1"), QStringLiteral("B%1"), QStringLiteral("\u00e9%1"), QStringLiteral("\U0001F600%1"),
            QStringLiteral("\ue000%1"), QStringLiteral("\u4e2d%1"), QStringLiteral("\u00ff%1"),
            QStringLiteral("\u4e8c%1"), QStringLiteral("%1\ufffd"), QStringLiteral("%1").repeated(40)};
    for (int i = 0; i < 60; ++i) {
        for (const QString &shape : shapes)
            tree.append(shape.arg(i));
        tree.append(QStringLiteral("b:\u00ff%1").arg(i));
    }
    tree.append({QStringLiteral("d1/"), QStringLiteral("d1/x"), QStringLiteral("p:p7")});
    QTest::newRow("names of every shape") << tree << QString() << 9;
    QTest::newRow("a new name made meanwhile") << tree << QStringLiteral("new") << 9;
    QTest::newRow("a hard link to a later entry made meanwhile") << tree << QStringLiteral("link") << 9;
    QTest::newRow("a new file with a removed entry's inode number") << tree << QStringLiteral("reuse") << 9;
}

void DeleteFolderTest::largeFolderInBatches()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, made);
    QFETCH(int, readings);
    inJail([&] {
        const std::size_t budget = VellPublicPrivate::listingBudget;
        const auto restore = qScopeGuard([budget] { VellPublicPrivate::listingBudget = budget; });
        QByteArrayList orders[2];
        bool results[2];
        for (int run = 0; run < 2; ++run) {
            const QString folder = m_root + QStringLiteral("/%1/named").arg(run);
            QVERIFY(build(folder, tree));
            const QByteArray native = QFile::encodeName(folder);
            // Names that share an inode: each is handed out once.
            for (const char *name : {"/hard1", "/\xe4\xb8\xadhard2", "/zhard3"})
                QCOMPARE(::link(QByteArray(native + "/f1").constData(), QByteArray(native + name).constData()), 0);
            struct stat removedFirst;
            QCOMPARE(::stat(QByteArray(native + "/B0").constData(), &removedFirst), 0);
            if (!made.isEmpty()) {
                // After B0, in the first batch; the link is to one of the last.
                hookName = "B1";
                hook = [made, native, removedFirst](int dirFd) {
                    if (made == QLatin1String("link"))
                        ::linkat(dirFd,
                            "\xe4\xba\x8c"
                            "59",
                            dirFd, "made", 0);
                    else
                        ::close(::openat(dirFd, "made", O_WRONLY | O_CREAT, 0644));
                    if (made == QLatin1String("reuse")) {
                        reportedName = "made";
                        reportedInode = removedFirst.st_ino;
                    }
                };
            }
            // Some 8,000 bytes of names: batches of a few dozen entries.
            VellPublicPrivate::listingBudget = run == 0 ? budget : 2048;
            const QStringList qdirOrder
                = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            readingsEnded = 0;
            std::vector<Unlink> unlinks;
            recordedUnlinks = &unlinks;
            results[run] = DeleteFolder(folder);
            recordedUnlinks = nullptr;
            reportedName.clear();
            VellPublicPrivate::listingBudget = budget;
            // The folder's readings, and d1's.
            QCOMPARE(readingsEnded, run == 0 ? 2 : readings);
            // QDir drops the names that are not UTF-8.
            QStringList files;
            for (const Unlink &unlink : unlinks) {
                if (unlink.succeeded && !unlink.folder && unlink.name != "x"
                    && QFile::encodeName(QFile::decodeName(unlink.name)) == unlink.name)
                    files.append(QFile::decodeName(unlink.name));
            }
            QCOMPARE(files, qdirOrder);
            for (const Unlink &unlink : unlinks)
                orders[run].append(unlink.name);
            const QStringList expected = made.isEmpty() ? QStringList {QStringLiteral("p7")}
                                                        : QStringList {QStringLiteral("made"), QStringLiteral("p7")};
            QCOMPARE(left(folder), expected);
        }
        QVERIFY(!results[0]);
        QCOMPARE(results[1], results[0]);
        // Every entry but the FIFO, and the three hard links, once; then the
        // folder itself, which stays.
        QCOMPARE(orders[0].size(), tree.size() - 1 + 3 + 1);
        QCOMPARE(orders[1], orders[0]);
    });
}

// Batches of one or two names that each end on an entry that stays: the
// next batch begins after it, so each is handed out, and named, once.
void DeleteFolderTest::batchesHandEachEntryOnce()
{
    inJail([&] {
        QVERIFY(build(m_root,
            {QStringLiteral("p:a"), QStringLiteral("p:b"), QStringLiteral("p:c"), QStringLiteral("p:d"),
                QStringLiteral("p:e"), QStringLiteral("f")}));
        const std::size_t budget = VellPublicPrivate::listingBudget;
        const auto restore = qScopeGuard([budget] { VellPublicPrivate::listingBudget = budget; });
        VellPublicPrivate::listingBudget = 16;
        QString why;
        QVERIFY(!VellPublicPrivate::deleteFolder(m_root, &why));
        const QString stays = QStringLiteral(": not a file nor a folder, so it stays");
        QCOMPARE(why, QStringLiteral("entries could not be removed: a%1, b%1, c%1 and 2 more").arg(stays));
        QCOMPARE(left(m_root),
            (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                QStringLiteral("e")}));
    });
}

// Entries that the caller cannot both read and write are not listed, so
// they stay. To root every file is readable and writable: this runs as
// another user, who owns the tree.
void DeleteFolderTest::entriesWithoutRightsStay()
{
    QVERIFY(build(m_root,
        {QStringLiteral("a"), QStringLiteral("readonly"), QStringLiteral("writeonly"), QStringLiteral("locked/"),
            QStringLiteral("locked/f"), QStringLiteral("open/"), QStringLiteral("open/g"), QStringLiteral("z")},
        QString()));
    QVERIFY(chownTree(QFileInfo(m_root).path(), Unprivileged::uid(), Unprivileged::gid()));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/readonly"), QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/writeonly"), QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::ExeOwner));

    const QString root = m_root;
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), 0);
    QCOMPARE(left(m_root),
        (QStringList {QStringLiteral("locked/"), QStringLiteral("locked/f"), QStringLiteral("readonly"),
            QStringLiteral("writeonly")}));

    // The same tree goes once the rights are there.
    QVERIFY(QFile::setPermissions(
        m_root + QStringLiteral("/locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/readonly"), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(QFile::setPermissions(m_root + QStringLiteral("/writeonly"), QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(Unprivileged::run([root] { return DeleteFolder(root) ? 1 : 0; }), 1);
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

void DeleteFolderTest::entryAppearsDuringWalk()
{
    inJail([&] {
        QVERIFY(build(m_root, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c/")}, QString()));
        hookName = "a";
        hook = [](int dirFd) {
            const int fd = ::openat(dirFd, "new", O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                ::close(fd);
        };
        hookCalls = 0;
        QVERIFY(!DeleteFolder(m_root));
        QCOMPARE(hookCalls, 1);
        QCOMPARE(left(m_root), QStringList {QStringLiteral("new")});
    });
}

void DeleteFolderTest::entryDisappearsDuringWalk()
{
    inJail([&] {
        QVERIFY(build(
            m_root, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c/"), QStringLiteral("d")}, QString()));
        hookName = "a";
        hook = [](int dirFd) {
            realUnlinkAt(dirFd, "b", 0);
            realUnlinkAt(dirFd, "c", AT_REMOVEDIR);
        };
        hookCalls = 0;
        QVERIFY(DeleteFolder(m_root));
        QCOMPARE(hookCalls, 1);
        QVERIFY(!QFileInfo::exists(m_root));
    });
}

QTEST_APPLESS_MAIN(DeleteFolderTest)

#include "deletefoldertest.moc"
