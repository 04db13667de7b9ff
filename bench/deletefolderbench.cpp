// DeleteFolder beside std::filesystem::remove_all and QDir::removeRecursively
// on trees of 100 small files per folder. Each iteration builds a fresh tree
// untimed and times only the removal.
//
// Then the peak memory of removing one folder of 1,000,000 empty files, for
// three shapes of name (short, 255 ASCII bytes, 255 bytes of mostly
// two-byte UTF-8): this program run again as a host that calls DeleteFolder
// once, beside rm -rf, each in a process of its own whose peak resident size
// the kernel reports (wait4).

#include <vellpublic.h>

#include <QtCore/QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The file counts given to removeTree() must be multiples of this, since it divides by it to get
// the folders: 10000 files make 100 folders.
constexpr int FilesPerFolder = 100;

// tmpfs where there is one, so that the disk does not set the pace.
std::string benchRoot()
{
    // With an error code the check gives false for a path it cannot examine, where the other
    // overload would throw.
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

constexpr int FlatEntries = 1000000;
// main() takes this as the first of exactly two arguments, the folder being the second; flatPeak()
// builds its argument list to match.
const char RemoveArgument[] = "--remove-in-child";

// The name shapes of the flat folder; each name ends in the entry's number.
enum class NameShape { Short, LongAscii, LongNonAscii };

std::string flatName(NameShape shape, int i)
{
    char number[16];
    // Seven digits hold every number below FlatEntries and keep all names of a shape equally long:
    // 42 gives "0000042", so the short name is "entry0000042.dat".
    std::snprintf(number, sizeof number, "%07d", i);
    switch (shape) {
    case NameShape::Short:
        return "entry" + std::string(number) + ".dat";
    case NameShape::LongAscii:
        return std::string(248, 'a') + number; // 255 bytes, the most a name holds
    case NameShape::LongNonAscii: {
        std::string name;
        // 124 characters of two bytes and seven digits make 248 + 7 = 255 bytes, yet only 131
        // characters.
        for (int c = 0; c < 124; ++c)
            name += "\xc3\xa9"; // U+00E9
        return name + number;
    }
    }
    return std::string();
}

bool buildFlatFolder(const std::string &root, NameShape shape)
{
    if (::mkdir(root.c_str(), 0700) != 0)
        return false;
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool built = true;
    for (int i = 0; built && i < FlatEntries; ++i) {
        // Opening relative to the folder's descriptor spares the kernel from resolving the root
        // path a million times.
        const int fd = ::openat(dir, flatName(shape, i).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        built = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    }
    ::close(dir);
    return built;
}

// Runs @p argv to its end; its peak resident size in KiB, or -1.
long peakOfChild(char *const argv[], double &seconds)
{
    // The time spans fork, program start, removal and exit, for the library's host and for rm
    // alike.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    // A signal, a nonzero exit status and the 127 of a failed execv all end here, so a peak is
    // returned only for a run that reported success. The caller's seconds is then left unset.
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

void flatPeak(benchmark::State &state, bool library, NameShape shape)
{
    const std::string root = benchRoot() + "/vellpublic-deletefolderbench-flat-" + std::to_string(::getpid());
    // execv takes pointers to non-const characters, hence these local copies. argv points into
    // them, so they must not be changed or go out of scope while it is in use.
    std::string program = library ? selfPath() : std::string("/bin/rm");
    std::string option = library ? RemoveArgument : "-rf";
    std::string target = root;
    char *const argv[] = {&program[0], &option[0], &target[0], nullptr};
    long peak = 0;
    for (auto _ : state) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        if (!buildFlatFolder(root, shape)) {
            state.SkipWithError("could not build the folder");
            break;
        }
        double seconds = 0;
        peak = peakOfChild(argv, seconds);
        if (peak < 0 || ::access(root.c_str(), F_OK) == 0) {
            state.SkipWithError("the folder was not removed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    // Holds the peak of the last iteration, which is the only one, as registerAll() asks for a
    // single iteration.
    state.counters["peak_rss_kib"] = double(peak);
}

// Fixed iteration counts: building the larger tree takes longer than removing it.
void registerAll()
{
    const std::pair<const char *, void (*)(benchmark::State &, int)> variants[]
        = {{"library", library}, {"remove_all", removeAll}, {"QDir::removeRecursively", removeRecursively}};
    for (const int files : {10000, 100000}) {
        for (const auto &variant : variants) {
            const std::string name = "DeleteFolder/" + std::to_string(files) + "/" + variant.first;
            // The count is passed on to the variant as its second argument. UseManualTime makes
            // the report use the time from SetIterationTime(), which leaves out the building of
            // the tree.
            benchmark::RegisterBenchmark(name.c_str(), variant.second, files)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(files == 10000 ? 20 : 3);
        }
    }
    const std::pair<const char *, NameShape> shapes[] = {{"", NameShape::Short},
        {"255-ascii-names/", NameShape::LongAscii}, {"255-non-ascii-names/", NameShape::LongNonAscii}};
    for (const auto &shape : shapes) {
        const std::string flat = "DeleteFolder/" + std::to_string(FlatEntries) + "-in-one-folder/" + shape.first;
        // This library is a bool that hides the function of the same name within the loop; it
        // picks the program that flatPeak() runs.
        for (const bool library : {true, false}) {
            benchmark::RegisterBenchmark(
                (flat + (library ? "library" : "rm -rf")).c_str(), flatPeak, library, shape.second)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}
} // namespace

// The exit status is what peakOfChild() reads: 0 if DeleteFolder succeeded, 1 if not. The test
// stands ahead of registerAll(), so the benchmark setup does not add to the measured memory.
int main(int argc, char **argv)
{
    // The host of the peak-memory measure: one call, nothing else.
    if (argc == 3 && std::string(argv[1]) == RemoveArgument)
        return DeleteFolder(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "deletefolderbench: trees under %s\n", benchRoot().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
