#pragma once
// A generator of realistic access lists for the benchmarks: what an edge or core router of a
// large site carries. Mostly rules for single hosts and services (web, mail, DNS, management),
// many subnet rules between sites, some UDP and ICMP, a few wide rules (established return
// traffic, denies of whole private ranges, "deny host" blocks), and the usual leftovers of years
// of editing: repeated rules, neighbouring hosts and port ranges that could be one rule.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "model/aclentry.h"
#include "model/acllist.h"

namespace benchgen {

class RuleGenerator {
public:
    explicit RuleGenerator(uint32_t seed) : mRng(seed) {}

    // Appends `count` rules to the list; the last is a deny of everything when denyAll is set.
    void Fill(ACLList& list, size_t count, bool denyAll = true)
    {
        std::vector<const ACLEntry*> made;
        made.reserve(count);
        for (size_t i = 0; i + (denyAll ? 1 : 0) < count; ++i) {
            std::unique_ptr<ACLEntry> e;
            if (!made.empty() && Chance(6)) {
                e = Variant(*made[Below(uint32_t(made.size()))]);
            } else {
                e = Fresh();
            }
            made.push_back(list.Append(std::move(e)));
        }
        if (denyAll) {
            auto last = std::make_unique<ACLEntry>();
            last->mAction = kActionDeny;
            list.Append(std::move(last));
        }
    }

    std::unique_ptr<ACLEntry> Fresh()
    {
        const uint32_t kind = Below(100);
        if (kind < 45) return HostService();
        if (kind < 70) return SubnetRule();
        if (kind < 80) return UdpService();
        if (kind < 87) return Icmp();
        if (kind < 97) return HostBlock();
        return Wide();
    }

private:
    uint32_t Below(uint32_t n) { return uint32_t(mRng() % n); }
    bool Chance(uint32_t oneIn) { return Below(oneIn) == 0; }

    // A server in one of 40 server subnets of 10.0.0.0/8.
    uint32_t Server() { return 0x0A000000u | (Below(40) + 1) << 16 | Below(4) << 8 | (Below(250) + 1); }
    // A client network of a branch: 172.16.0.0/12 carved into /24s.
    uint32_t Branch() { return 0xAC100000u | Below(4096) << 8; }
    uint32_t Outside() { return 0xC0000000u | Below(1 << 20) << 4; }

    std::unique_ptr<ACLEntry> Base(uint32_t action, uint8_t protocol)
    {
        auto e = std::make_unique<ACLEntry>();
        e->mAction = action;
        e->mProtocol = protocol;
        e->SetSourceIPv4(0, 0);
        e->SetTargetIPv4(0, 0);
        return e;
    }

    std::unique_ptr<ACLEntry> HostService()
    {
        static const uint32_t ports[] = {80, 443, 22, 25, 110, 143, 3389, 8080, 8443, 1433, 3306, 389, 636, 21};
        auto e = Base(Chance(8) ? kActionDeny : kActionPermit, kProtoTCP);
        if (Chance(3)) e->SetSourceIPv4(Branch(), 24);
        e->SetTargetIPv4(Server(), 32);
        const uint32_t port = ports[Below(14)];
        e->mTargetPort1 = e->mTargetPort2 = port;
        if (Chance(10)) e->mTargetPort2 = port + Below(10);
        return e;
    }

    std::unique_ptr<ACLEntry> SubnetRule()
    {
        auto e = Base(Chance(5) ? kActionDeny : kActionPermit, Chance(3) ? kProtoTCP : 0);
        e->SetSourceIPv4(Branch(), Chance(4) ? 23 : 24);
        e->SetTargetIPv4(Server() & 0xFFFFFF00u, 24);
        if (e->mProtocol == kProtoTCP && Chance(2)) {
            e->mTargetPort1 = 1024 + Below(2000);
            e->mTargetPort2 = e->mTargetPort1 + Below(500);
        }
        return e;
    }

    std::unique_ptr<ACLEntry> UdpService()
    {
        static const uint32_t ports[] = {53, 123, 161, 162, 514, 69, 67, 500};
        auto e = Base(kActionPermit, kProtoUDP);
        if (Chance(2)) e->SetSourceIPv4(Branch(), 24);
        e->SetTargetIPv4(Server(), 32);
        e->mTargetPort1 = e->mTargetPort2 = ports[Below(8)];
        return e;
    }

    std::unique_ptr<ACLEntry> Icmp()
    {
        static const uint16_t types[] = {0, 3, 8, 11};
        auto e = Base(Chance(4) ? kActionDeny : kActionPermit, kProtoICMP);
        if (Chance(2)) e->SetTargetIPv4(Server() & 0xFFFFFF00u, 24);
        e->mICMPType = types[Below(4)];
        if (e->mICMPType == 3 && Chance(2)) e->mICMPCode = uint16_t(Below(4));
        return e;
    }

    std::unique_ptr<ACLEntry> HostBlock()
    {
        auto e = Base(kActionDeny, 0);
        e->SetSourceIPv4(Outside(), Chance(3) ? 28 : 32);
        return e;
    }

    std::unique_ptr<ACLEntry> Wide()
    {
        switch (Below(4)) {
        case 0: {
            auto e = Base(kActionPermit, kProtoTCP);
            e->mTCPEstablished = true;
            return e;
        }
        case 1: {
            auto e = Base(kActionDeny, 0);
            e->SetSourceIPv4(0x0A000000u, 8);
            return e;
        }
        case 2: {
            auto e = Base(kActionPermit, kProtoTCP);
            e->SetTargetIPv4(Server() & 0xFFFF0000u, 16);
            e->mTargetPort1 = e->mTargetPort2 = 443;
            return e;
        }
        default: {
            auto e = Base(kActionDeny, kProtoUDP);
            e->mTargetPort1 = 135;
            e->mTargetPort2 = 139;
            return e;
        }
        }
    }

    // A repeat of an earlier rule, its neighbouring host or subnet, or the next port range.
    std::unique_ptr<ACLEntry> Variant(const ACLEntry& of)
    {
        auto e = std::make_unique<ACLEntry>(of);
        switch (Below(3)) {
        case 0:
            break;
        case 1:
            if (e->mTargetCIDR > 96) {
                const int bit = e->mTargetCIDR - 1;
                e->mTargetAddress[bit / 8] ^= uint8_t(0x80 >> (bit % 8));
            }
            break;
        default:
            if ((e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) && e->mTargetPort2 < 60000) {
                const uint32_t width = e->mTargetPort2 - e->mTargetPort1;
                e->mTargetPort1 = e->mTargetPort2 + 1;
                e->mTargetPort2 = e->mTargetPort1 + width;
            }
            break;
        }
        return e;
    }

    std::mt19937 mRng;
};

}  // namespace benchgen
