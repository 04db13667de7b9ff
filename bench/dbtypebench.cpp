// GetDBTypeByFile on its three paths, each beside the least that a caller
// would write by hand: the suffix path beside QFileInfo::suffix().toUpper()
// and one QMap lookup, the JSON path beside a read and QJsonDocument parse,
// the XML path beside a QDomDocument parse of the open file. It also prints
// the peak memory of either reading of a 50 MB descriptor, each in a child.

#include "itemlist.h"

#include <vellpublic.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <QtXml/QDomDocument>

#include <benchmark/benchmark.h>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
// The keys of the library's suffix table, so that the bare lookup walks a
// tree of the same size.
const char *const Suffixes[]
    = {"PKEV", "KEV3", "KEV4", "KEVXS", "KEVJY", "LIMO", "PROX", "TAV", "ROXT", "VAS5", "VAS6", "PVAS", "HUX5", "HUX6",
        "PHUX", "PEL5", "PEL6", "PPEL", "SOV5", "SOV6", "PSOV", "DRU5", "DRU6", "PDRU", "PMEZ", "KUR", "ZOB"};

// Ties a file to the number GetDBTypeByFile must return for it, so that answers() can reject a run
// whose result is wrong.
struct Descriptor
{
    QString path;
    int dbType;
};

// Owns the files that the descriptor benchmarks read. A Descriptor holds only a path into m_dir,
// which QTemporaryDir deletes with the Fixture, so none is usable after that.
class Fixture
{
public:
    // The files go to shared memory where it exists, which keeps disk speed out of the timings.
    // QTemporaryDir replaces the trailing XXXXXX to make the name unique.
    Fixture()
        : m_dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
            + QStringLiteral("/vellpublic-dbtypebench-XXXXXX"))
    {
        // The value is only the position plus one: VAS5, tenth in the table, maps to 10, while
        // suffixLibrary expects 12 from the library. suffixBare compares the number with nothing,
        // and the lookup costs the same.
        for (int i = 0; i < int(std::size(Suffixes)); ++i)
            m_suffixes.insert(QString::fromLatin1(Suffixes[i]), i + 1);

        const QString examples = QStringLiteral(VELLPUBLIC_EXAMPLES_DIR);
        // The examples are copied beside the generated files, so that small and large descriptors
        // are read from the same file system.
        m_smallJson = copy(examples + QStringLiteral("/vass.json"), 14);
        m_smallXml = copy(examples + QStringLiteral("/tessaro.xml"), 28);

        // Some 100 KB each: a descriptor that lists its project's items.
        QByteArray json = "{\"data\": {\"subject\": \"VASS\", \"items\": [";
        for (int i = 0; i < 2000; ++i) {
            const QByteArray n = QByteArray::number(i);
            // Item 0 follows a bare line break and each later one a comma as well, so the array
            // ends without a trailing comma, which JSON forbids.
            json += QByteArray(i ? ",\n" : "\n") + "{\"id\": " + n + ", \"name\": \"item " + n
                + "\", \"quantity\": 12.5}";
        }
        json += "\n]}}\n";
        m_largeJson = write(QStringLiteral("large.json"), json, 14);
        m_largeXml = write(QStringLiteral("large.xml"), itemList(2000), 28);
        m_hugeXml = write(QStringLiteral("huge.xml"), itemList(72000), 28);
    }

    const QMap<QString, int> &suffixes() const { return m_suffixes; }
    Descriptor json(bool large) const { return large ? m_largeJson : m_smallJson; }
    Descriptor xml(bool large) const { return large ? m_largeXml : m_smallXml; }
    Descriptor hugeXml() const { return m_hugeXml; }

private:
    Descriptor copy(const QString &from, int dbType)
    {
        const QString to = m_dir.filePath(QFileInfo(from).fileName());
        QFile::copy(from, to);
        return {to, dbType};
    }

    // The QFile closes, and so flushes, when it goes out of scope, before a caller can open the
    // returned path.
    Descriptor write(const QString &name, const QByteArray &content, int dbType)
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
        return {file.fileName(), dbType};
    }

    QTemporaryDir m_dir;
    QMap<QString, int> m_suffixes;
    Descriptor m_smallJson, m_smallXml, m_largeJson, m_largeXml, m_hugeXml;
};

// The files are built on the first call, which registerAll() makes, so their cost falls in no
// timing.
const Fixture &fixture()
{
    static const Fixture instance;
    return instance;
}

// Every library benchmark first checks that it measures the real answer.
bool answers(benchmark::State &state, const Descriptor &descriptor)
{
    if (GetDBTypeByFile(descriptor.path) == descriptor.dbType)
        return true;
    state.SkipWithError(qPrintable(QStringLiteral("wrong DB type for ") + descriptor.path));
    return false;
}

const QString SuffixPath = QStringLiteral("/home/user/projects/office block.vas5");

void suffixLibrary(benchmark::State &state)
{
    if (!answers(state, {SuffixPath, 12}))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDBTypeByFile(SuffixPath));
}

void suffixBare(benchmark::State &state)
{
    // Fetched before the loop, so that the guard on the static in fixture() is not timed.
    const QMap<QString, int> &suffixes = fixture().suffixes();
    // suffix() gives "vas5" and toUpper() "VAS5", the form of the keys. A missing key would give
    // 0, which no entry holds.
    for (auto _ : state)
        benchmark::DoNotOptimize(suffixes.value(QFileInfo(SuffixPath).suffix().toUpper()));
}

void descriptorLibrary(benchmark::State &state, const Descriptor &descriptor)
{
    if (!answers(state, descriptor))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDBTypeByFile(descriptor.path));
}

void jsonBare(benchmark::State &state, const Descriptor &descriptor)
{
    // Opening the file and freeing the document fall inside the loop, so both are timed along with
    // the parse.
    for (auto _ : state) {
        QFile file(descriptor.path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        benchmark::DoNotOptimize(document.isObject());
    }
}

void xmlBare(benchmark::State &state, const Descriptor &descriptor)
{
    for (auto _ : state) {
        QFile file(descriptor.path);
        file.open(QIODevice::ReadOnly);
        QDomDocument document;
        // The false turns namespace processing off. domReading() passes the same, so time and
        // memory are measured on the same kind of parse.
        benchmark::DoNotOptimize(document.setContent(&file, false));
    }
}

void registerAll()
{
    benchmark::RegisterBenchmark("GetDBTypeByFile/suffix/library", suffixLibrary);
    benchmark::RegisterBenchmark("GetDBTypeByFile/suffix/bare", suffixBare);
    // Library and bare are registered in turn and run in that order, so the two figures to compare
    // are printed together.
    for (const bool large : {false, true}) {
        const std::string size = large ? "large" : "small";
        const Descriptor json = fixture().json(large);
        const Descriptor xml = fixture().xml(large);
        benchmark::RegisterBenchmark(("GetDBTypeByFile/json-" + size + "/library").c_str(), descriptorLibrary, json);
        benchmark::RegisterBenchmark(("GetDBTypeByFile/json-" + size + "/bare").c_str(), jsonBare, json);
        benchmark::RegisterBenchmark(("GetDBTypeByFile/xml-" + size + "/library").c_str(), descriptorLibrary, xml);
        benchmark::RegisterBenchmark(("GetDBTypeByFile/xml-" + size + "/bare").c_str(), xmlBare, xml);
    }
    benchmark::RegisterBenchmark("GetDBTypeByFile/xml-5mb/library", descriptorLibrary, fixture().hugeXml());
    benchmark::RegisterBenchmark("GetDBTypeByFile/xml-5mb/bare", xmlBare, fixture().hugeXml());
}

#ifdef Q_OS_UNIX
// The peak resident memory, in MB, of a child that runs @p reading of @p path.
double childPeak(int (*reading)(const QString &), const QString &path)
{
    // fork copies the stdio buffers, so text still pending here could otherwise be printed by both
    // processes.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // _exit skips static destructors. A normal exit would destroy the child's copy of the Fixture
    // and delete the directory that the parent's benchmarks still read.
    if (child == 0)
        ::_exit(reading(path));
    int status = 0;
    rusage usage = {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return -1;
    // Linux counts ru_maxrss in KiB, so 204800 gives 200. The figure covers the whole child, pages
    // shared with the parent included, not just what the reading allocates.
    return double(usage.ru_maxrss) / 1024;
}

int libraryReading(const QString &path)
{
    return GetDBTypeByFile(path);
}

int domReading(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    return file.open(QIODevice::ReadOnly) && document.setContent(&file, false) ? 28 : 0;
}

void reportPeakMemory()
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("peak.xml")));
    if (!file.open(QIODevice::WriteOnly) || file.write(itemList(670000)) < 0)
        return;
    file.close();
    // C++ leaves the order of the two childPeak() calls open. Each measures a child of its own and
    // waits for it, so either order will do.
    std::fprintf(stderr,
        "dbtypebench: peak resident memory for a %lld-byte descriptor: %.1f MB, beside %.1f MB for "
        "QDomDocument::setContent\n",
        file.size(), childPeak(libraryReading, file.fileName()), childPeak(domReading, file.fileName()));
}
#endif
} // namespace

int main(int argc, char **argv)
{
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::fprintf(stderr, "dbtypebench: JSON %lld and %lld bytes, XML %lld and %lld bytes\n",
        QFileInfo(fixture().json(false).path).size(), QFileInfo(fixture().json(true).path).size(),
        QFileInfo(fixture().xml(false).path).size(), QFileInfo(fixture().xml(true).path).size());
#ifdef Q_OS_UNIX
    // Done before the benchmarks run, so that memory they leave in the parent is not inherited by
    // the measured children.
    reportPeakMemory();
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Stays behind the last benchmark, since nothing after it calls the library again.
    QPublicData::Destory();
    return 0;
}
