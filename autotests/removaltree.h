#ifndef REMOVALTREE_H
#define REMOVALTREE_H

// One notation for a tree that a removal test builds and for what is left
// of it, shared by the POSIX and the Windows removal tests, and the table
// of removal cases that both run.
//
// A tree is a list of entries, parents before what they hold:
//   "name"          a file
//   "name/"         a folder
//   "a/b/name"      inside a folder listed before it (the POSIX tests
//                   make the folders above a folder that is not)
// An entry may begin with marks, each a letter and a colon:
//   "r:"  read-only (on POSIX: no write right)
//   "h:"  hidden, "s:" system (Windows attributes)
//   "p:"  a FIFO, "k:" a socket (POSIX)
//   "b:"  the name's characters are its bytes (U+0000 to U+00FF), for names
//         that are not valid in the file-name encoding (POSIX)
//   "l:"  a symbolic link: "l:name=target", "@" in the target standing for
//         the folder beside the tree that must survive
// What is left is written the same way, without marks, in QString order.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVector>

namespace RemovalTree
{

struct Entry
{
    QString path; // relative to the tree, without the trailing "/"
    bool folder = false;
    QString marks; // the mark letters, "rh" for "r:h:"
    QString target; // of a link
    bool hasMark(char mark) const { return marks.contains(QLatin1Char(mark)); }
};

inline Entry parse(QString line)
{
    Entry entry;
    while (line.size() > 2 && line.at(1) == QLatin1Char(':') && line.at(0).isLower()) {
        entry.marks += line.at(0);
        line = line.mid(2);
    }
    if (entry.hasMark('l')) {
        const int equals = line.indexOf(QLatin1Char('='));
        entry.target = line.mid(equals + 1);
        line.truncate(equals);
    }
    entry.folder = line.endsWith(QLatin1Char('/'));
    entry.path = entry.folder ? line.chopped(1) : line;
    return entry;
}

// What is left, as written: @p paths relative to the tree, @p isFolder
// telling which are folders.
template<typename IsFolder> QStringList written(const QStringList &paths, IsFolder isFolder)
{
    QStringList left;
    for (const QString &path : paths)
        left.append(isFolder(path) ? path + QLatin1Char('/') : path);
    left.sort();
    return left;
}

// A removal case: the tree, whether the named folder goes, and what is left.
struct Case
{
    const char *name;
    QStringList tree;
    bool removed;
    QStringList left;
};

// Cases whose answer is the same on every platform.
inline QVector<Case> cases()
{
    QStringList deep;
    for (int level = 1; level <= 40; ++level)
        deep.append(QStringLiteral("d/").repeated(level));
    deep.append(deep.last() + QStringLiteral("f"));
    return {
        {"an empty folder", {}, true, {}},
        {"files, hidden ones among them", {QStringLiteral("a"), QStringLiteral(".hidden"), QStringLiteral("z")}, true,
            {}},
        {"a sub-folder with files, then a file",
            {QStringLiteral("a/"), QStringLiteral("a/x"), QStringLiteral("a/.y"), QStringLiteral("b")}, true, {}},
        {"nested folders, some empty",
            {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/b/c/"), QStringLiteral("a/b/c/f"),
                QStringLiteral("a/e/"), QStringLiteral(".h/"), QStringLiteral(".h/i/")},
            true, {}},
        {"names that are not ASCII",
            {QStringLiteral("\u5de5\u7a0b/"), QStringLiteral("\u5de5\u7a0b/\u63cf\u8ff0.json"),
                QStringLiteral("caf\u00e9"), QStringLiteral("\U0001F600")},
            true, {}},
        {"names with spaces and dots inside",
            {QStringLiteral("a b/"), QStringLiteral("a b/c.d.e"), QStringLiteral("..x")}, true, {}},
        {"forty levels", deep, true, {}},
        {"a read-only file stays, and so does its folder",
            {QStringLiteral("a"), QStringLiteral("r:b"), QStringLiteral("c/"), QStringLiteral("c/d")}, false,
            {QStringLiteral("b")}},
        {"a read-only file deep inside",
            {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("r:a/b/x"), QStringLiteral("a/b/y"),
                QStringLiteral("c")},
            false, {QStringLiteral("a/"), QStringLiteral("a/b/"), QStringLiteral("a/b/x")}},
    };
}

} // namespace RemovalTree

#endif // REMOVALTREE_H
