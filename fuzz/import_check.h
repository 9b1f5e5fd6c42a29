#pragma once
// What every configuration reader must give for any text: it finishes, names each list it finds,
// every entry it makes is well formed (ports in order and in range, prefix lengths in range, no
// address bits past the prefix, ICMP type and code only on ICMP, a code only under a type,
// established only on TCP, no references), the log accounts for every failure and approximation,
// and a list that imports exactly imports the same way when approximating.

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "devicetext/importlists.h"
#include "model/acllist.h"

namespace fuzz_import {

inline void Check(bool condition)
{
    if (!condition) std::abort();
}

inline bool NoBitsPastPrefix(const uint8_t address[16], int32_t cidr)
{
    uint8_t masked[16];
    std::memcpy(masked, address, 16);
    MaskToPrefix(masked, cidr);
    return std::memcmp(masked, address, 16) == 0;
}

inline void CheckEntry(const ACLEntry& e)
{
    Check(e.mAction == kActionPermit || e.mAction == kActionDeny);
    Check(e.mSourcePort1 <= e.mSourcePort2 && e.mSourcePort2 <= CP_MAX_PORT);
    Check(e.mTargetPort1 <= e.mTargetPort2 && e.mTargetPort2 <= CP_MAX_PORT);
    Check(e.mSourceCIDR >= 0 && e.mSourceCIDR <= 128 && e.mTargetCIDR >= 0 && e.mTargetCIDR <= 128);
    Check(NoBitsPastPrefix(e.mSourceAddress, e.mSourceCIDR) && NoBitsPastPrefix(e.mTargetAddress, e.mTargetCIDR));
    // A type or code the model would not look at (other protocols, a code without a type) would
    // make the entry wider than the device's rule.
    const bool icmp = e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6;
    Check(icmp || (e.mICMPType == kICMPSplat && e.mICMPCode == kICMPSplat));
    Check(e.mICMPType == kICMPSplat || e.mICMPType <= 255);
    Check(e.mICMPCode == kICMPSplat || (e.mICMPCode <= 255 && e.mICMPType != kICMPSplat));
    Check(!e.mTCPEstablished || e.mProtocol == kProtoTCP);
    Check(!e.HasReference() && !e.mEvaluate);
}

inline void CheckList(const ACLList& list)
{
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) CheckEntry(*e);
}

inline bool SameEntries(const ACLList& a, const ACLList& b)
{
    const ACLEntry* x = a.mHead;
    const ACLEntry* y = b.mHead;
    for (; x && y; x = x->mNext, y = y->mNext)
        if (x->mAction != y->mAction || !x->SameMatch(*y) || x->mLog != y->mLog) return false;
    return !x && !y;
}

// Lists every list of the text with `find` and imports each with `import`, exactly and approximately.
template <typename Find, typename Import>
void Run(std::string_view text, Find find, Import import)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const ConfigList& l : find(lines)) {
        Check(!l.name.empty());
        ImportOptions options;
        ACLList exact;
        const ImportResult first = import(lines, l.name, options, exact);
        Check(first.found);
        Check(first.log.size() == first.failures && first.approximations == 0);
        CheckList(exact);

        options.approximate = true;
        ACLList approximated;
        const ImportResult second = import(lines, l.name, options, approximated);
        Check(second.found);
        Check(second.log.size() == second.failures + second.approximations);
        // Approximating only changes what the exact reading could not hold.
        Check(second.failures <= first.failures && second.approximations <= first.failures);
        Check(!first.Exact() || (second.Exact() && SameEntries(exact, approximated)));
        CheckList(approximated);
    }
}

}  // namespace fuzz_import
