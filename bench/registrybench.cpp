// The registry's lookups, ns per call, and Instance() once the registry
// exists. The scoring tables are filled through a derived class, as a host
// that needs them would.

#include "../src/publicdata/publicdataprobe.h"

#include <vellpublic.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

// Fetches the instance once and keeps the pointer, so the lookup benchmarks don't time Instance()
// on every iteration. The pointer is never refreshed, so nothing may call this after main has
// called Destory().
QPublicData *registry()
{
    static QPublicData *const instance = QPublicData::Instance();
    return instance;
}

PublicDataProbe &scoring()
{
    // The lambda runs once, on the first call, and fills the tables before the pointer is stored,
    // so no caller sees them empty. This object is separate from the one registry() returns and is
    // destroyed only after main returns.
    static const std::unique_ptr<PublicDataProbe> tables = [] {
        auto filled = std::make_unique<PublicDataProbe>();
        filled->initScoringTables();
        return filled;
    }();
    return *tables;
}

void instance(benchmark::State &state)
{
    // Makes the registry exist before timing starts, even when a filter selects this benchmark
    // alone.
    registry();
    for (auto _ : state)
        benchmark::DoNotOptimize(QPublicData::Instance());
}

// The id comes from the BENCHMARK_CAPTURE lines below: 1001 for the row case, 505 for the
// fallback.
void statusByType(benchmark::State &state, int id)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(registry()->GetStatusByType(id));
}

void remarkByErrorId(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(registry()->GetRemarkByErrorId(1001));
}

void remarkByErrorIdOut(benchmark::State &state)
{
    // Declared outside the loop, so every iteration writes to the same string and its construction
    // isn't timed.
    QString remark;
    for (auto _ : state) {
        benchmark::DoNotOptimize(registry()->GetRemarkByErrorId(1001, remark));
        // DoNotOptimize covers only the return value; the clobber makes the compiler treat the
        // write to remark as observed too.
        benchmark::ClobberMemory();
    }
}

void projectDBType(benchmark::State &state)
{
    // Built before the loop, so that only the lookup is timed.
    const QString suffix = QStringLiteral("VAS5");
    for (auto _ : state)
        benchmark::DoNotOptimize(registry()->GetProjectDBType(suffix));
}

void projectJsonDBType(benchmark::State &state)
{
    const QString subject = QStringLiteral("VASS");
    for (auto _ : state)
        benchmark::DoNotOptimize(registry()->GetProjectJsonDBType(subject));
}

void subjectByDBType(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(registry()->GetSubjectByDBType(12));
}

void analyticSystemName(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scoring().AnalyticSystemName(9));
}

void effectiveSystem(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(scoring().GetEffectiveSystem(9));
}

void onlineScoreType(benchmark::State &state)
{
    const QString code = QStringLiteral("TESSARO");
    int type = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scoring().GetOnlineScoreType(code, type));
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(instance)->Name("QPublicData::Instance/after the first call");
BENCHMARK_CAPTURE(statusByType, row, 1001)->Name("GetStatusByType/row");
BENCHMARK_CAPTURE(statusByType, fallback, 505)->Name("GetStatusByType/fallback");
BENCHMARK(remarkByErrorId)->Name("GetRemarkByErrorId");
BENCHMARK(remarkByErrorIdOut)->Name("GetRemarkByErrorId/out-parameter");
BENCHMARK(projectDBType)->Name("GetProjectDBType");
BENCHMARK(projectJsonDBType)->Name("GetProjectJsonDBType");
BENCHMARK(subjectByDBType)->Name("GetSubjectByDBType");
BENCHMARK(analyticSystemName)->Name("AnalyticSystemName");
BENCHMARK(effectiveSystem)->Name("GetEffectiveSystem");
BENCHMARK(onlineScoreType)->Name("GetOnlineScoreType");

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv; any left over end the run before a
    // benchmark has created the registry.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QPublicData::Destory();
    return 0;
}
