// DeleteFolder beside std::filesystem::remove_all and QDir::removeRecursively
// on trees of 100 small files per folder. Each iteration builds a fresh tree
// untimed and times only the removal.
//
// Then one folder of 1,000,000 or 4,000,000 empty files, for three shapes
// of name (short, 255 ASCII bytes, 255 bytes that are not UTF-8): this
// program run again as a host that calls DeleteFolder once, beside rm -rf,
// each in a process of its own; the time, the peak resident size that the
// kernel reports (wait4) and, for the library, its getdents64 calls. For
// reference, the system calls that the library cannot do without, alone:
// this program run as a host that reads the folder once with getdents64 and
// then, in the order read, asks faccessat for each entry's rights and
// removes it with unlinkat; and the same without faccessat, which rm -rf
// does not make either.

#include <vellpublic.h>

#include <QtCore/QDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The file counts given to removeTree() must be multiples of this, since it divides by it to get
// the folders: 10000 files make 100 folders.
constexpr int FilesPerFolder = 100;

// tmpfs where there is one, so that the disk does not set the pace;
// VELLPUBLIC_BENCH_ROOT names another (/dev/shm holds some 3 million inodes
// on a machine of 24 GiB, too few for the folders of 4 million).
std::string benchRoot()
{
    if (const char *root = std::getenv("VELLPUBLIC_BENCH_ROOT"))
        return root;
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return QDir::tempPath().toStdString();
}

// Needs a root that does not exist yet, because mkdir fails on an existing one. Stops at the first
// failure.
bool buildTree(const std::string &root, int folders)
{
    static const char content[] = "small file content\n";
    if (::mkdir(root.c_str(), 0700) != 0)
        return false;
    for (int folder = 0; folder < folders; ++folder) {
        const std::string dir = root + "/folder" + std::to_string(folder);
        if (::mkdir(dir.c_str(), 0700) != 0)
            return false;
        for (int file = 0; file < FilesPerFolder; ++file) {
            const std::string path = dir + "/file" + std::to_string(file) + ".txt";
            // O_EXCL turns an existing file into an error, so a tree that builds holds exactly the
            // files asked for.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
            // The result is kept until the descriptor is closed, so a failed write leaks none.
            // sizeof counts the closing zero byte, hence the minus one: 19 of 20 bytes are
            // written, and a short write counts as failure.
            const bool written = ::write(fd, content, sizeof content - 1) == ssize_t(sizeof content - 1);
            ::close(fd);
            if (!written)
                return false;
        }
    }
    return true;
}

void removeTree(benchmark::State &state, int files, const std::function<bool(const std::string &)> &remove)
{
    const int folders = files / FilesPerFolder;
    // The process id keeps two runs at the same time out of each other's trees.
    const std::string root = benchRoot() + "/vellpublic-deletefolderbench-" + std::to_string(::getpid());
    for (auto _ : state) {
        std::error_code error;
        // Clears what an earlier run may have left. Its error can be ignored, as buildTree() then
        // fails on the existing root.
        std::filesystem::remove_all(root, error);
        if (!buildTree(root, folders)) {
            state.SkipWithError("could not build the tree");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool removed = remove(root);
        const auto end = std::chrono::steady_clock::now();
        // The remover's own word is not enough: the root must also be gone, or a fast failure
        // would pass for a good time.
        if (!removed || ::access(root.c_str(), F_OK) == 0) {
            state.SkipWithError("the tree was not removed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Counts files only, not folders: 20 iterations of 10000 files give 200000 items.
    state.SetItemsProcessed(state.iterations() * files);
}

void library(benchmark::State &state, int files)
{
    removeTree(state, files, [](const std::string &root) { return DeleteFolder(QString::fromStdString(root)); });
}

void removeAll(benchmark::State &state, int files)
{
    removeTree(state, files, [](const std::string &root) {
        std::error_code error;
        // remove_all returns the largest unsigned value on failure, which also passes the test for
        // more than 0, so the error code has to be checked too. A count of 0 means there was
        // nothing to remove.
        return std::filesystem::remove_all(root, error) > 0 && !error;
    });
}

void removeRecursively(benchmark::State &state, int files)
{
    removeTree(
        state, files, [](const std::string &root) { return QDir(QString::fromStdString(root)).removeRecursively(); });
}

const char RemoveArgument[] = "--remove-in-child";
const char SystemCallsArgument[] = "--system-calls-in-child";
const char UnlinksArgument[] = "--unlinks-in-child";

// The name shapes of the flat folder; each name ends in the entry's number.
enum class NameShape { Short, LongAscii, LongNotUtf8 };

std::string flatName(NameShape shape, int i)
{
    char number[16];
    std::snprintf(number, sizeof number, "%07d", i);
    switch (shape) {
    case NameShape::Short:
        return "entry" + std::string(number) + ".dat";
    case NameShape::LongAscii:
        return std::string(248, 'a') + number; // 255 bytes, the most a name holds
    case NameShape::LongNotUtf8:
        return std::string(248, '\xe9') + number; // Latin-1 "\u00e9", not UTF-8
    }
    return std::string();
}

bool buildFlatFolder(const std::string &root, NameShape shape, int entries)
{
    if (::mkdir(root.c_str(), 0700) != 0)
        return false;
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool built = true;
    for (int i = 0; built && i < entries; ++i) {
        const int fd = ::openat(dir, flatName(shape, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        built = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    ::close(dir);
    return built;
}

// Runs @p argv to its end; its peak resident size in KiB, or -1, and what
// it printed.
long peakOfChild(char *const argv[], double &seconds, std::string &output)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::close(pipe[1]);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(pipe[1]);
    char buffer[256];
    for (ssize_t size; (size = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(size));
    ::close(pipe[0]);
    int status = 0;
    struct rusage usage = {};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return usage.ru_maxrss;
}

std::string selfPath()
{
    char path[4096];
    const ssize_t size = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink adds no closing zero byte, so the string is built from the returned size. On
    // failure it is empty, execv cannot run it, and flatPeak() reports an error.
    return size > 0 ? std::string(path, size_t(size)) : std::string();
}

// Who removes the flat folder.
enum class Remover { Library, SystemCalls, Unlinks, Rm };

void flatPeak(benchmark::State &state, Remover remover, NameShape shape, int entries)
{
    const std::string root = benchRoot() + "/vellpublic-deletefolderbench-flat-" + std::to_string(::getpid());
    const bool library = remover == Remover::Library;
    std::string program = remover == Remover::Rm ? std::string("/bin/rm") : selfPath();
    std::string option = library          ? RemoveArgument
        : remover == Remover::SystemCalls ? SystemCallsArgument
        : remover == Remover::Unlinks     ? UnlinksArgument
                                          : "-rf";
    std::string target = root;
    char *const argv[] = {&program[0], &option[0], &target[0], nullptr};
    long peak = 0;
    long getdents = 0;
    for (auto _ : state) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        if (!buildFlatFolder(root, shape, entries)) {
            std::filesystem::remove_all(root, error);
            state.SkipWithError("could not build the folder (a tmpfs holds only so many inodes: set "
                                "VELLPUBLIC_BENCH_ROOT)");
            break;
        }
        double seconds = 0;
        std::string output;
        peak = peakOfChild(argv, seconds, output);
        getdents = std::atol(output.c_str());
        if (peak < 0 || ::access(root.c_str(), F_OK) == 0) {
            state.SkipWithError("the folder was not removed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["peak_rss_kib"] = double(peak);
    if (library)
        state.counters["getdents64_calls"] = double(getdents);
}

// The calls of the library in the host of the flat-folder measures.
std::atomic<long> getdentsCalls {0};

// Fixed iteration counts: building the larger tree takes longer than removing it.
void registerAll()
{
    const std::pair<const char *, void (*)(benchmark::State &, int)> variants[]
        = {{"library", library}, {"remove_all", removeAll}, {"QDir::removeRecursively", removeRecursively}};
    for (const int files : {10000, 100000}) {
        for (const auto &variant : variants) {
            const std::string name = "DeleteFolder/" + std::to_string(files) + "/" + variant.first;
            benchmark::RegisterBenchmark(name.c_str(), variant.second, files)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(files == 10000 ? 20 : 3);
        }
    }
    const struct
    {
        const char *name;
        NameShape shape;
        int entries;
    } flats[] = {{"", NameShape::Short, 1000000}, {"255-ascii-names/", NameShape::LongAscii, 1000000},
        {"255-not-utf8-names/", NameShape::LongNotUtf8, 1000000}, {"255-ascii-names/", NameShape::LongAscii, 4000000},
        {"255-not-utf8-names/", NameShape::LongNotUtf8, 4000000}};
    for (const auto &flat : flats) {
        const std::string name = "DeleteFolder/" + std::to_string(flat.entries) + "-in-one-folder/" + flat.name;
        const std::pair<const char *, Remover> removers[]
            = {{"library", Remover::Library}, {"getdents64+faccessat+unlinkat", Remover::SystemCalls},
                {"getdents64+unlinkat", Remover::Unlinks}, {"rm -rf", Remover::Rm}};
        for (const auto &remover : removers) {
            benchmark::RegisterBenchmark(
                (name + remover.first).c_str(), flatPeak, remover.second, flat.shape, flat.entries)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}
} // namespace

// The library's getdents64 calls land here: the host counts them.
extern "C" ssize_t getdents64(int fd, void *buffer, size_t length)
{
    ++getdentsCalls;
    return ::syscall(SYS_getdents64, fd, buffer, length);
}

// The floor of the flat-folder measures: one reading, then each entry's
// rights asked (where @p askRights) and the entry removed, in the order read.
bool removeBySystemCalls(const char *folder, bool askRights)
{
    const int dir = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    std::string names;
    alignas(struct dirent64) char buffer[32768];
    for (ssize_t size; (size = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0;) {
        for (ssize_t offset = 0; offset < size;) {
            const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer + offset);
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name, std::strlen(entry->d_name) + 1);
            offset += entry->d_reclen;
        }
    }
    bool removed = true;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char *name = names.c_str() + at;
        removed
            = (!askRights || ::faccessat(dir, name, R_OK | W_OK, 0) == 0) && ::unlinkat(dir, name, 0) == 0 && removed;
    }
    ::close(dir);
    return ::rmdir(folder) == 0 && removed;
}

int main(int argc, char **argv)
{
    if (argc == 3 && (std::string(argv[1]) == SystemCallsArgument || std::string(argv[1]) == UnlinksArgument))
        return removeBySystemCalls(argv[2], std::string(argv[1]) == SystemCallsArgument) ? 0 : 1;
    // The host of the peak-memory measure: one call, nothing else.
    if (argc == 3 && std::string(argv[1]) == RemoveArgument) {
        const bool removed = DeleteFolder(QString::fromLocal8Bit(argv[2]));
        std::printf("%ld\n", getdentsCalls.load());
        return removed ? 0 : 1;
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "deletefolderbench: trees under %s\n", benchRoot().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
