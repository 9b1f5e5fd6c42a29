#pragma once
// A simulated Cisco PIX 515E firewall running PIX 6.3: password log-in, enable, configuration mode,
// named access lists bound inbound to interfaces with "access-group", the pager as a configuration
// setting, "write mem" saving the running configuration, and the firewall's "show running-config" and
// "show access-list" layouts with hit counters.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acl.h"
#include "device.h"

namespace devicesim {

class PixDevice : public Device {
public:
    struct Interface {
        std::string hardware;  // ethernet0
        std::string speed = "auto";
        bool shutdown = false;
        std::string name;  // nameif
        int security = 0;
        uint32_t address = 0;
        uint32_t mask = 0;
    };
    struct Binding {
        std::string list;
        std::string interface;
    };
    struct Config {
        std::string hostname;
        std::string domain;
        std::vector<Interface> interfaces;
        std::vector<AccessList> lists;
        std::vector<Binding> bindings;
        int pagerLines = 24;  // 0: no pager
        int width = 80;
        std::vector<std::string> early;  // kept commands shown before the access lists
        std::vector<std::string> late;   // and after the bindings
    };
    enum class Outcome { Done, Unknown, Usage, Error };
    struct Result {
        Outcome outcome = Outcome::Done;
        std::string message;
    };

    explicit PixDevice(DeviceOptions options);

    std::unique_ptr<Session> NewSession(Transport transport, const std::string& user = {}) override;

    Result Configure(Config& config, const std::string& line, bool lenient);
    Result Configure(const std::string& line) { return Configure(mRunning, line, false); }

    std::string RunningConfigText() const { return ConfigText(mRunning); }
    std::string StartupConfigText() const { return ConfigText(mStartup); }
    std::string AccessListText(const std::string& only) const;
    std::string VersionText() const;
    const Config& Running() const { return mRunning; }
    // "write mem": the running configuration becomes the saved one; the answer printed.
    std::string WriteMemory();
    void ClearCounters(const std::string& only);
    std::string Simulate(const std::string& interfaceName, const Packet& packet, uint64_t count);
    AccessList* FindList(const std::string& name);

protected:
    void FactoryState() override;
    void LoadState(const StateSections& state, std::vector<std::string>& warnings) override;
    StateSections SaveState() const override;
    const char* FactoryHostname() const override { return "pixfirewall"; }
    const char* FactoryPassword() const override { return "cisco"; }
    void OverrideHostname(const std::string& hostname) override { mRunning.hostname = hostname; }

private:
    std::string ConfigText(const Config& config) const;
    Config Hardware() const;
    Config Replay(const std::string& text, std::vector<std::string>& warnings);

    Config mRunning;
    Config mStartup;
};

}  // namespace devicesim
