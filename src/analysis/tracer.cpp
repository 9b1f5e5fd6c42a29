// The decision structure of `trace`: per packet field, the field's values cut into elementary
// intervals, each with the bit set of the rules that accept it; a packet's candidates are the AND
// of its five sets, and the first candidate whose remaining tests pass decides. Exact, and built
// once: a packet costs five binary searches and a few hundred word operations.
#include <algorithm>
#include <bit>

#include "analysis/exact.h"

namespace {

using u128 = unsigned __int128;

u128 AddressValue(const uint8_t* a)
{
    u128 v = 0;
    for (int i = 0; i < 16; ++i) v = v << 8 | a[i];
    return v;
}

// One field: sorted interval starts and one bit set per interval.
template <typename Value>
struct Field {
    std::vector<Value> starts;
    std::vector<uint64_t> bits;   // words per interval = Tracer words
    size_t words = 0;

    // rules[i] accepts [low, high]
    void Build(const std::vector<std::pair<Value, Value>>& ranges, size_t wordCount)
    {
        words = wordCount;
        std::vector<Value> points{Value(0)};
        for (const auto& [lo, hi] : ranges) {
            points.push_back(lo);
            if (hi != Value(~Value(0))) points.push_back(Value(hi + 1));
        }
        std::sort(points.begin(), points.end());
        points.erase(std::unique(points.begin(), points.end()), points.end());
        starts = points;
        // Sweep: a rule enters at its low interval and leaves after its high one.
        std::vector<std::vector<uint32_t>> enter(starts.size()), leave(starts.size() + 1);
        for (size_t r = 0; r < ranges.size(); ++r) {
            const auto& [lo, hi] = ranges[r];
            if (lo > hi) continue;
            enter[Index(lo)].push_back(uint32_t(r));
            leave[Index(hi) + 1].push_back(uint32_t(r));
        }
        bits.assign(starts.size() * words, 0);
        std::vector<uint64_t> running(words, 0);
        for (size_t k = 0; k < starts.size(); ++k) {
            for (uint32_t r : leave[k]) running[r / 64] &= ~(uint64_t(1) << (r % 64));
            for (uint32_t r : enter[k]) running[r / 64] |= uint64_t(1) << (r % 64);
            std::copy(running.begin(), running.end(), bits.begin() + k * words);
        }
    }
    size_t Index(Value v) const { return size_t(std::upper_bound(starts.begin(), starts.end(), v) - starts.begin()) - 1; }
    const uint64_t* Set(Value v) const { return bits.data() + Index(v) * words; }
};

}  // namespace

struct PacketTracer::Impl {
    PlainList plain;
    size_t words = 0;
    std::vector<uint64_t> protocolBits;   // 256 sets
    Field<u128> source, target;
    Field<uint32_t> sourcePort, targetPort;
};

PacketTracer::PacketTracer() : mImpl(std::make_unique<Impl>()) {}
PacketTracer::~PacketTracer() = default;

bool PacketTracer::Build(const ACLList& list, std::string* error)
{
    PlainList plain;
    if (!FlattenList(list, plain, error)) return false;
    return Build(std::move(plain));
}

bool PacketTracer::Build(PlainList plain)
{
    auto impl = std::make_unique<Impl>();
    impl->plain = std::move(plain);
    // Every line takes part, the stateful entry as a rule that matches its packets: a packet it
    // passes is still decided by a later line, and the result says the decision depends on traffic.
    const size_t n = impl->plain.rules.size();
    impl->words = (n + 63) / 64 + 1;
    impl->protocolBits.assign(256 * impl->words, 0);
    std::vector<std::pair<u128, u128>> src, dst;
    std::vector<std::pair<uint32_t, uint32_t>> sport, dport;
    for (size_t r = 0; r < n; ++r) {
        const ACLEntry& e = impl->plain.rules[r].entry;
        for (unsigned p = 0; p < 256; ++p)
            if (e.mProtocol == 0 || e.mProtocol == p)
                impl->protocolBits[p * impl->words + r / 64] |= uint64_t(1) << (r % 64);
        auto block = [](const uint8_t* a, int prefix) {
            const u128 lo = AddressValue(a);
            const u128 span = prefix <= 0 ? ~u128(0) : prefix >= 128 ? 0 : (~u128(0) >> prefix);
            return std::pair{lo, lo | span};
        };
        src.push_back(block(e.mSourceAddress, e.mSourceCIDR));
        dst.push_back(block(e.mTargetAddress, e.mTargetCIDR));
        sport.emplace_back(e.mSourcePort1, e.mSourcePort2);
        dport.emplace_back(e.mTargetPort1, e.mTargetPort2);
    }
    impl->source.Build(src, impl->words);
    impl->target.Build(dst, impl->words);
    impl->sourcePort.Build(sport, impl->words);
    impl->targetPort.Build(dport, impl->words);
    mImpl = std::move(impl);
    return true;
}

TraceResult PacketTracer::Trace(const Packet& packet) const
{
    TraceResult result;
    const size_t r = RuleIndex(packet);
    if (r == SIZE_MAX) {
        result.beyondExact = mImpl->plain.statefulRule < mImpl->plain.rules.size();
        return result;
    }
    const PlainRule& rule = mImpl->plain.rules[r];
    result.line = rule.line;
    result.action = ActionClass(rule.entry.mAction);
    result.beyondExact = r >= mImpl->plain.statefulRule;
    return result;
}

size_t PacketTracer::RuleIndex(const Packet& packet) const
{
    Packet p = packet;
    CanonicalPacket(p);
    const Impl& m = *mImpl;
    if (m.words == 0) return SIZE_MAX;
    const uint64_t* sets[5] = {m.protocolBits.data() + p.protocol * m.words, m.source.Set(AddressValue(p.source.data())),
                               m.target.Set(AddressValue(p.target.data())), m.sourcePort.Set(p.sourcePort),
                               m.targetPort.Set(p.targetPort)};
    for (size_t w = 0; w < m.words; ++w) {
        uint64_t word = sets[0][w] & sets[1][w] & sets[2][w] & sets[3][w] & sets[4][w];
        while (word) {
            const size_t r = w * 64 + size_t(std::countr_zero(word));
            word &= word - 1;
            if (EntryMatches(m.plain.rules[r].entry, p)) return r;   // ICMP type and code, established
        }
    }
    return SIZE_MAX;
}
