// The exact engine on realistic 10,000-rule lists, beside the pairwise analysis of the same list:
// exact analysis, the difference of two lists (a list and its edited copy; two unrelated lists),
// and the decision of 1,000,000 packets. Run one benchmark per process for its peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>

#include "analysis/exact.h"
#include "model/aclanalysis.h"
#include "model/acllist.h"
#include "rulegen.h"

namespace {

// Peak of the whole process so far, ru_maxrss divided by 1024, so a benchmark run after another in
// one process may report the earlier one's peak.
double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

ACLList Generated(uint32_t seed, size_t count)
{
    ACLList list;
    // The same seed and count always give the same list; seed 1 is shared by the analyses and the
    // diffs below.
    benchgen::RuleGenerator(seed).Fill(list, count);
    return list;
}

// An edited copy: one line in a hundred has its action flipped, one in a hundred is dropped.
ACLList Edited(const ACLList& original, uint32_t seed)
{
    ACLList copy(original);
    std::mt19937 rng(seed);
    std::vector<ACLEntry*> drop;
    for (ACLEntry* e = copy.mHead; e; e = e->mNext) {
        // Each entry draws r from 0 to 99: 0 turns permit into deny and any other action into
        // permit, 1 marks it for removal, about 100 of each on 10,000 rules; the tail is never
        // dropped, and removal waits until the walk is over so no visited entry is freed while its
        // mNext is still needed.
        const uint32_t r = rng() % 100;
        if (r == 0) e->mAction = e->mAction == kActionPermit ? kActionDeny : kActionPermit;
        if (r == 1 && e != copy.mTail) drop.push_back(e);
    }
    for (ACLEntry* e : drop) copy.Remove(e, true);
    return copy;
}

void BM_AnalyzePairwise(benchmark::State& state)
{
    ACLList list = Generated(1, size_t(state.range(0)));
    size_t findings = 0;
    for (auto _ : state) findings = AnalyzeList(list).size();
    state.counters["findings"] = double(findings);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_AnalyzePairwise)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AnalyzeExact(benchmark::State& state)
{
    const ACLList list = Generated(1, size_t(state.range(0)));
    size_t findings = 0, multi = 0;
    for (auto _ : state) {
        const ExactAnalysis a = AnalyzeExact(list);
        // Counters restart each iteration; multi counts lines with more than one blocker.
        findings = multi = 0;
        for (const LineResult& r : a.lines) {
            if (!FindingText(r).empty()) ++findings;
            if (r.blockers.size() > 1) ++multi;
        }
    }
    state.counters["findings"] = double(findings);
    state.counters["multi_line_covers"] = double(multi);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_AnalyzeExact)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DiffEdited(benchmark::State& state)
{
    const ACLList a = Generated(1, size_t(state.range(0)));
    const ACLList b = Edited(a, 2);
    size_t regions = 0;
    for (auto _ : state) regions = DiffLists(a, b).totalRegions;
    state.counters["regions"] = double(regions);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_DiffEdited)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DiffUnrelated(benchmark::State& state)
{
    const ACLList a = Generated(1, size_t(state.range(0)));
    // Seed 3 makes the second list unrelated to the first, unlike the edited copy used above.
    const ACLList b = Generated(3, size_t(state.range(0)));
    size_t regions = 0;
    for (auto _ : state) regions = DiffLists(a, b).totalRegions;
    state.counters["regions"] = double(regions);
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_DiffUnrelated)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Trace(benchmark::State& state)
{
    const ACLList list = Generated(1, 10000);
    // Packets aimed at the rules (an address inside each block, a port of each range) and some
    // that match nothing in particular.
    std::mt19937 rng(7);
    std::vector<Packet> packets(size_t(state.range(0)));
    std::vector<const ACLEntry*> rules;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) rules.push_back(e);
    for (Packet& p : packets) {
        // Each packet aims at a random rule: its protocol (or 6 or 17 at random when the rule's is
        // 0), its addresses with random bits ORed into the last byte (any bit of the source, the
        // low two of the target), and a target port inside the rule's range; a range 1024 to 1027
        // gives 1024 + rng() % 4.
        const ACLEntry& e = *rules[rng() % rules.size()];
        p.protocol = e.mProtocol ? e.mProtocol : uint8_t(rng() % 2 ? 6 : 17);
        p.source = std::array<uint8_t, 16>{};
        p.target = std::array<uint8_t, 16>{};
        std::copy(e.mSourceAddress, e.mSourceAddress + 16, p.source.begin());
        std::copy(e.mTargetAddress, e.mTargetAddress + 16, p.target.begin());
        p.source[15] |= uint8_t(rng());
        p.target[15] |= uint8_t(rng() % 4);
        p.sourcePort = uint16_t(1024 + rng() % 60000);
        p.targetPort = uint16_t(e.mTargetPort1 + rng() % (e.mTargetPort2 - e.mTargetPort1 + 1));
        p.icmpType = uint8_t(e.mICMPType == kICMPSplat ? 8 : e.mICMPType);
        p.established = rng() % 2;
        CanonicalPacket(p);
    }
    size_t defaulted = 0;
    for (auto _ : state) {
        PacketTracer tracer;
        tracer.Build(list, nullptr);
        defaulted = 0;
        for (const Packet& p : packets) defaulted += tracer.Trace(p).line == 0;
        benchmark::DoNotOptimize(defaulted);
    }
    state.counters["packets"] = double(packets.size());
    state.counters["peak_rss_MB"] = PeakRssMb();
}
BENCHMARK(BM_Trace)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
