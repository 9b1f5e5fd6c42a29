#pragma once
// A simulated device: its kind, its credentials, its configuration (kept by the kind's subclass) and
// the state file that holds it. Every session of the device shares one Device; sessions take its
// lock for each piece of input they handle, so commands of concurrent sessions never interleave.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "statefile.h"

namespace devicesim {

enum class Kind { Ios, Pix, Junos, ScreenOs };
enum class Transport { Telnet, Ssh };

bool ParseKind(std::string_view text, Kind& kind);
const char* KindName(Kind kind);

struct DeviceOptions {
    Kind kind = Kind::Ios;
    std::string statePath;  // empty: the state lives in memory only
    std::string user;       // empty: any login name is accepted
    std::string password;   // empty: the kind's factory password
    std::string enable;     // empty: the login password
    std::string hostname;   // empty: the stored one, else the kind's factory name
    // Typed lines that begin with one of these (whole words) are refused with the kind's error, or
    // make the session stop answering altogether: a test's way to make "write mem", "commit",
    // "save" or any command fail or hang. "save" also covers ScreenOS's save question on "exit".
    std::vector<std::string> refuse;
    std::vector<std::string> hang;
};

enum class Fault { None, Refuse, Hang };

class Session;

class Device {
public:
    explicit Device(DeviceOptions options);
    virtual ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    Kind GetKind() const { return mOptions.kind; }
    const DeviceOptions& Options() const { return mOptions; }
    const std::string& Password() const { return mPassword; }
    const std::string& EnablePassword() const { return mEnable; }
    // The fault a test asked for on this typed line.
    Fault FaultFor(std::string_view line) const;
    // Login name and password check; an empty configured user accepts any name.
    bool CheckLogin(std::string_view user, std::string_view password) const;

    // Reads the state file, or builds the factory state and writes it when there is none.
    // Warnings collect configuration lines that could not be replayed.
    bool Load(std::string& error, std::vector<std::string>& warnings);
    // Writes the state file; the caller holds the lock. Without a state path nothing is written.
    bool Save();
    const std::string& LastSaveError() const { return mSaveError; }
    // Commands note changes; the session writes the state once per piece of input it handled.
    void MarkChanged() { mChanged = true; }
    bool SaveIfChanged();

    // The session of one terminal connection. Over ssh the transport has already logged `user` in;
    // over telnet the session asks for the credentials itself.
    virtual std::unique_ptr<Session> NewSession(Transport transport, const std::string& user = {}) = 0;

    std::mutex& Mutex() { return mMutex; }
    long UptimeSeconds() const;
    // The state as the file holds it (for tests and for Save).
    std::string StateText() const;

protected:
    virtual void FactoryState() = 0;
    virtual void LoadState(const StateSections& state, std::vector<std::string>& warnings) = 0;
    virtual StateSections SaveState() const = 0;
    virtual const char* FactoryHostname() const = 0;
    virtual const char* FactoryPassword() const = 0;
    // Hostname given on the command line overrides the stored one.
    virtual void OverrideHostname(const std::string& hostname) = 0;

private:
    DeviceOptions mOptions;
    std::string mPassword;
    std::string mEnable;
    std::mutex mMutex;
    std::chrono::steady_clock::time_point mStarted;
    std::string mSaveError;
    bool mChanged = false;
};

std::unique_ptr<Device> CreateDevice(const DeviceOptions& options);

}  // namespace devicesim
