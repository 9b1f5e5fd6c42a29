#pragma once
// A simulated device of the lab (devicesim) on free loopback ports, and what the tests read of its
// state file.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lab.h"

namespace simdevice {

using namespace std::chrono_literals;

constexpr const char* kUser = "netops";
constexpr const char* kPassword = "Lab-pw1";
constexpr const char* kEnable = "Lab-en1";

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One section ("#devicesim:NAME" up to the next) of a simulator's state file.
inline std::string StateSection(const std::string& path, const std::string& name)
{
    const std::string text = ReadFile(path);
    const std::string marker = "#devicesim:" + name + "\n";
    const size_t at = text.find(marker);
    if (at == std::string::npos)
        return {};
    const size_t from = at + marker.size();
    const size_t next = text.find("#devicesim:", from);
    return text.substr(from, next == std::string::npos ? std::string::npos : next - from);
}

// A device with the credentials above, stopped when this goes away.
class SimDevice {
public:
    // `extra`: further options, such as the faults a test asks for.
    bool Start(const std::string& kind, const std::string& state, const std::vector<std::string>& extra = {})
    {
        mState = state;
        const std::string ports = state + ".ports";
        std::vector<std::string> args = {"--kind",     kind,  "--telnet-port", "0",     "--ssh-port", "0",
                                         "--state",    state, "--user",        kUser,   "--password", kPassword,
                                         "--enable",   kEnable, "--hostname",  "R1"};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!mProcess.Start(OVEX_DEVICESIM_PATH, args, {}, ports))
            return false;
        return lab::WaitFor(
            [&] {
                std::ifstream in(ports);
                std::string word;
                int port = -1, telnet = -1, ssh = -1;
                while (in >> word >> port)
                    (word == "telnet" ? telnet : ssh) = port;
                if (telnet <= 0 || ssh <= 0)
                    return false;
                mTelnet = static_cast<uint16_t>(telnet);
                mSsh = static_cast<uint16_t>(ssh);
                return true;
            },
            15s);
    }
    std::string Address(bool telnet) const { return "127.0.0.1:" + std::to_string(telnet ? mTelnet : mSsh); }
    const std::string& StatePath() const { return mState; }

private:
    lab::ChildProcess mProcess;
    std::string mState;
    uint16_t mTelnet = 0;
    uint16_t mSsh = 0;
};

}  // namespace simdevice
