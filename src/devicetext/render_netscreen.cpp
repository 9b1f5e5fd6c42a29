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

}  // namespace

bool RenderNetscreenAccessList(RenderLines& out, const ACLList* list, bool inbound)
{
    return inbound ? RenderNetscreenPolicies(out, list, "untrust", "trust")
                   : RenderNetscreenPolicies(out, list, "trust", "untrust");
}

bool RenderNetscreenPolicies(RenderLines& out, const ACLList* list, std::string_view fromZone,
                             std::string_view toZone, const char* prefix)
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

        std::string service(namePrefix);
        AppendPadded4(service, n);

        std::string line;
        line.reserve(96);
        line += "set service ";
        line += service;
        line += " protocol ";
        AppendNumber(line, e->mProtocol);
        line += " src-port ";
        AppendNumber(line, e->mSourcePort1);
        line += '-';
        AppendNumber(line, e->mSourcePort2);
        line += " dst-port ";
        AppendNumber(line, e->mTargetPort1);
        line += '-';
        AppendNumber(line, e->mTargetPort2);
        out.push_back(std::move(line));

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
