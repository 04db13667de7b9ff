// Double2String beside QString::number alone, over a mix of values and
// precisions. std::to_chars is shown for reference only: it rounds exact
// ties to even (0.125 to two decimals is "0.12"), Qt rounds them away from
// zero ("0.13"), so it cannot stand in for Qt's formatting.

#include <vellpublic.h>

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstddef>

namespace
{
struct Case
{
    double value;
    int precision;
};

// Prices, quantities and rates as a cost estimate holds them.
const Case Cases[] = {
    {3.14159, 2},
    {2.5, 3},
    {100.0, 2},
    {-1.2, 3},
    {1234567.891, 4},
    {0.004, 2},
    {42.0, 0},
    {0.125, 2},
    {98765.4321, 2},
    {-0.75, 4},
    {12.5, 6},
    {0.000123, 8},
    {7.0, 3},
    {-15.05, 2},
    {3.3333333333, 10},
    {250000.0, 2},
};
constexpr std::size_t CaseCount = std::size(Cases);

void library(benchmark::State &state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const Case &c = Cases[i++ % CaseCount];
        benchmark::DoNotOptimize(Double2String(c.value, c.precision));
    }
}

void qtNumber(benchmark::State &state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        const Case &c = Cases[i++ % CaseCount];
        benchmark::DoNotOptimize(QString::number(c.value, 'f', c.precision));
    }
}

void toChars(benchmark::State &state)
{
    std::size_t i = 0;
    char buffer[64];
    for (auto _ : state) {
        const Case &c = Cases[i++ % CaseCount];
        const auto result
            = std::to_chars(buffer, buffer + sizeof buffer, c.value, std::chars_format::fixed, c.precision);
        benchmark::DoNotOptimize(result.ptr);
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(library)->Name("Double2String/library");
BENCHMARK(qtNumber)->Name("Double2String/QString::number");
BENCHMARK(toChars)->Name("Double2String/std::to_chars");

BENCHMARK_MAIN();
