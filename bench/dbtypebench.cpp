// GetDBTypeByFile on its three paths, each beside the plain reading of the
// same file in the same run (autotests/plainreading.h: QFile, then
// QDomDocument::setContent(QFile *) or readAll and QJsonDocument::fromJson,
// then the lookup); the suffix path beside QFileInfo::suffix().toUpper() and
// one QMap lookup.
//
// - XML: the 191-byte sample, 140 KB and 5.3 MB item lists.
// - JSON: 1 KB, 100 KB and 1 MiB, and 100 MB with both readings in a
//   process of their own each (the plain reading's tree would crowd this
//   one), timed there.
// - Peak resident memory of a process of its own that reads a 1 GB
//   descriptor of each format, beyond what it held with Qt and the library
//   loaded.
// - Cost at n, 2n and 4n bytes of realistic and hostile shapes, to show
//   that it grows linearly.
//
// A library benchmark first checks that the library gives the plain
// reading's answer; where it does not (a refusal), the row says so and is
// not timed.

#include "itemlist.h"
#include "plainreading.h"
#include "repeatedcontent.h"

#include <vellpublic.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace
{
// The keys of the library's suffix table, so that the bare lookup walks a
// tree of the same size.
const char *const Suffixes[]
    = {"PKEV", "KEV3", "KEV4", "KEVXS", "KEVJY", "LIMO", "PROX", "TAV", "ROXT", "VAS5", "VAS6", "PVAS", "HUX5", "HUX6",
        "PHUX", "PEL5", "PEL6", "PPEL", "SOV5", "SOV6", "PSOV", "DRU5", "DRU6", "PDRU", "PMEZ", "KUR", "ZOB"};

struct Descriptor
{
    std::string name;
    QString path;
    int dbType;
};

// A JSON descriptor of VASS listing items, pretty-printed as exporters
// write it, of exactly @p bytes bytes.
RepeatedContent jsonItems(qint64 bytes)
{
    return RepeatedContent {"{\n  \"data\": {\n    \"subject\": \"VASS\",\n    \"items\": [\n",
        "      {\"id\": #, \"name\": \"item #\", \"unit\": \"m3\", \"quantity\": 12.5},\n", 0,
        "      {\"id\": 0, \"name\": \"last\", \"unit\": \"m3\", \"quantity\": 0}\n    ]\n  }\n}\n"}
        .fill(bytes);
}

// The XML item list of exactly @p bytes bytes.
RepeatedContent xmlItems(qint64 bytes)
{
    const QByteArray list = itemList(1);
    return RepeatedContent {list.left(list.indexOf("<Item ")),
        "<Item id=\"#\"><Name>item #</Name><Quantity>12.5</Quantity></Item>\n", 0, list.mid(list.indexOf("</Items>"))}
        .fill(bytes);
}

// Declarations of @p count general entities out of a parameter entity.
RepeatedContent parameterDeclarations(qint64 count)
{
    return {"<!DOCTYPE Project [<!ENTITY % d \"", "<!ENTITY e# 'v'>", count,
        "\">%d;]><Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo></Project>"};
}

RepeatedContent longComment(qint64 bytes)
{
    return {"<Project><ProjectInfo><ProjectType>TESSARO</ProjectType></ProjectInfo><!--", QByteArray(1024, 'x'),
        bytes / 1024, "--></Project>"};
}

class Fixture
{
public:
    Fixture()
        : m_small((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
            + QStringLiteral("/vellpublic-dbtypebench-XXXXXX"))
        , m_large(QDir::tempPath() + QStringLiteral("/vellpublic-dbtypebench-XXXXXX"))
    {
        for (int i = 0; i < int(std::size(Suffixes)); ++i)
            m_suffixes.insert(QString::fromLatin1(Suffixes[i]), i + 1);
        const QString sample = m_small.filePath(QStringLiteral("tessaro.xml"));
        QFile::copy(QStringLiteral(VELLPUBLIC_EXAMPLES_DIR "/tessaro.xml"), sample);
        m_xml = {{"xml-sample", sample, 28}, write(m_small, "xml-140kb", "xml", xmlItems(140 << 10), 28),
            write(m_small, "xml-5mb", "xml", xmlItems(qint64(5300) << 10), 28)};
        m_json = {write(m_small, "json-1kb", "json", jsonItems(1000), 14),
            write(m_small, "json-100kb", "json", jsonItems(100000), 14),
            write(m_small, "json-1mib", "json", jsonItems(1 << 20), 14)};
        m_hugeJson = write(m_small, "json-100mb", "json", jsonItems(100000000), 14);
        m_linear = {
            {"xml-items", [](int n) { return xmlItems(qint64(n) << 22); }, "xml", 28},
            {"xml-comment", [](int n) { return longComment(qint64(n) << 23); }, "xml", 28},
            {"xml-parameter-declarations", [](int n) { return parameterDeclarations(2500 * n); }, "xml", 28},
            {"json-items", [](int n) { return jsonItems(qint64(n) << 18); }, "json", 14},
        };
        for (const Linear &linear : m_linear) {
            for (const int n : {1, 2, 4}) {
                const std::string name = linear.name + "-" + std::to_string(n);
                m_written.insert(name, write(m_small, name, linear.suffix, linear.content(n), linear.dbType));
            }
        }
    }

    const QMap<QString, int> &suffixes() const { return m_suffixes; }
    const QList<Descriptor> &xml() const { return m_xml; }
    const QList<Descriptor> &json() const { return m_json; }
    const Descriptor &hugeJson() const { return m_hugeJson; }

    struct Linear
    {
        std::string name;
        RepeatedContent (*content)(int n);
        const char *suffix;
        int dbType;
    };
    const QList<Linear> &linear() const { return m_linear; }

    // The descriptor of shape @p linear at n times its unit size.
    Descriptor linearDescriptor(const Linear &linear, int n) const
    {
        return m_written.value(linear.name + "-" + std::to_string(n));
    }

    // A descriptor of 1 GB of the format @p suffix, on disk; removed when
    // done with.
    Descriptor gigabyte(const char *suffix)
    {
        const qint64 bytes = 1000000000;
        return qstrcmp(suffix, "xml") == 0 ? write(m_large, "xml-1gb", "xml", xmlItems(bytes), 28)
                                           : write(m_large, "json-1gb", "json", jsonItems(bytes), 14);
    }

private:
    static Descriptor write(const QTemporaryDir &dir, const std::string &name, const char *suffix,
        const RepeatedContent &content, int dbType)
    {
        const QString path = dir.filePath(QString::fromStdString(name) + QLatin1Char('.') + QLatin1String(suffix));
        if (!content.write(path))
            std::fprintf(stderr, "dbtypebench: cannot write %s\n", qPrintable(path));
        return {name, path, dbType};
    }

    QTemporaryDir m_small;
    QTemporaryDir m_large;
    QMap<QString, int> m_suffixes;
    QList<Descriptor> m_xml, m_json;
    Descriptor m_hugeJson;
    QList<Linear> m_linear;
    QMap<std::string, Descriptor> m_written;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// Every library benchmark first checks that it measures the real answer.
bool answers(benchmark::State &state, const Descriptor &descriptor)
{
    const int dbType = GetDBTypeByFile(descriptor.path);
    if (dbType == descriptor.dbType)
        return true;
    state.SkipWithError(qPrintable(
        QStringLiteral("the library gives %1 where the plain reading gives %2").arg(dbType).arg(descriptor.dbType)));
    return false;
}

const QString SuffixPath = QStringLiteral("/home/user/projects/office block.vas5");

void suffixLibrary(benchmark::State &state)
{
    if (GetDBTypeByFile(SuffixPath) != 12) {
        state.SkipWithError("wrong DB type for a .vas5 file");
        return;
    }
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

void library(benchmark::State &state, const Descriptor &descriptor)
{
    if (!answers(state, descriptor))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(GetDBTypeByFile(descriptor.path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(descriptor.path).size());
}

void plain(benchmark::State &state, const Descriptor &descriptor)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainReading::dbType(descriptor.path));
    state.SetBytesProcessed(state.iterations() * QFileInfo(descriptor.path).size());
}

// This program, which reads one descriptor in a process of its own when
// started with "--read library|plain <path>".
QString programPath;

// One reading of a descriptor in a fresh process of this program: its
// answer, the time the reading took there, and its peak resident memory
// beyond what the process held once Qt and the library were loaded.
struct ChildRun
{
    int answer = -1;
    double seconds = 0;
    double peakKib = 0;
};
ChildRun inChild(const char *reading, const QString &path)
{
    QProcess child;
    child.start(programPath, {QStringLiteral("--read"), QLatin1String(reading), path});
    ChildRun run;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return run;
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4)
        return run;
    run.answer = fields.at(0).toInt();
    run.seconds = fields.at(1).toDouble() / 1e9;
    run.peakKib = double(qMax<qint64>(0, fields.at(3).toLongLong() - fields.at(2).toLongLong()));
    return run;
}

// The peak resident memory of this process image, in KiB. Not getrusage's
// ru_maxrss, which keeps across exec the peak of the process that forked
// it, a copy of the benchmark's.
qint64 peakResidentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The child's side: the answer, nanoseconds, and resident KiB before and
// at the peak.
int readOnce(const QString &reading, const QString &path)
{
    // The registry and the reader's first use, outside the figure.
    QPublicData::Instance();
    const qint64 before = PlainReading::residentBytes() / 1024;
    QElapsedTimer timer;
    timer.start();
    const int answer = reading == QLatin1String("plain") ? PlainReading::dbType(path) : GetDBTypeByFile(path);
    const qint64 nanoseconds = timer.nsecsElapsed();
    std::printf("%d %lld %lld %lld\n", answer, nanoseconds, before, peakResidentKib());
    return 0;
}

// One reading of @p descriptor in a child per iteration, timed there.
void readInChild(benchmark::State &state, const char *reading, const Descriptor &descriptor)
{
    double peak = 0;
    for (auto _ : state) {
        const ChildRun run = inChild(reading, descriptor.path);
        if (run.answer != descriptor.dbType) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the child gave %1, not %2").arg(run.answer).arg(descriptor.dbType)));
            return;
        }
        state.SetIterationTime(run.seconds);
        peak = qMax(peak, run.peakKib);
    }
    state.counters["peak_rss_kib"] = peak;
    state.SetBytesProcessed(state.iterations() * QFileInfo(descriptor.path).size());
}

// The peak memory of the library reading 1 GB of @p suffix, in a child.
void gigabytePeak(benchmark::State &state, const char *suffix)
{
    const Descriptor descriptor = fixture().gigabyte(suffix);
    const auto removed = qScopeGuard([&] { QFile::remove(descriptor.path); });
    readInChild(state, "library", descriptor);
}

void linear(benchmark::State &state, int shape, int n)
{
    const Descriptor descriptor = fixture().linearDescriptor(fixture().linear().at(shape), n);
    library(state, descriptor);
}

void registerAll()
{
    benchmark::RegisterBenchmark("GetDBTypeByFile/suffix/library", suffixLibrary);
    benchmark::RegisterBenchmark("GetDBTypeByFile/suffix/bare", suffixBare);
    for (const Descriptor &descriptor : fixture().xml() + fixture().json()) {
        benchmark::RegisterBenchmark(("GetDBTypeByFile/" + descriptor.name + "/library").c_str(), library, descriptor);
        benchmark::RegisterBenchmark(("GetDBTypeByFile/" + descriptor.name + "/plain").c_str(), plain, descriptor);
    }
    const Descriptor huge = fixture().hugeJson();
    benchmark::RegisterBenchmark("GetDBTypeByFile/json-100mb-child/library", readInChild, "library", huge)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GetDBTypeByFile/json-100mb-child/plain", readInChild, "plain", huge)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (int shape = 0; shape < fixture().linear().size(); ++shape) {
        for (const int n : {1, 2, 4}) {
            benchmark::RegisterBenchmark(
                ("GetDBTypeByFile/linear/" + fixture().linear().at(shape).name + "/" + std::to_string(n) + "n").c_str(),
                linear, shape, n)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const char *suffix : {"xml", "json"}) {
        benchmark::RegisterBenchmark(
            (std::string("GetDBTypeByFile/") + suffix + "-1gb-peak/library").c_str(), gigabytePeak, suffix)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(1)
            ->Unit(benchmark::kMillisecond);
    }
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--read") == 0)
        return readOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    programPath = QString::fromLocal8Bit(argv[0]);
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const Descriptor &d : fixture().xml() + fixture().json() + QList<Descriptor> {fixture().hugeJson()})
        std::fprintf(stderr, "dbtypebench: %s: %lld bytes\n", d.name.c_str(), QFileInfo(d.path).size());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QPublicData::Destory();
    return 0;
}
