// libFuzzer target for one descriptor reader of GetDBTypeByFile: each input
// becomes the content of a file whose suffix picks the reader
// (VELLPUBLIC_FUZZ_SUFFIX, "json" or "xml"). Besides what the sanitizers
// catch, the result must be one that the reader can give at all, and, on
// Qt 5, the plain reading's, run in a child, wherever that does not crash
// and ends in time, unless the library refused the input by one of its
// bounds (its reason says so).

#include "plainreading.h"
#include "vellpublic.h"
#include "vellpublic_p.h"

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
    QString reason;
    const int dbType = VellPublicPrivate::dbTypeByFile(inputFile, &reason);
    if (!possibleResults.contains(dbType)) {
        std::fprintf(
            stderr, "GetDBTypeByFile gave %d, which no " VELLPUBLIC_FUZZ_SUFFIX " descriptor can give\n", dbType);
        std::abort();
    }
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6's DOM reads with another parser: the plain reading is no reference there.
    if (reason.startsWith(QLatin1String("refused: ")))
        return 0;
    const int plain = PlainReading::inChild(PlainReading::dbType, inputFile, 10);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 alone keeps another of several members with one name than Qt 5,
    // whose choice the library makes: a difference where a name may repeat.
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    if (input.count("\"data\"") > 1 || input.count("\"subject\"") > 1 || input.contains('\\'))
        return 0;
#endif
    if (plain >= 0 && plain != dbType) {
        std::fprintf(stderr, "GetDBTypeByFile gave %d, the plain reading %d\n", dbType, plain);
        std::abort();
    }
#endif
    return 0;
}
