// DeleteFolder on Windows (run under wine): a chain of nested folders at
// several depths, and one folder of many small files. Each tree is built
// untimed, then only the removal is timed. A plain program: there is no
// benchmark library for the cross build.
//
//   deletefolderwinbench FOLDER [DEPTH...]
//   deletefolderwinbench --remove FOLDER
//
// FOLDER is where the trees are made (a scratch drive, never C:); the depths
// default to 500, 1000 and 1500. Prints one line per tree. With --remove,
// one call on FOLDER and nothing else, for bench/windowsraces.sh.

#include <vellpublic.h>

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdio>

#include <windows.h>

namespace
{

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

bool writeFile(const QString &path)
{
    const HANDLE file
        = ::CreateFileW(native(path), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file != INVALID_HANDLE_VALUE && ::CloseHandle(file);
}

// Folders one inside the other, one file in each. The chain grows at its
// top (a new folder, the chain moved into it), so that no call names a deep
// path: wine resolves a path component by component, which would make
// building alone take the cube of the depth.
bool buildChain(const QString &root, int depth)
{
    const QString top = root + QStringLiteral(".top");
    if (!::CreateDirectoryW(native(root), nullptr) || !writeFile(root + QStringLiteral("\\f")))
        return false;
    for (int level = 1; level < depth; ++level) {
        if (!::CreateDirectoryW(native(top), nullptr) || !writeFile(top + QStringLiteral("\\f"))
            || !::MoveFileW(native(root), native(top + QStringLiteral("\\d")))
            || !::MoveFileW(native(top), native(root)))
            return false;
    }
    return true;
}

bool buildFlat(const QString &root, int files)
{
    if (!::CreateDirectoryW(native(root), nullptr))
        return false;
    for (int i = 0; i < files; ++i) {
        if (!writeFile(root + QStringLiteral("\\file%1.txt").arg(i, 5, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

bool measure(const char *what, int size, const QString &root, bool (*build)(const QString &, int))
{
    QElapsedTimer timer;
    timer.start();
    if (!build(root, size)) {
        std::fprintf(stderr, "deletefolderwinbench: could not build %s %d\n", what, size);
        return false;
    }
    const double built = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const bool removed = DeleteFolder(root);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const bool gone = ::GetFileAttributesW(native(root)) == INVALID_FILE_ATTRIBUTES;
    std::printf("%-6s %6d  built %8.2f s  removed %8.3f s  %s\n", what, size, built, seconds,
        removed && gone ? "ok" : "NOT REMOVED");
    std::fflush(stdout);
    return removed && gone;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: deletefolderwinbench FOLDER [DEPTH...]\n");
        return 2;
    }
    if (argc == 3 && qstrcmp(argv[1], "--remove") == 0)
        return DeleteFolder(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QList<int> depths;
    for (int i = 2; i < argc; ++i)
        depths.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (depths.isEmpty())
        depths = {500, 1000, 1500};
    bool ok = true;
    for (const int depth : depths)
        ok = measure("chain", depth, folder + QStringLiteral("\\chain"), buildChain) && ok;
    ok = measure("flat", 10000, folder + QStringLiteral("\\flat"), buildFlat) && ok;
    return ok ? 0 : 1;
}
