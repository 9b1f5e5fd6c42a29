#pragma once
// A simulated NetScreen firewall running ScreenOS 5.4: one command line ("->" prompt), zones with
// address books, user services, policies between zones with counters, the tables of "get service
// user", "get address" and "get policy all", and the question to save the configuration on leaving.

#include <memory>
#include <string>
#include <vector>

#include "acl.h"
#include "device.h"

namespace devicesim {

class ScreenOsDevice : public Device {
public:
    struct Address {
        std::string zone;
        std::string name;
        uint32_t address = 0;
        uint32_t mask = 0;
        std::string comment;
    };
    struct Service {
        std::string name;
        int protocol = 6;
        int sourceLow = 0, sourceHigh = 65535;
        int targetLow = 0, targetHigh = 65535;
        int timeout = 0;  // 0: the protocol's default
        int icmpType = -1, icmpCode = -1;  // ICMP only; -1: any
    };
    struct Policy {
        uint32_t id = 0;
        std::string name;
        std::string from, to;
        std::string source, target, service;
        std::string action;  // permit, deny or reject
        bool log = false;
        bool count = false;
        uint64_t hits = 0;
    };
    struct Interface {
        std::string name;
        std::string zone;
        uint32_t address = 0;
        int prefix = 0;
    };
    struct Config {
        std::string hostname;
        int consolePage = 22;
        std::vector<Interface> interfaces;
        std::vector<Address> addresses;
        std::vector<Service> services;
        std::vector<Policy> policies;
        std::vector<std::string> other;  // commands kept as text
    };
    struct Result {
        bool ok = true;
        size_t word = 0;       // the word an "unknown keyword" caret points at
        std::string message;   // printed instead of the caret when set
        std::string output;    // printed on success ("policy id = 5")
    };

    explicit ScreenOsDevice(DeviceOptions options);

    std::unique_ptr<Session> NewSession(Transport transport, const std::string& user = {}) override;

    // A "set"/"unset" command. Lenient mode (reading a state file) keeps unknown commands as text.
    Result Configure(Config& config, const std::string& line, bool lenient);
    Result Configure(const std::string& line) { return Configure(mRunning, line, false); }

    const Config& Running() const { return mRunning; }
    bool Modified() const;
    void SaveConfig();
    std::string ServicesText() const;
    std::string AddressesText(const std::string& zone) const;
    std::string PoliciesText() const;
    std::string PolicyDetailText(uint32_t id) const;
    std::string ConfigText() const { return ConfigText(mRunning); }
    std::string SystemText() const;
    std::string InterfacesText() const;
    std::string Simulate(const std::string& from, const std::string& to, const Packet& packet, uint64_t count);
    // The zone's own spelling ("untrust" -> "Untrust"), empty when there is no such zone.
    static std::string ZoneName(const std::string& typed);

protected:
    void FactoryState() override;
    void LoadState(const StateSections& state, std::vector<std::string>& warnings) override;
    StateSections SaveState() const override;
    const char* FactoryHostname() const override { return "ns5gt"; }
    const char* FactoryPassword() const override { return "netscreen"; }
    void OverrideHostname(const std::string& hostname) override;

private:
    std::string ConfigText(const Config& config) const;
    Config Replay(const std::string& text, std::vector<std::string>& warnings);

    Config mRunning;
    Config mSaved;
};

}  // namespace devicesim
