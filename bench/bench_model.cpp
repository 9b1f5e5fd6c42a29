// Saving and loading a 100,000-entry list, and the sorted sequence index of one.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "model/aclfile.h"
#include "model/acllist.h"

namespace {

// Appends n entries from a fixed-seed generator, so every run builds the same list. Because of
// rng() % 4, about one entry in four denies. Protocols split evenly between 6 and 17, source
// prefixes run 16..32, target prefixes run 24..32, and each target port range is a single port
// below 2000.
void Fill(ACLList& list, size_t n)
{
    std::mt19937 rng(42);
    for (size_t i = 0; i < n; ++i) {
        auto e = std::make_unique<ACLEntry>();
        e->mAction = rng() % 4 ? kActionPermit : kActionDeny;
        e->mProtocol = rng() % 2 ? 6 : 17;
        e->SetSourceIPv4(0x0A000000u | (rng() & 0xFFFFFF), 16 + int(rng() % 17));
        e->SetTargetIPv4(0xC0A80000u | (rng() & 0xFFFF), 24 + int(rng() % 9));
        e->mTargetPort1 = e->mTargetPort2 = rng() % 2000;
        e->SetNotes("generated rule");
        list.Append(std::move(e));
    }
}

// The list is built once, outside the timed loop, so only BuildListImage is measured, and it
// reuses the same image string each time.
void BM_SaveList(benchmark::State& state)
{
    ACLList list;
    Fill(list, size_t(state.range(0)));
    std::string image;
    for (auto _ : state) {
        BuildListImage(list, 710, image);
        benchmark::DoNotOptimize(image.data());
    }
    // Throughput counts the final image size once per iteration, since every build starts from the
    // same unchanged list.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

// Each iteration loads into a fresh list, so the time includes building the entries and destroying
// back at the end of the iteration.
void BM_LoadList(benchmark::State& state)
{
    ACLList list;
    Fill(list, size_t(state.range(0)));
    std::string image;
    BuildListImage(list, 710, image);
    for (auto _ : state) {
        ACLList back;
        // A failed load marks the run as errored instead of reporting a time.
        if (!LoadList(back, reinterpret_cast<const uint8_t*>(image.data()), image.size())) state.SkipWithError("load");
        benchmark::DoNotOptimize(back.mHead);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}

void BM_BuildSequenceIndex(benchmark::State& state)
{
    ACLList list;
    Fill(list, size_t(state.range(0)));
    list.Renumber();
    for (auto _ : state) list.BuildSequenceIndex();
}

// Many equal entries: sequences share long prefixes, the hard case for the index.
void BM_BuildSequenceIndexRepetitive(benchmark::State& state)
{
    ACLList list;
    // Entries differ only in protocol: 6 for every third index (0, 3, 6, ...) and 17 otherwise, so
    // most entries are equal.
    for (int64_t i = 0; i < state.range(0); ++i) {
        auto e = std::make_unique<ACLEntry>();
        e->mProtocol = i % 3 == 0 ? 6 : 17;
        list.Append(std::move(e));
    }
    for (auto _ : state) list.BuildSequenceIndex();
}

}  // namespace

BENCHMARK(BM_SaveList)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSequenceIndex)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSequenceIndexRepetitive)->Arg(100000)->Unit(benchmark::kMillisecond);
