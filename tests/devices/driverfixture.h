#pragma once
// Shared by the driver tests: a device record and host, drivers whose sessions are answered from
// canned transcripts, and drivers whose sessions run a real terminal link against a scripted device
// at the other end of a socket pair.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/ovexrouter.h"
#include "devices/plink.h"
#include "devices/routersupport.h"
#include "model/aclentry.h"
#include "model/acllist.h"

namespace driverfixture {

using namespace std::chrono_literals;

// A host with the operator logged in.
class TestHost : public DriverHost {
public:
    OvexCredentials OperatorCredentials() const override
    {
        OvexCredentials c;
        c.mLogin = "operator";
        c.mPassword = "op-pw";
        c.mEnablePassword = "op-en";
        return c;
    }
};

// A device record of the given kind with its own credentials.
inline std::unique_ptr<OvexRouter> Device(uint32_t kind, const std::string& interfaces = "outside",
                                          const std::string& address = "192.0.2.1")
{
    auto r = std::make_unique<OvexRouter>();
    r->SetJunction(false);
    r->SetDescription("fw");
    r->SetKind(kind);
    r->SetAddress(address);
    r->SetInterfaces(interfaces);
    r->SetOverrideLogin(true);
    r->SetLogin("admin");
    r->SetPassword("secret");
    r->SetEnablePassword("enable-pw");
    return r;
}

inline std::string ReadCorpus(const std::string& relative)
{
    std::ifstream in("/work/shared/corpus/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Contains(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

inline bool EndsWith(const std::string& text, const std::string& what)
{
    return text.size() >= what.size() && text.compare(text.size() - what.size(), what.size(), what) == 0;
}

// The text with every line feed as a device sends it: carriage return and line feed.
inline std::string CrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The lines of the log that are error lines, without their "Error: ".
inline std::vector<std::string> ErrorLines(const OvexRouter& record)
{
    std::vector<std::string> errors;
    std::istringstream in(record.LogText());
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Error: ", 0) == 0)
            errors.push_back(line.substr(7));
    return errors;
}

// The error lines the driver wrote, without the link's own ("Network error = 32" when the device hung
// up while the link was still sending).
inline std::vector<std::string> DriverErrors(const OvexRouter& record)
{
    std::vector<std::string> errors;
    for (std::string& e : ErrorLines(record))
        if (e.rfind("Network error = ", 0) != 0 && e != "Blocking...")
            errors.push_back(std::move(e));
    return errors;
}

// A driver whose sessions never reach a device: each records its commands and is answered by the
// test's function (none: the device could not be reached).
template <class Driver>
class CannedSessions : public Driver {
public:
    using Answer = std::function<std::optional<std::string>(const std::vector<std::string>& commands)>;

    CannedSessions(OvexRouter& record, DriverHost& host, bool ssh, Answer answer)
        : Driver(record, host, ssh), mAnswer(std::move(answer))
    {
    }
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override
    {
        sessions.push_back(commands);
        return mAnswer(commands);
    }

    std::vector<std::vector<std::string>> sessions;

private:
    Answer mAnswer;
};

// What a scripted device does with each line it receives (the session parameters that the link
// sends first included): the text to print, and whether to hang up afterwards.
struct Reply {
    Reply() = default;
    Reply(std::string printed, bool hangs = false) : text(std::move(printed)), hangUp(hangs) {}

    std::string text;
    bool hangUp = false;
    // Printed after a pause (a device working on a command after echoing it).
    std::chrono::milliseconds pause{0};
    std::string later;
};
using Behaviour = std::function<Reply(const std::string& line, size_t index)>;

// The device end of one session, served on its own thread. Events record the order of what it
// printed ("> text") and received ("< line").
class ScriptedDevice {
public:
    ScriptedDevice(int fd, Behaviour behaviour, std::string greeting = {})
        : mFd(fd), mBehaviour(std::move(behaviour)), mGreeting(std::move(greeting))
    {
        mThread = std::thread([this] { Serve(); });
    }
    ~ScriptedDevice()
    {
        mStop = true;
        Wait();
    }
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    // Waits for the session to end (the link closed its end or the device hung up).
    void Wait()
    {
        if (mThread.joinable())
            mThread.join();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mLines;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> hold(mMutex);
        return mEvents;
    }

private:
    void Send(const std::string& text)
    {
        if (text.empty())
            return;
        {
            std::lock_guard<std::mutex> hold(mMutex);
            mEvents.push_back("> " + text);
        }
        std::string_view rest = text;
        while (!rest.empty()) {
            ssize_t n = send(mFd, rest.data(), rest.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            rest.remove_prefix(static_cast<size_t>(n));
        }
    }

    void Serve()
    {
        Send(mGreeting);
        std::string pending;
        bool open = true;
        while (open && !mStop) {
            pollfd pfd{mFd, POLLIN, 0};
            if (poll(&pfd, 1, 20) <= 0)
                continue;
            char buffer[1024];
            ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(n));
            for (size_t lf; open && (lf = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, lf);
                pending.erase(0, lf + 1);
                size_t index;
                {
                    std::lock_guard<std::mutex> hold(mMutex);
                    index = mLines.size();
                    mLines.push_back(line);
                    mEvents.push_back("< " + line);
                }
                Reply reply = mBehaviour(line, index);
                Send(reply.text);
                if (reply.pause.count() || !reply.later.empty()) {
                    std::this_thread::sleep_for(reply.pause);
                    Send(reply.later);
                }
                if (reply.hangUp)
                    open = false;
            }
        }
        shutdown(mFd, SHUT_RDWR);
        close(mFd);
    }

    int mFd;
    Behaviour mBehaviour;
    std::string mGreeting;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    std::vector<std::string> mEvents;
};

// A driver whose sessions run the real link against a scripted device; a new device (from the
// factory) answers each session.
template <class Driver>
class OnScriptedDevice : public Driver {
public:
    using Factory = std::function<std::unique_ptr<ScriptedDevice>(int fd)>;

    OnScriptedDevice(OvexRouter& record, DriverHost& host, bool ssh, Factory factory,
                     std::chrono::milliseconds idle = 500ms)
        : Driver(record, host, ssh), mFactory(std::move(factory))
    {
        this->SetSessionIdleLimit(idle);
    }

    std::vector<std::unique_ptr<ScriptedDevice>> devices;

protected:
    std::unique_ptr<Plink> OpenSession(PlinkLog& log, const PlinkTarget& target, bool telnet) override
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return nullptr;
        devices.push_back(mFactory(fds[1]));
        auto link = std::make_unique<Plink>();
        link->Attach(fds[0], log, target, telnet);
        return link;
    }

private:
    Factory mFactory;
};

// An index of the first event equal to `event`, or -1.
inline int EventIndex(const std::vector<std::string>& events, const std::string& event)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == event)
            return static_cast<int>(i);
    return -1;
}

}  // namespace driverfixture
