// The IOS router as a whole: its factory state, the texts of its "show" commands, counters, and the
// state file.

#include <algorithm>

#include "ios.h"

namespace devicesim {

namespace {

// Computes a 32-bit FNV-1a hash, with the seed mixed into the starting value so that each seed
// gives a different stream for the same text.
uint32_t Fnv(const std::string& text, uint32_t seed) {
    uint32_t h = 2166136261u ^ seed;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Numbered lists sort by value.
bool NumericLess(const std::string& a, const std::string& b) {
    // Compares digit strings by length first, then by text, so "99" sorts before "100", which
    // plain text order would reverse.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

}  // namespace

// Builds a text that only looks like a "$1$" crypt string. It uses "$1$", 4 characters from the
// unseeded hash, and '$', which makes 8 characters. Rounds 1 to 4 add 5 characters each, reaching
// 28, and round 5 adds 2, so the result is always 30 characters. The same password always gives
// the same text.
std::string FakeSecret(const std::string& password) {
    static const char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out = "$1$";
    uint32_t h = Fnv(password, 0);
    for (int i = 0; i < 4; ++i, h /= 64) out += kAlphabet[h % 64];
    out += '$';
    for (uint32_t round = 1; out.size() < 30; ++round) {
        uint32_t v = Fnv(password, round);
        for (int i = 0; i < 5 && out.size() < 30; ++i, v /= 64) out += kAlphabet[v % 64];
    }
    return out;
}

IosDevice::IosDevice(DeviceOptions options) : Device(std::move(options)) {}

// Searches only the running configuration, so it is used for counters and packet tests, never for
// the startup copy.
AccessList* IosDevice::FindList(const std::string& name) {
    for (AccessList& l : mRunning.lists)
        if (l.name == name) return &l;
    return nullptr;
}

// Returns the bare router: the factory hostname and four interfaces, all with default fields.
// FactoryState and Replay both start from it.
IosDevice::Config IosDevice::Hardware() const {
    Config c;
    c.hostname = FactoryHostname();
    for (const char* name : {"FastEthernet0/0", "FastEthernet0/1", "Serial0/0/0", "Serial0/0/1"}) {
        Interface i;
        i.name = name;
        c.interfaces.push_back(i);
    }
    return c;
}

void IosDevice::FactoryState() {
    Config c = Hardware();
    auto set = [&](const char* name, const char* description, const char* address, const char* mask,
                   bool shutdown, std::vector<std::string> extra) {
        // Every name passed to set exists in Hardware(), so i is never null here.
        Interface* i = FindInterface(c, name);
        i->description = description;
        if (address) {
            ParseIPv4(address, i->address);
            ParseIPv4(mask, i->mask);
        }
        i->shutdown = shutdown;
        // Extra lines are stored without a leading space, because ConfigText adds one. Tail
        // children below carry their own space, because they are printed as stored.
        i->extra = std::move(extra);
    };
    set("FastEthernet0/0", "LAN", "192.168.1.1", "255.255.255.0", false, {"duplex auto", "speed auto"});
    set("FastEthernet0/1", "WAN uplink", "203.0.113.2", "255.255.255.252", false,
        {"duplex auto", "speed auto"});
    set("Serial0/0/0", "", nullptr, nullptr, true, {"clock rate 2000000"});
    set("Serial0/0/1", "", nullptr, nullptr, true, {});
    c.middle = {{"ip forward-protocol nd", {}},
                {"ip route 0.0.0.0 0.0.0.0 203.0.113.1", {}},
                {"no ip http server", {}},
                {"no ip http secure-server", {}}};
    c.tail = {{"control-plane", {}},
              {"line con 0", {}},
              {"line aux 0", {}},
              {"line vty 0 4", {" login", " transport input telnet ssh"}},
              {"scheduler allocate 20000 1000", {}}};
    // The running and startup copies start out identical, and a startup configuration is reported
    // as present.
    mRunning = c;
    mStartup = c;
    mHaveStartup = true;
}

// Prints a Config in router order: fixed header, hostname and secrets, interfaces, middle blocks,
// named lists, numbered lists, tail blocks, and "end". Each fixed line is one that IsGeneratedLine
// skips, and each printed line for the other parts is one that Configure reads back into the same
// fields, so this output can be fed to Replay.
std::string IosDevice::ConfigText(const Config& c) const {
    std::string t = "!\nversion 12.4\nservice timestamps debug datetime msec\n"
                    "service timestamps log datetime msec\nno service password-encryption\n!\n";
    t += "hostname " + c.hostname + "\n!\nboot-start-marker\nboot-end-marker\n!\n";
    t += "enable secret 5 " + FakeSecret(EnablePassword()) + "\n!\nno aaa new-model\nip cef\n!\n!\n";
    t += "no ip domain lookup\n!\n";
    if (!Options().user.empty())
        t += "username " + Options().user + " privilege 15 secret 5 " + FakeSecret(Password()) + "\n";
    t += "!\n!\n";
    for (const Interface& i : c.interfaces) {
        t += "interface " + i.name + "\n";
        if (!i.description.empty()) t += " description " + i.description + "\n";
        if (i.mask != 0)
            t += " ip address " + FormatIPv4(i.address) + " " + FormatIPv4(i.mask) + "\n";
        else
            t += " no ip address\n";
        if (!i.accessIn.empty()) t += " ip access-group " + i.accessIn + " in\n";
        if (!i.accessOut.empty()) t += " ip access-group " + i.accessOut + " out\n";
        if (i.shutdown) t += " shutdown\n";
        for (const std::string& e : i.extra) t += " " + e + "\n";
        t += "!\n";
    }
    for (const Block& b : c.middle) {
        t += b.head + "\n";
        for (const std::string& child : b.children) t += child + "\n";
    }
    t += "!\n";
    // Named lists as blocks; numbered ones (even when made with "ip access-list") as lines.
    for (const AccessList& l : c.lists) {
        // Indented entries under a named list are read back by ListCommand in list mode during
        // replay.
        if (IsNumber(l.name)) continue;
        t += std::string("ip access-list ") + (l.standard ? "standard " : "extended ") + l.name + "\n";
        for (const Ace& a : l.entries) t += " " + FormatAce(Dialect::Ios, a, l.standard) + "\n";
    }
    std::vector<const AccessList*> numbered;
    for (const AccessList& l : c.lists)
        if (IsNumber(l.name)) numbered.push_back(&l);
    std::stable_sort(numbered.begin(), numbered.end(), [](const AccessList* a, const AccessList* b) {
        return NumericLess(a->name, b->name);
    });
    for (const AccessList* l : numbered)
        for (const Ace& a : l->entries)
            t += "access-list " + l->name + " " + FormatAce(Dialect::Ios, a, l->standard) + "\n";
    t += "!\n";
    for (size_t n = 0; n < c.tail.size(); ++n) {
        const Block& b = c.tail[n];
        t += b.head + "\n";
        for (const std::string& child : b.children) t += child + "\n";
        // Consecutive "line" blocks stand together, as the router prints them.
        bool lineBlock = b.head.rfind("line ", 0) == 0;
        // A '!' follows every tail block, except between a "line" block and a "line" block
        // directly after it.
        if (!(lineBlock && n + 1 < c.tail.size() && c.tail[n + 1].head.rfind("line ", 0) == 0)) t += "!\n";
    }
    t += "end\n";
    return t;
}

std::string IosDevice::StartupConfigText() const {
    if (!mHaveStartup) return "%% Non-volatile configuration memory is not present\n";
    std::string body = ConfigText(mStartup);
    // The byte count is the length of the printed body.
    return "Using " + std::to_string(body.size()) + " out of 245752 bytes\n" + body;
}

// Prints standard lists first, then extended lists. Within each kind, numbered lists come first in
// numeric order, then named lists in creation order. A non-empty only selects one list by exact
// name.
std::string IosDevice::AccessListsText(const std::string& only) const {
    std::vector<const AccessList*> order;
    for (int pass = 0; pass < 2; ++pass) {
        bool standard = pass == 0;
        std::vector<const AccessList*> numbered, named;
        for (const AccessList& l : mRunning.lists) {
            if (l.standard != standard || (!only.empty() && l.name != only)) continue;
            (IsNumber(l.name) ? numbered : named).push_back(&l);
        }
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const AccessList* a, const AccessList* b) {
                             return NumericLess(a->name, b->name);
                         });
        order.insert(order.end(), numbered.begin(), numbered.end());
        order.insert(order.end(), named.begin(), named.end());
    }
    std::string t;
    for (const AccessList* l : order) {
        t += std::string(l->standard ? "Standard" : "Extended") + " IP access list " + l->name + "\n";
        for (const Ace& a : l->entries) {
            // Remarks are not shown in this listing. A non-zero hit count is added as "(1 match)"
            // or "(3 matches)".
            if (a.remark) continue;
            t += "    " + std::to_string(a.sequence) + " " + FormatIosListing(a, l->standard);
            if (a.hits > 0) t += " (" + std::to_string(a.hits) + " match" + (a.hits == 1 ? "" : "es") + ")";
            t += "\n";
        }
    }
    return t;
}

std::string IosDevice::InterfaceBriefText() const {
    std::string t = "Interface                  IP-Address      OK? Method Status                Protocol\n";
    for (const Interface& i : mRunning.interfaces) {
        std::string status = i.shutdown ? "administratively down" : "up";
        std::string protocol = i.shutdown ? "down" : "up";
        std::string address = i.mask ? FormatIPv4(i.address) : "unassigned";
        // Columns are padded to 27, 16, 7 and 22 characters. The method column shows "NVRAM" when
        // an address is set and "unset" otherwise. Status and protocol depend only on the shutdown
        // flag.
        t += PadRight(i.name, 27) + PadRight(address, 16) + "YES " + PadRight(i.mask ? "NVRAM" : "unset", 7) +
             PadRight(status, 22) + protocol + "\n";
    }
    return t;
}

std::string IosDevice::VersionText() const {
    long up = UptimeSeconds();
    std::string uptime;
    // For example, 90061 seconds gives "1 day, 1 hour, 1 minute". Hours are shown whenever days
    // are shown, even if zero, and minutes are always shown.
    long days = up / 86400, hours = up / 3600 % 24, minutes = up / 60 % 60;
    if (days) uptime += std::to_string(days) + (days == 1 ? " day, " : " days, ");
    if (days || hours) uptime += std::to_string(hours) + (hours == 1 ? " hour, " : " hours, ");
    uptime += std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
    return "Cisco IOS Software, 2800 Software (C2800NM-ADVIPSERVICESK9-M), Version 12.4(15)T7, RELEASE "
           "SOFTWARE (fc3)\n"
           "Technical Support: http://www.cisco.com/techsupport\n"
           "Copyright (c) 1986-2008 by Cisco Systems, Inc.\n"
           "Compiled Wed 13-Aug-08 21:36 by prod_rel_team\n\n"
           "ROM: System Bootstrap, Version 12.4(13r)T, RELEASE SOFTWARE (fc1)\n\n" +
           mRunning.hostname + " uptime is " + uptime +
           "\nSystem returned to ROM by power-on\n"
           "System image file is \"flash:c2800nm-advipservicesk9-mz.124-15.T7.bin\"\n\n"
           "Cisco 2811 (revision 53.51) with 249856K/12288K bytes of memory.\n"
           "Processor board ID FTX1234A5BC\n"
           "2 FastEthernet interfaces\n"
           "2 Serial(sync/async) interfaces\n"
           "DRAM configuration is 64 bits wide with parity enabled.\n"
           "239K bytes of non-volatile configuration memory.\n"
           "62720K bytes of ATA CompactFlash (Read/Write)\n\n"
           "Configuration register is 0x2102\n\n";
}

void IosDevice::WriteMemory() {
    // The startup copy is a full copy of the running configuration, so later changes to the
    // running configuration do not reach it.
    mStartup = mRunning;
    mHaveStartup = true;
    MarkChanged();
}

// An empty only resets the counters of every list; otherwise only the list with that exact name is
// reset.
void IosDevice::ClearCounters(const std::string& only) {
    for (AccessList& l : mRunning.lists)
        if (only.empty() || l.name == only)
            for (Ace& a : l.entries) a.hits = 0;
    MarkChanged();
}

std::string IosDevice::Simulate(const std::string& interfaceName, bool inbound, const Packet& packet,
                                uint64_t count) {
    // The interface name is made canonical first, so abbreviations such as "fa0/0" are accepted.
    Interface* i = FindInterface(mRunning, CanonicalInterface(interfaceName));
    if (!i) return "% No such interface " + interfaceName;
    const std::string& name = inbound ? i->accessIn : i->accessOut;
    // A missing or undefined list lets the packet through, while a defined list with no matching
    // entry denies it.
    if (name.empty()) return "permitted (no access list applied)";
    AccessList* l = FindList(name);
    if (!l) return "permitted (access list " + name + " is not defined)";
    for (Ace& a : l->entries) {
        // The first matching entry decides the result and is the only one whose hit count grows by
        // count. The state is marked changed only when an entry matched.
        if (!AceMatches(a, packet)) continue;
        a.hits += count;
        MarkChanged();
        return std::string(a.permit ? "permitted" : "denied") + " by access list " + name + " entry " +
               std::to_string(a.sequence);
    }
    return "denied by the implicit deny of access list " + name;
}

void IosDevice::LoadState(const StateSections& state, std::vector<std::string>& warnings) {
    const std::string* running = state.Find("running");
    // A missing running section replays empty text, which yields the hardware interfaces and the
    // factory hostname.
    mRunning = Replay(running ? *running : std::string(), warnings);
    if (const std::string* startup = state.Find("startup")) {
        std::vector<std::string> ignored;
        // Warnings for the startup copy are dropped; only the running configuration reports its
        // lines.
        mStartup = Replay(*startup, ignored);
        mHaveStartup = true;
    } else {
        mHaveStartup = false;
    }
    if (const std::string* counters = state.Find("counters")) {
        // Each counter line must be "LIST SEQUENCE HITS"; malformed lines are skipped. Counters
        // are applied to the running lists, so they must be read after the running configuration
        // has been replayed.
        for (const std::string& line : SplitLines(*counters)) {
            std::vector<Word> w = SplitWords(line);
            uint64_t sequence = 0, hits = 0;
            if (w.size() != 3 || !ParseUnsigned(w[1].text, UINT32_MAX, sequence) ||
                !ParseUnsigned(w[2].text, UINT64_MAX / 2, hits))
                continue;
            if (AccessList* l = FindList(w[0].text))
                for (Ace& a : l->entries)
                    if (!a.remark && a.sequence == sequence) a.hits = hits;
        }
    }
}

StateSections IosDevice::SaveState() const {
    StateSections s;
    s.Set("running", ConfigText(mRunning));
    if (mHaveStartup) s.Set("startup", ConfigText(mStartup));
    // Only non-remark entries with non-zero hits are written, in the three-word form LoadState
    // reads.
    std::string counters;
    for (const AccessList& l : mRunning.lists)
        for (const Ace& a : l.entries)
            if (!a.remark && a.hits > 0)
                counters += l.name + " " + std::to_string(a.sequence) + " " + std::to_string(a.hits) + "\n";
    s.Set("counters", counters);
    return s;
}

}  // namespace devicesim
