#pragma once
// A simulated Cisco IOS 12.4 router (a 2811): user and privileged exec, configuration mode with
// interface and named access-list sub-modes, numbered and named access lists with per-entry hit
// counters, "show running-config" and "show access-lists" in the router's own layout.

#include <memory>
#include <string>
#include <vector>

#include "acl.h"
#include "device.h"

namespace devicesim {

class IosDevice : public Device {
public:
    struct Interface {
        std::string name;
        bool physical = true;
        std::string description;
        uint32_t address = 0;
        uint32_t mask = 0;  // 0: no ip address
        bool shutdown = false;
        std::string accessIn;
        std::string accessOut;
        std::vector<std::string> extra;  // duplex, speed, rate-limit and the like, as typed
    };
    // A global command the simulator keeps as text, with its indented lines.
    struct Block {
        std::string head;
        std::vector<std::string> children;
    };
    struct Config {
        std::string hostname;
        std::vector<Interface> interfaces;
        std::vector<AccessList> lists;
        std::vector<Block> middle;  // shown before the access lists
        std::vector<Block> tail;    // shown after them
    };

    // Where configuration commands apply.
    // Text: the indented lines of a global command the simulator keeps as text (state files only).
    enum class Mode { Global, Interface, StandardList, ExtendedList, Text };
    struct Context {
        Mode mode = Mode::Global;
        std::string target;  // interface or list name
        bool tail = false;   // Text: the block is in Config::tail
    };
    enum class Outcome { Done, Error, Incomplete, Ambiguous, Leave, Unknown };
    struct Result {
        Outcome outcome = Outcome::Done;
        size_t word = 0;
        std::string message;  // printed as is (IOS "%" messages)
    };

    explicit IosDevice(DeviceOptions options);

    std::unique_ptr<Session> NewSession(Transport transport, const std::string& user = {}) override;

    // One configuration line in the given context. Lenient mode (reading a state file) keeps lines
    // the simulator does not model instead of rejecting them.
    Result Configure(Config& config, Context& context, const std::string& line, bool lenient);
    Result Configure(Context& context, const std::string& line) {
        return Configure(mRunning, context, line, false);
    }

    std::string RunningConfigText() const { return ConfigText(mRunning); }
    std::string StartupConfigText() const;
    std::string AccessListsText(const std::string& only) const;
    std::string InterfaceBriefText() const;
    std::string VersionText() const;
    const Config& Running() const { return mRunning; }
    Config& Running() { return mRunning; }
    void WriteMemory();
    void ClearCounters(const std::string& only);
    // Runs a packet through the list bound to an interface; the answer line.
    std::string Simulate(const std::string& interfaceName, bool inbound, const Packet& packet,
                         uint64_t count);

    AccessList* FindList(const std::string& name);
    Interface* FindInterface(Config& config, const std::string& name);
    // Canonical interface name ("fa0/0" -> "FastEthernet0/0"), empty when not an interface name.
    static std::string CanonicalInterface(const std::string& typed);

protected:
    void FactoryState() override;
    void LoadState(const StateSections& state, std::vector<std::string>& warnings) override;
    StateSections SaveState() const override;
    const char* FactoryHostname() const override { return "Router"; }
    const char* FactoryPassword() const override { return "cisco"; }
    void OverrideHostname(const std::string& hostname) override { mRunning.hostname = hostname; }

private:
    std::string ConfigText(const Config& config) const;
    Config Hardware() const;
    Config Replay(const std::string& text, std::vector<std::string>& warnings);
    Result GlobalCommand(Config& config, Context& context, const std::vector<Word>& words,
                         const std::string& line, bool lenient);
    Result InterfaceCommand(Config& config, Context& context, const std::vector<Word>& words,
                            const std::string& line, bool lenient);
    Result ListCommand(Config& config, Context& context, const std::vector<Word>& words,
                       const std::string& line, bool lenient);

    Config mRunning;
    Config mStartup;
    bool mHaveStartup = false;
};

// A deterministic stand-in for an MD5-crypt password hash ("$1$salt$hash"), so that configurations
// do not show passwords in clear.
std::string FakeSecret(const std::string& password);

}  // namespace devicesim
