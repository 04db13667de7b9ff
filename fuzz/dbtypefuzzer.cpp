// libFuzzer target for one descriptor reader of GetDBTypeByFile: each input
// becomes the content of a file whose suffix picks the reader
// (VELLPUBLIC_FUZZ_SUFFIX, "json" or "xml"), and the differential oracle
// (autotests/descriptororacle.h) judges the library's answer beside the
// plain reading's: the same answer, or 0 with a named refusal. Besides what
// the sanitizers catch, the answer must be one that the reader can give.
//
// The plain reading runs in this process where it cannot crash (every JSON
// input: Qt's parser stops at 1,024 levels; XML without a '!', so without
// a DTD to expand or nest through, and small enough that its recursion
// fits a thread's stack), elsewhere in a child that stays (PlainReading::
// Server). On Qt 6 the build's own readers are no reference: inputs whose
// Qt 5 answer is stored (the seeds and the generated descriptors,
// autotests/generatedanswers.txt) are judged by it, others only by the
// sanitizers and the possible answers.

#include "descriptororacle.h"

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
#include <pthread.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define VELLPUBLIC_LEAK_CHECKED
#endif
#endif

namespace
{

constexpr bool PlainReadingIsReference = QT_VERSION < QT_VERSION_CHECK(6, 0, 0);

char folder[] = "/dev/shm/vellpublic-fuzz-XXXXXX";
QByteArray inputPath;
QString inputFile;
QSet<int> possibleResults;
DescriptorOracle::Qt5Answers storedAnswers;
PlainReading::Server *plainServer = nullptr;

// What the oracle saw, printed at exit.
struct Counts
{
    qint64 inputs = 0;
    qint64 inProcess = 0;
    qint64 inChild = 0;
    qint64 stored = 0;
    qint64 agreed = 0;
    qint64 refused = 0;
    qint64 noReference = 0;
} counts;

void removeInput()
{
    ::unlink(inputPath.constData());
    ::rmdir(folder);
}

void atExit()
{
    delete plainServer;
    plainServer = nullptr;
    removeInput();
    std::fprintf(stderr,
        "oracle: %lld inputs; plain reading %lld in process, %lld in a child, %lld stored; %lld agreed, "
        "%lld named refusals, %lld without reference\n",
        counts.inputs, counts.inProcess, counts.inChild, counts.stored, counts.agreed, counts.refused,
        counts.noReference);
}

bool writeInput(const uint8_t *data, size_t size)
{
    const int fd = ::open(inputPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written
        = PlainReading::writeAll(fd, QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size)));
    return ::close(fd) == 0 && written;
}

// Where the plain reading cannot crash or run long. In every encoding that
// Qt's reader can be switched to, a DTD, comment or CDATA section needs a
// '!', which only EBCDIC writes otherwise, and an encoding declaration
// names EBCDIC.
bool plainReadingIsSafe(const QByteArray &input)
{
    if (std::strcmp(VELLPUBLIC_FUZZ_SUFFIX, "json") == 0)
        return true;
    return input.size() <= 16384 && !input.contains('!') && !input.contains("encoding");
}

// The plain reading on a thread with room for its recursion: without a
// DTD the document nests at most one level per three bytes.
int plainInProcess(const QString &path)
{
    struct Call
    {
        QString path;
        int result = 0;
    } call {path};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, size_t(64) << 20);
    pthread_t thread;
    const auto run = [](void *argument) -> void * {
        Call *c = static_cast<Call *>(argument);
#ifdef VELLPUBLIC_LEAK_CHECKED
        // Qt 5's parser leaks the values it drops of a repeated name; the
        // suppression of that leak cannot match when its stack is deeper
        // than the sanitizer keeps. The leaks of the plain reading are Qt's.
        __lsan::ScopedDisabler leaksOfQt;
#endif
        c->result = PlainReading::dbType(c->path);
        return nullptr;
    };
    if (pthread_create(&thread, &attributes, run, &call) != 0 || pthread_join(thread, nullptr) != 0) {
        std::perror("pthread_create");
        std::abort();
    }
    return call.result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!::mkdtemp(folder)) {
        // No /dev/shm: the temporary folder.
        std::strcpy(folder, "/tmp/vellpublic-fuzz-XXXXXX");
        if (!::mkdtemp(folder)) {
            std::perror("mkdtemp");
            std::abort();
        }
    }
    inputPath = QByteArray(folder) + "/input." VELLPUBLIC_FUZZ_SUFFIX;
    inputFile = QFile::decodeName(inputPath);

    // The DB types of the subject code table, and the one of the XML reader.
    if (std::strcmp(VELLPUBLIC_FUZZ_SUFFIX, "json") == 0)
        possibleResults = {0, 4, 11, 14, 17, 20, 23, 26, 29, 38, 40};
    else
        possibleResults = {0, 28};

    if (!storedAnswers.load(QStringLiteral(VELLPUBLIC_FUZZ_ANSWERS))) {
        std::fprintf(stderr, "cannot read %s\n", VELLPUBLIC_FUZZ_ANSWERS);
        std::abort();
    }
    // The registry lives for the whole run, as in a host; a first input
    // should not count its creation. The child forks before any input.
    QPublicData::Instance();
    if (PlainReadingIsReference) {
        plainServer = new PlainReading::Server(PlainReading::dbType, 3000);
        if (!plainServer->start()) {
            std::perror("fork");
            std::abort();
        }
    }
    std::atexit(atExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!writeInput(data, size)) {
        std::perror("writing the input file");
        std::abort();
    }
    ++counts.inputs;
    const PlainReading::Reading library = DescriptorOracle::library(inputFile);
    if (!possibleResults.contains(library.dbType)) {
        std::fprintf(stderr, "GetDBTypeByFile gave %d, which no " VELLPUBLIC_FUZZ_SUFFIX " descriptor can give\n",
            library.dbType);
        std::abort();
    }
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    int plain = PlainReading::TimedOut;
    if (PlainReadingIsReference && plainReadingIsSafe(input)) {
        plain = plainInProcess(inputFile);
        ++counts.inProcess;
    } else if (PlainReadingIsReference) {
        plain = plainServer->read(inputFile);
        ++counts.inChild;
    } else if (storedAnswers.contains(input)) {
        plain = storedAnswers.answer(input);
        ++counts.stored;
    } else {
        return 0;
    }
    switch (DescriptorOracle::judge(library, plain)) {
    case DescriptorOracle::Verdict::Agrees:
        ++counts.agreed;
        break;
    case DescriptorOracle::Verdict::Refused:
        ++counts.refused;
        break;
    case DescriptorOracle::Verdict::NoReference:
        ++counts.noReference;
        break;
    case DescriptorOracle::Verdict::Differs:
        std::fprintf(stderr, "the oracle: %s\n", DescriptorOracle::describe(library, plain).constData());
        // libFuzzer keeps the input as its artifact; abort() runs no atexit().
        removeInput();
        std::abort();
    }
    return 0;
}
