// NetScreen ScreenOS services, addresses and policies.

#include "devicetext/render.h"
#include "devicetext/render_detail.h"

using namespace render_detail;

namespace {

constexpr const char* kDefaultPrefix = "ovex_";

// The name of one side of a policy: "any", or a new address object (whose "set address" line is
// appended) named by the address counter.
std::string AddressName(RenderLines& out, const uint8_t address[16], int32_t cidr, std::string_view zone,
                        std::string_view prefix, uint64_t& counter)
{
    if (cidr == 96 || cidr == 0) return "any";
    std::string name(prefix);
    AppendPadded4(name, ++counter);
    std::string line;
    line.reserve(name.size() + zone.size() + 40);
    line += "set address ";
    line.append(zone);
    line += ' ';
    line += name;
    line += ' ';
    AppendIPv4(line, address);
    line += '/';
    AppendSigned(line, int64_t(cidr) - 96);
    out.push_back(std::move(line));
    return name;
}

// How an entry fits a stateful policy with one service.
enum class Fit {
    Exact,
    LeftOut,   // a permit the policy cannot hold
    Wider,     // a deny written without what the policy cannot hold
};

struct Judgement {
    Fit fit = Fit::Exact;
    const char* reason = "";
};

Judgement Judge(const ACLEntry& e)
{
    const bool permit = e.mAction == kActionPermit;   // as written: a rate limit becomes a deny
    if (e.mEvaluate)
        // The fields of a reflexive evaluate stand for no packets of their own: rendered as they
        // are, they would let everything they describe through.
        // It lets replies through whatever its action says.
        return {Fit::LeftOut, "a reflexive evaluate has no policy form"};
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished)
        return {permit ? Fit::LeftOut : Fit::Wider, "\"established\" has no policy form"};
    if (e.mProtocol == kProtoICMPv6 && e.mICMPType != kICMPSplat)
        return {permit ? Fit::LeftOut : Fit::Wider, "an ICMPv6 type has no service form"};
    const bool icmp = e.mProtocol == kProtoICMP || e.mProtocol == kProtoICMPv6;
    if (icmp && e.mICMPType != kICMPSplat && (e.mICMPType > 255 || (e.mICMPCode != kICMPSplat && e.mICMPCode > 255)))
        return {permit ? Fit::LeftOut : Fit::Wider, "an ICMP type or code out of range"};
    if (e.mProtocol == kProtoICMP && e.mICMPType != kICMPSplat && e.mICMPCode == kICMPSplat && !permit)
        // A device might read a type without a code as code 0 only, which would narrow the deny:
        // it is written for every ICMP message instead.
        return {Fit::Wider, "an ICMP type without a code"};
    return {};
}

void AddLoss(RenderLosses* losses, uint64_t entry, const Judgement& j)
{
    if (!losses) return;
    std::string text = "Entry ";
    AppendNumber(text, entry);
    text += ": ";
    text += j.reason;
    text += j.fit == Fit::LeftOut ? "; permit left out" : "; deny kept wider";
    losses->push_back(std::move(text));
}

// "set service NAME protocol ..." for the entry.
std::string ServiceLine(const ACLEntry& e, const std::string& service, Fit fit)
{
    std::string line;
    line.reserve(96);
    line += "set service ";
    line += service;
    if (e.mProtocol == kProtoICMP && e.mICMPType != kICMPSplat && fit == Fit::Exact) {
        line += " protocol icmp type ";
        AppendNumber(line, e.mICMPType);
        if (e.mICMPCode != kICMPSplat) {
            line += " code ";
            AppendNumber(line, e.mICMPCode);
        }
        return line;
    }
    line += " protocol ";
    AppendNumber(line, e.mProtocol);
    line += " src-port ";
    AppendNumber(line, e.mSourcePort1);
    line += '-';
    AppendNumber(line, e.mSourcePort2);
    line += " dst-port ";
    AppendNumber(line, e.mTargetPort1);
    line += '-';
    AppendNumber(line, e.mTargetPort2);
    return line;
}

}  // namespace

bool RenderNetscreenAccessList(RenderLines& out, const ACLList* list, bool inbound, RenderLosses* losses)
{
    return inbound ? RenderNetscreenPolicies(out, list, "untrust", "trust", nullptr, losses)
                   : RenderNetscreenPolicies(out, list, "trust", "untrust", nullptr, losses);
}

bool RenderNetscreenPolicies(RenderLines& out, const ACLList* list, std::string_view fromZone,
                             std::string_view toZone, const char* prefix, RenderLosses* losses)
{
    if (!list) return true;
    // Objects and excepts have no ScreenOS form: without expanding them a reference would be
    // rendered from its unused address fields, that is as "any".
    ACLList storage;
    const ACLList* prepared = PrepareList(*list, storage, false);
    if (!prepared) return false;

    const std::string_view namePrefix = prefix && *prefix ? prefix : kDefaultPrefix;
    uint64_t n = 0;
    uint64_t addresses = 0;
    for (const ACLEntry* e = prepared->mHead; e; e = e->mNext) {
        ++n;
        if (!e->IsIPv4Only() || e->mAction == kActionExcept) continue;

        const Judgement judgement = Judge(*e);
        if (judgement.fit != Fit::Exact) AddLoss(losses, n, judgement);
        if (judgement.fit == Fit::LeftOut) continue;

        std::string service(namePrefix);
        AppendPadded4(service, n);
        out.push_back(ServiceLine(*e, service, judgement.fit));

        const std::string source = AddressName(out, e->mSourceAddress, e->mSourceCIDR, fromZone, namePrefix, addresses);
        const std::string target = AddressName(out, e->mTargetAddress, e->mTargetCIDR, toZone, namePrefix, addresses);

        std::string policy;
        policy.reserve(fromZone.size() + toZone.size() + source.size() + target.size() + service.size() + 40);
        policy += "set policy from ";
        policy.append(fromZone);
        policy += " to ";
        policy.append(toZone);
        policy += ' ';
        policy += source;
        policy += ' ';
        policy += target;
        policy += ' ';
        policy += service;
        policy += e->mAction == kActionPermit ? " permit count" : " deny count";
        out.push_back(std::move(policy));
    }
    return true;
}
