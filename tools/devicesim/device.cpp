/*
 * Converts kind names to and from text and implements the part of a simulated device that every
 * kind shares: fault lookup for typed lines, the login check, loading and saving the state file.
 * Load settles the passwords first. It then either replays the stored state or builds the factory
 * state through the subclass hooks, applies the hostname override and writes the state once. After
 * that, commands call MarkChanged and SaveIfChanged writes only when something changed.
 * CreateDevice picks the subclass that matches the kind.
 */
#include "device.h"

#include <cstdio>

#include "ios.h"
#include "junos.h"
#include "pix.h"
#include "screenos.h"
#include "session.h"
#include "text.h"

namespace devicesim {

bool ParseKind(std::string_view text, Kind& kind) {
    if (text == "ios") kind = Kind::Ios;
    else if (text == "pix") kind = Kind::Pix;
    else if (text == "junos") kind = Kind::Junos;
    else if (text == "screenos") kind = Kind::ScreenOs;
    else return false;
    return true;
}

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Ios: return "ios";
        case Kind::Pix: return "pix";
        case Kind::Junos: return "junos";
        case Kind::ScreenOs: return "screenos";
    }
    return "?";
}

Device::Device(DeviceOptions options)
    : mOptions(std::move(options)), mStarted(std::chrono::steady_clock::now()) {}

Device::~Device() = default;

// A rule matches the trimmed line as a whole-word prefix: "write" matches "write" and "write mem"
// but not "writer". Empty rules are skipped. Hang rules are checked first, so a line matching both
// lists hangs.
Fault Device::FaultFor(std::string_view line) const {
    const std::string typed = Trim(line);
    auto matches = [&](const std::vector<std::string>& rules) {
        for (const std::string& rule : rules)
            if (!rule.empty() && typed.compare(0, rule.size(), rule) == 0 &&
                (typed.size() == rule.size() || typed[rule.size()] == ' '))
                return true;
        return false;
    };
    if (matches(mOptions.hang)) return Fault::Hang;
    if (matches(mOptions.refuse)) return Fault::Refuse;
    return Fault::None;
}

bool Device::CheckLogin(std::string_view user, std::string_view password) const {
    return (mOptions.user.empty() || mOptions.user == user) && password == mPassword;
}

bool Device::Load(std::string& error, std::vector<std::string>& warnings) {
    // The login password is settled before the enable fallback reads it, so with neither option
    // set both passwords are the kind's factory password.
    mPassword = mOptions.password.empty() ? FactoryPassword() : mOptions.password;
    mEnable = mOptions.enable.empty() ? mPassword : mOptions.enable;
    StateSections state;
    bool exists = false;
    // Without a state path no file is read, `exists` stays false and the factory state is built.
    if (!mOptions.statePath.empty() && !ReadStateFile(mOptions.statePath, state, exists, error))
        return false;
    if (exists) {
        LoadState(state, warnings);
    } else {
        FactoryState();
    }
    // Applied after loading, so the command-line hostname wins over the stored one.
    if (!mOptions.hostname.empty()) OverrideHostname(mOptions.hostname);
    // Saving right after loading writes the factory state, or the state as just replayed, so the
    // file exists from the start.
    if (!Save()) {
        error = mSaveError;
        return false;
    }
    return true;
}

std::string Device::StateText() const {
    return FormatState(KindName(mOptions.kind), SaveState());
}

bool Device::Save() {
    // The flag is cleared even when the write fails, so SaveIfChanged does not try again until
    // another change is marked.
    mChanged = false;
    if (mOptions.statePath.empty()) return true;
    mSaveError.clear();
    if (WriteFileAtomically(mOptions.statePath, StateText(), mSaveError)) return true;
    std::fprintf(stderr, "devicesim: cannot save the state: %s\n", mSaveError.c_str());
    return false;
}

bool Device::SaveIfChanged() {
    return mChanged ? Save() : true;
}

long Device::UptimeSeconds() const {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - mStarted)
                                 .count());
}

std::unique_ptr<Device> CreateDevice(const DeviceOptions& options) {
    switch (options.kind) {
        case Kind::Ios: return std::make_unique<IosDevice>(options);
        case Kind::Pix: return std::make_unique<PixDevice>(options);
        case Kind::Junos: return std::make_unique<JunosDevice>(options);
        case Kind::ScreenOs: return std::make_unique<ScreenOsDevice>(options);
    }
    return nullptr;
}

}  // namespace devicesim
