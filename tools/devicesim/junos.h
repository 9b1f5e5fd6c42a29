#pragma once
// A simulated Juniper router running JUNOS 8.5: operational mode, configuration mode with a private
// candidate configuration per session, "commit" checking the candidate before it becomes active,
// firewall filters with counters ("then count") shown by "show firewall".

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "acl.h"
#include "device.h"
#include "junostree.h"

namespace devicesim {

class JunosDevice : public Device {
public:
    explicit JunosDevice(DeviceOptions options);

    std::unique_ptr<Session> NewSession(Transport transport, const std::string& user = {}) override;

    const JunosTree& Active() const { return mActive; }
    // Checks the candidate; when it holds, it becomes the active configuration. Answers what the
    // router prints.
    std::string Commit(const JunosTree& candidate, bool checkOnly, bool& ok);
    std::string Hostname() const;
    std::string ConfigurationText(const JunosTree& tree, const JunosPath& path, bool header) const;
    std::string FirewallText(const std::string& onlyFilter) const;
    std::string InterfacesTerseText() const;
    std::string VersionText() const;
    void ClearCounters(const std::string& onlyFilter);
    std::string Simulate(const std::string& interfaceName, bool inbound, const Packet& packet, uint64_t count);

protected:
    void FactoryState() override;
    void LoadState(const StateSections& state, std::vector<std::string>& warnings) override;
    StateSections SaveState() const override;
    const char* FactoryHostname() const override { return "m7i"; }
    const char* FactoryPassword() const override { return "juniper"; }
    void OverrideHostname(const std::string& hostname) override;

private:
    struct Counter {
        uint64_t bytes = 0;
        uint64_t packets = 0;
    };
    JunosTree mActive;
    std::map<std::pair<std::string, std::string>, Counter> mCounters;  // (filter, counter)
    std::string mLastCommit;
};

}  // namespace devicesim
