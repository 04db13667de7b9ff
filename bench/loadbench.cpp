// Loading and unloading the library in a process that already has Qt
// loaded, and the allocations that loading makes. Loading builds the shared
// string constants; those from 8-bit literals allocate once each, those made
// with QStringLiteral not at all.
//
// The allocator counter sees the dynamic loader's own allocations too, so a
// control library with the same dependencies and nothing to build is
// counted the same way and taken off.

#include "allocationcounter.h"

#include <QtCore/QString>

#include <QTextCodec>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <dlfcn.h>

namespace
{
struct LoadCounts
{
    AllocationCounter::Counts load;
    AllocationCounter::Counts unload;
};

bool loaded(const char *file)
{
    void *handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle;
}

bool loadAndUnload(const char *file, LoadCounts *counts = nullptr)
{
    if (counts)
        AllocationCounter::start();
    void *handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (counts) {
        counts->load = AllocationCounter::stop();
        AllocationCounter::start();
    }
    const bool closed = handle && dlclose(handle) == 0;
    if (counts)
        counts->unload = AllocationCounter::stop();
    // Unless the library really goes, the next dlopen costs nothing.
    return closed && !loaded(file);
}

void load(benchmark::State &state, const char *file)
{
    LoadCounts counts;
    if (!loadAndUnload(file) || !loadAndUnload(file, &counts)) {
        state.SkipWithError(dlerror());
        return;
    }
    for (auto _ : state) {
        if (!loadAndUnload(file)) {
            state.SkipWithError("the library stayed loaded");
            break;
        }
    }
    state.counters["allocations_at_load"] = double(counts.load.allocations());
    state.counters["frees_at_unload"] = double(counts.unload.frees);
}

// The library's own allocations at load: its count less the control's,
// both measured after a first load and unload that warms the loader up.
void ownAllocations(benchmark::State &state)
{
    LoadCounts library, control;
    for (auto _ : state) {
        if (!loadAndUnload(VELLPUBLIC_LIBRARY_FILE, &library) || !loadAndUnload(LOAD_CONTROL_FILE, &control)) {
            state.SkipWithError(dlerror());
            return;
        }
    }
    state.counters["allocations_at_load"] = double(library.load.allocations()) - double(control.load.allocations());
    state.counters["frees_at_unload"] = double(library.unload.frees) - double(control.unload.frees);
}
} // namespace

BENCHMARK_CAPTURE(load, library, VELLPUBLIC_LIBRARY_FILE)->Name("Load/dlopen+dlclose/library");
BENCHMARK_CAPTURE(load, control, LOAD_CONTROL_FILE)->Name("Load/dlopen+dlclose/control library");
BENCHMARK(ownAllocations)->Name("Load/allocations of the library's own")->Iterations(1);

int main(int argc, char **argv)
{
    // Qt Core and its codecs are loaded and initialised before anything is measured.
    if (!QTextCodec::codecForMib(106))
        return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
