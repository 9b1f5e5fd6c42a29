// Speed and memory of the list algorithms on realistic lists: simplification of 1,000 to 10,000
// rules, a merge of two 1,000-rule lists, and the comparison report of two 100,000-rule lists.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "algorithms/aclmerge.h"
#include "algorithms/compare.h"
#include "algorithms/simplify.h"
#include "model/acllist.h"
#include "rulegen.h"

namespace {

// Returns the peak resident set of the whole process so far, not of one benchmark, dividing
// ru_maxrss by 1024 on the assumption that it is in kibibytes: 204800 gives 200.0.
double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_Simplify(benchmark::State& state)
{
    ACLList original;
    benchgen::RuleGenerator(1).Fill(original, size_t(state.range(0)));
    size_t after = 0;
    for (auto _ : state) {
        // The copy of the generated list, and below the count and the clearing, run with the timer
        // paused, so only Simplify is timed and each iteration starts from the same unsimplified
        // rules.
        state.PauseTiming();
        ACLList list(original);
        state.ResumeTiming();
        Simplify(list);
        state.PauseTiming();
        after = list.Count();
        list.Clear();
        state.ResumeTiming();
    }
    state.counters["rules_before"] = double(state.range(0));
    state.counters["rules_after"] = double(after);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
// Iterations(1) makes each size a single run, so rules_after is the count from that one run.
BENCHMARK(BM_Simplify)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Merge(benchmark::State& state)
{
    ACLList one, two;
    benchgen::RuleGenerator(2).Fill(one, size_t(state.range(0)), false);
    benchgen::RuleGenerator(3).Fill(two, size_t(state.range(0)), false);
    size_t result = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ACLMerge merge;
        // Both lists are copied rule by rule into a fresh merge outside the timed part; the first
        // AddEntry argument marks which list a rule came from.
        for (const ACLEntry* e = one.mHead; e; e = e->mNext) merge.AddEntry(true, std::make_unique<ACLEntry>(*e));
        for (const ACLEntry* e = two.mHead; e; e = e->mNext) merge.AddEntry(false, std::make_unique<ACLEntry>(*e));
        state.ResumeTiming();
        bool cancelled = false;
        // The second benchmark argument sets the second and fourth Merge flags together:
        // Args({1000, 0}) passes false to both and Args({1000, 1}) passes true.
        merge.Merge(&cancelled, state.range(1) != 0, true, state.range(1) != 0, false);
        result = merge.mResult.Count();
    }
    state.counters["result_rules"] = double(result);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_Merge)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

// List 2 is list 1 after an edit: some rules removed, some added, a block moved.
void BM_Compare(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    ACLList one, two;
    benchgen::RuleGenerator(4).Fill(one, n);
    benchgen::RuleGenerator extra(5);
    size_t i = 0;
    ACLList moved;
    for (const ACLEntry* e = one.mHead; e; e = e->mNext, ++i) {
        // A rule whose index is 5 modulo 997 is left out, a fresh rule goes in before each index
        // that is 7 modulo 1009, and the 500 rules from n / 3 are held back for the end; with n =
        // 100000 that block is indices 33333 to 33832.
        if (i % 997 == 5) continue;
        if (i % 1009 == 7) two.Append(extra.Fresh());
        auto copy = std::make_unique<ACLEntry>(*e);
        if (i >= n / 3 && i < n / 3 + 500)
            moved.Append(std::move(copy));
        else
            two.Append(std::move(copy));
    }
    two.TakeAll(moved);
    size_t bytes = 0;
    for (auto _ : state) {
        auto report = CompareLists(one, two, "one.acl", "two.acl");
        // A null report counts as zero bytes.
        bytes = report ? report->size() : 0;
        benchmark::DoNotOptimize(report);
    }
    state.counters["report_MB"] = double(bytes) / 1e6;
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_Compare)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
