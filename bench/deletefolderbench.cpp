// DeleteFolder beside std::filesystem::remove_all and QDir::removeRecursively
// on trees of 100 small files per folder. Each iteration builds a fresh tree
// untimed and times only the removal.

#include <vellpublic.h>

#include <QtCore/QDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int FilesPerFolder = 100;

// tmpfs where there is one, so that the disk does not set the pace.
std::string benchRoot()
{
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error))
        return "/dev/shm";
    return QDir::tempPath().toStdString();
}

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
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                return false;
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
    const std::string root = benchRoot() + "/vellpublic-deletefolderbench-" + std::to_string(::getpid());
    for (auto _ : state) {
        std::error_code error;
        std::filesystem::remove_all(root, error);
        if (!buildTree(root, folders)) {
            state.SkipWithError("could not build the tree");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        const bool removed = remove(root);
        const auto end = std::chrono::steady_clock::now();
        if (!removed || ::access(root.c_str(), F_OK) == 0) {
            state.SkipWithError("the tree was not removed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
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
        return std::filesystem::remove_all(root, error) > 0 && !error;
    });
}

void removeRecursively(benchmark::State &state, int files)
{
    removeTree(
        state, files, [](const std::string &root) { return QDir(QString::fromStdString(root)).removeRecursively(); });
}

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
}
} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "deletefolderbench: trees under %s\n", benchRoot().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
