/*
 * Gives device tests a lab of their own: environment variables set for a scope, free loopback
 * ports, a scratch folder, helper programs started with posix_spawn and stopped with SIGTERM then
 * SIGKILL, a log that collects what the link writes, and a small telnet router served from
 * threads. Each helper undoes its setup in its destructor, so a test that leaves early still
 * restores the environment, removes the folder, stops the program and joins the router's threads.
 * A helper program's telnet or ssh port is read from the port file it writes, polled until it
 * appears.
 */
#pragma once
// The test lab: helper programs started and always stopped, free loopback ports, a scratch folder,
// and a small telnet device of the test's own.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/plink.h"

extern char** environ;

namespace lab {

// Sets an environment variable for the life of the object, then puts back what was there.
class ScopedEnv {
public:
    // Keeps the pointer to the name, not a copy, so the name must outlive the object; a string
    // literal does. Any value already set is saved before setenv overwrites it.
    ScopedEnv(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name))
            mOld = old;
        setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or removes the variable when there was none before, so a variable
    // that was unset does not come back as an empty one.
    ~ScopedEnv() {
        if (mOld)
            setenv(mName, mOld->c_str(), 1);
        else
            unsetenv(mName);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* mName;
    std::optional<std::string> mOld;
};

using namespace std::chrono_literals;

// A port that was free a moment ago on 127.0.0.1.
inline uint16_t FreePort() {
    // Binding with a zeroed address, port 0, lets the kernel choose a free port, which getsockname
    // reads back; the socket is closed before returning, so another program may take the port
    // before the test uses it.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Whether anything listens on 127.0.0.1 at the port. Read from the kernel's socket table rather than
// by connecting, because a connection would itself be a session for the helper.
inline bool IsListening(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    // Without the table it falls back to connecting, which does open a session on whatever listens
    // there.
    if (!table) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }
    char wanted[16];
    // Each row's local address is the hex address, a colon and four hex digits of the port; port
    // 8080 gives ":1F90", which is compared with the last five characters of the field.
    std::snprintf(wanted, sizeof wanted, ":%04X", port);
    std::string line;
    std::getline(table, line);  // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // 0A is LISTEN; the address is 127.0.0.1 or any.
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == wanted &&
            (local.rfind("0100007F", 0) == 0 || local.rfind("00000000", 0) == 0))
            return true;
    }
    return false;
}

// Checks the condition before looking at the clock, so a condition already true returns true at
// once even with a zero limit; otherwise it polls every 20ms.
inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
}

// The port devicesim wrote for `transport` ("telnet" or "ssh") into its port file, or -1 when it
// did not appear within the limit.
inline int WaitForDevicePort(const std::string& portFile, const std::string& transport,
                             std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    int found = -1;
    WaitFor(
        [&] {
            // The file is reopened and read from the start on every poll; while it is missing or
            // only partly written the read stops early and polling goes on. With several lines for
            // the same transport the last one wins: "telnet 2323" then "telnet 2424" gives 2424.
            std::ifstream in(portFile);
            std::string word;
            int port;
            while (in >> word >> port)
                if (word == transport) found = port;
            return found > 0;
        },
        limit);
    return found;
}

// A scratch folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the XXXXXX in the buffer in place and creates the folder under that
        // unique name; on failure mPath stays empty and the destructor removes nothing.
        std::string pattern = (std::filesystem::temp_directory_path() / "ovexlab.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// A program started by a test; stopped (and waited for) at the latest when this goes away.
class ChildProcess {
public:
    ChildProcess() = default;
    // Destruction stops the program, so a test that fails partway does not leave it running.
    ~ChildProcess() { Stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // With an output path the program's standard output goes to that file.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {}, const std::string& output = {}) {
        // The child's environment is this process's environment with the given entries laid over
        // it; a name in env replaces the inherited value, and the map keeps one entry per name,
        // ordered by name.
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            size_t eq = entry.find('=');
            if (eq != std::string::npos)
                merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, value] : env)
            merged[name] = value;
        std::vector<std::string> envText;
        for (const auto& [name, value] : merged)
            envText.push_back(name + "=" + value);
        // The program path is also passed as argv[0]; posix_spawn takes it as a path and does not
        // search PATH.
        std::vector<std::string> argText{program};
        argText.insert(argText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argText)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : envText)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens the output file as the child's standard output (descriptor 1), created with mode
        // 0600 and truncated, so each start overwrites the earlier output.
        if (!output.empty())
            posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // On failure mPid keeps its earlier value and no status is recorded.
        if (rc != 0)
            return false;
        mPid = pid;
        return true;
    }

    // Waits up to the limit for the program to end by itself; its exit status, or nothing.
    std::optional<int> WaitExit(std::chrono::milliseconds limit) {
        // Once the program has been reaped this returns the stored status without waiting; if it
        // was never started that status is empty.
        if (mPid <= 0)
            return mStatus;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mPid = -1;
                // A death by signal is reported as 128 plus the signal number, so SIGKILL (9)
                // gives 137; setting mPid to -1 keeps the same pid from being waited on again.
                mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return mStatus;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }

    void Stop() {
        if (mPid <= 0)
            return;
        // SIGTERM gives the program up to five seconds to end on its own; only then is it sent
        // SIGKILL and waited for again.
        kill(mPid, SIGTERM);
        if (!WaitExit(5s)) {
            kill(mPid, SIGKILL);
            WaitExit(5s);
        }
    }

    bool Running() const { return mPid > 0; }

private:
    pid_t mPid = -1;
    std::optional<int> mStatus;
};

// Collects everything the link logs into one string; an error is appended after "Error: " and also
// kept on its own in mErrors. Every method holds the mutex, so a read from the test thread never
// sees a half-appended piece.
class StringLog : public PlinkLog {
public:
    void AppendLog(const char* text, size_t length) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mText.append(text, length);
    }
    void LogError(std::string_view message) override {
        std::lock_guard<std::mutex> lock(mMutex);
        mText += "Error: ";
        mText += message;
        mErrors.emplace_back(message);
    }
    std::string Text() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mText;
    }
    std::vector<std::string> Errors() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mErrors;
    }

private:
    mutable std::mutex mMutex;
    std::string mText;
    std::vector<std::string> mErrors;
};

// A telnet router of the test's own: asks for a username and password, answers "show clock" and
// "show progress" (which prints a bare carriage return the telnet way, as CR NUL), ends on "exit".
// It records the option negotiation it received so the test can see the bridge answered.
class MiniTelnetDevice {
public:
    // Binds the loopback address with port 0 so the kernel picks the port, and reads it back with
    // getsockname. When bind or listen fails, Port() returns 0 and no acceptor thread starts, so a
    // test can check the port before connecting.
    MiniTelnetDevice(std::string user, std::string password, bool ipv6 = false)
        : mUser(std::move(user)), mPassword(std::move(password)) {
        mListener = ipv6 ? socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0)
                         : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int rc = -1;
        if (ipv6) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            rc = bind(mListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            socklen_t len = sizeof addr;
            getsockname(mListener, reinterpret_cast<sockaddr*>(&addr), &len);
            mPort = ntohs(addr.sin6_port);
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = bind(mListener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            socklen_t len = sizeof addr;
            getsockname(mListener, reinterpret_cast<sockaddr*>(&addr), &len);
            mPort = ntohs(addr.sin_port);
        }
        if (rc != 0 || listen(mListener, 32) != 0) {
            close(mListener);
            mListener = -1;
            mPort = 0;
            return;
        }
        mAcceptor = std::thread([this] { AcceptLoop(); });
    }
    ~MiniTelnetDevice() {
        // The stop flag ends the acceptor within one 50ms poll; joining it first means mSessions
        // no longer grows while the session threads are joined. A session ends at its own 20
        // second deadline, when the peer closes, or at its next poll after the flag is set.
        mStop = true;
        if (mAcceptor.joinable())
            mAcceptor.join();
        for (auto& t : mSessions)
            t.join();
        if (mListener >= 0)
            close(mListener);
    }
    MiniTelnetDevice(const MiniTelnetDevice&) = delete;
    MiniTelnetDevice& operator=(const MiniTelnetDevice&) = delete;

    uint16_t Port() const { return mPort; }
    // Holds only the negotiation bytes of sessions that have ended, because each session adds its
    // bytes as it closes.
    std::string Negotiation() const {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNegotiation;
    }
    int Logins() const { return mLogins; }

private:
    void AcceptLoop() {
        while (!mStop) {
            pollfd pfd{mListener, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            int fd = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                mSessions.emplace_back([this, fd] { Serve(fd); });
        }
    }

    static void Send(int fd, std::string_view text) {
        while (!text.empty()) {
            ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            text.remove_prefix(static_cast<size_t>(n));
        }
    }

    void Serve(int fd) {
        enum class Stage { User, Password, Exec } stage = Stage::User;
        Send(fd, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f");  // WILL ECHO, WILL SGA, DO NAWS
        Send(fd, "\r\nUser Access Verification\r\n\r\nUsername: ");
        std::string line, typedUser, negotiation;
        int iac = 0;     // bytes of a telnet command still to skip
        bool inSub = false, lastCR = false;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        bool open = true;
        while (open && !mStop && std::chrono::steady_clock::now() < deadline) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0)
                continue;
            char buffer[256];
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            for (ssize_t i = 0; i < got && open; ++i) {
                unsigned char c = static_cast<unsigned char>(buffer[i]);
                // Telnet command bytes are recorded and kept out of the typed line. After 255 an
                // option verb (251 to 254) takes one more byte, 250 opens a subnegotiation that
                // lasts until 255 240, and a doubled 255 outside a subnegotiation is one literal
                // 0xFF data byte.
                if (iac > 0 || c == 255 || inSub) {
                    negotiation += static_cast<char>(c);
                    if (iac == 0 && c == 255) {
                        iac = 1;
                    } else if (iac == 1) {
                        iac = 0;
                        if (c >= 251 && c <= 254)
                            iac = 2;
                        else if (c == 250)
                            inSub = true;
                        else if (c == 240)
                            inSub = false;
                        else if (c == 255 && !inSub)
                            line += '\xff';
                    } else if (iac == 2) {
                        iac = 0;
                    }
                    continue;
                }
                bool end = false;
                // A carriage return ends the line and a line feed or NUL right after it is
                // dropped, so "show clock\r\n" and "show clock\r\0" each give one line; a bare
                // line feed also ends a line.
                if (c == '\r') {
                    end = true;
                    lastCR = true;
                } else if ((c == '\n' || c == '\0') && lastCR) {
                    lastCR = false;
                    continue;
                } else if (c == '\n') {
                    end = true;
                } else {
                    lastCR = false;
                    line += static_cast<char>(c);
                }
                if (!end)
                    continue;
                std::string typed;
                // The swap leaves line empty for the next command.
                typed.swap(line);
                switch (stage) {
                case Stage::User:
                    typedUser = typed;
                    // Echoes the username and prompts for the password; the username is checked
                    // only together with the password.
                    Send(fd, typed + "\r\nPassword: ");
                    stage = Stage::Password;
                    break;
                case Stage::Password:
                    if (typedUser == mUser && typed == mPassword) {
                        ++mLogins;
                        Send(fd, "\r\nrouter>");
                        stage = Stage::Exec;
                    } else {
                        // Wrong credentials close the session after the message, so another try
                        // needs a new connection.
                        Send(fd, "\r\n% Authentication failed\r\n");
                        open = false;
                    }
                    break;
                case Stage::Exec:
                    // Every command is echoed before its answer, and every answer but the one to
                    // exit ends with the prompt.
                    Send(fd, typed + "\r\n");
                    if (typed == "exit") {
                        open = false;
                    } else if (typed == "show clock") {
                        Send(fd, "*12:00:00.000 UTC Mon Mar 1 1993\r\nrouter>");
                    } else if (typed == "show progress") {
                        // The length 22 is given so the string keeps the NUL after the carriage
                        // return; built from the literal alone it would stop at the NUL.
                        Send(fd, std::string("working\r\0done\r\nrouter>", 22));
                    } else {
                        Send(fd, "% Invalid input detected\r\nrouter>");
                    }
                    break;
                }
            }
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mNegotiation += negotiation;
        }
        close(fd);
    }

    std::string mUser, mPassword;
    int mListener = -1;
    uint16_t mPort = 0;
    std::atomic<bool> mStop{false};
    // Atomic because session threads count logins while the test reads Logins().
    std::atomic<int> mLogins{0};
    std::thread mAcceptor;
    std::vector<std::thread> mSessions;  // touched by the acceptor only until it is joined
    mutable std::mutex mMutex;
    std::string mNegotiation;
};

}  // namespace lab
