#pragma once
// Drives a simulated device session without sockets: lines go in, the device's output comes back
// with "\r\n" turned into "\n".

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "device.h"
#include "session.h"

namespace devicesim::test {

inline std::string Unix(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// A state file path in a fresh temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/devicesim-test-XXXXXX";
        mPath = ::mkdtemp(pattern) ? pattern : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        if (mPath.rfind("/tmp/devicesim-test-", 0) == 0) std::filesystem::remove_all(mPath, ignored);
    }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline DeviceOptions Options(Kind kind, const std::string& statePath = "") {
    DeviceOptions o;
    o.kind = kind;
    o.statePath = statePath;
    o.password = "secret";
    o.enable = "topsecret";
    return o;
}

inline std::unique_ptr<Device> MakeDevice(const DeviceOptions& options) {
    std::unique_ptr<Device> device = CreateDevice(options);
    std::string error;
    std::vector<std::string> warnings;
    if (!device || !device->Load(error, warnings)) return nullptr;
    return device;
}

class Terminal {
public:
    Terminal(Device& device, Transport transport) : mSession(device.NewSession(transport)) {
        mAll = Unix(mSession->Start());
        mLast = mAll;
    }
    // Types a line (with a line feed) and answers what the device printed in return.
    std::string Type(const std::string& line) { return Raw(line + "\n"); }
    std::string Raw(const std::string& bytes) {
        mLast = Unix(mSession->Feed(bytes));
        mAll += mLast;
        return mLast;
    }
    const std::string& All() const { return mAll; }
    const std::string& Last() const { return mLast; }
    bool Closed() const { return mSession->Closed(); }
    Session& Get() { return *mSession; }

private:
    std::unique_ptr<Session> mSession;
    std::string mAll;
    std::string mLast;
};

}  // namespace devicesim::test
