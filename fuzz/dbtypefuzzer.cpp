// libFuzzer target for one descriptor reader of GetDBTypeByFile: each input
// becomes the content of a file whose suffix picks the reader
// (VELLPUBLIC_FUZZ_SUFFIX, "json" or "xml"). Besides what the sanitizers
// catch, the result must be one that the reader can give at all.

#include "vellpublic.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace
{

char folder[] = "/tmp/vellpublic-fuzz-XXXXXX";
QByteArray inputPath;
QString inputFile;
QSet<int> possibleResults;

void removeFolder()
{
    ::unlink(inputPath.constData());
    ::rmdir(folder);
}

bool writeInput(const uint8_t *data, size_t size)
{
    const int fd = ::open(inputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    return ::close(fd) == 0 && written == size;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        std::abort();
    }
    std::atexit(removeFolder);
    inputPath = QByteArray(folder) + "/input." VELLPUBLIC_FUZZ_SUFFIX;
    inputFile = QFile::decodeName(inputPath);

    // The DB types of the subject code table, and the one of the XML reader.
    if (std::strcmp(VELLPUBLIC_FUZZ_SUFFIX, "json") == 0)
        possibleResults = {0, 4, 11, 14, 17, 20, 23, 26, 29, 38, 40};
    else
        possibleResults = {0, 28};

    // The registry lives for the whole run, as in a host; a first input
    // should not count its creation.
    QPublicData::Instance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!writeInput(data, size)) {
        std::perror("writing the input file");
        std::abort();
    }
    const int dbType = GetDBTypeByFile(inputFile);
    if (!possibleResults.contains(dbType)) {
        std::fprintf(
            stderr, "GetDBTypeByFile gave %d, which no " VELLPUBLIC_FUZZ_SUFFIX " descriptor can give\n", dbType);
        std::abort();
    }
    return 0;
}
