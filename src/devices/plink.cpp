#include "devices/plink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "devices/programpath.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long Connect keeps trying to reach a helper that is still starting.
constexpr auto kConnectAllowance = std::chrono::milliseconds(3000);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
constexpr int kPollMs = 100;
// A log-in dialog is a few lines; a device that prints more before its prompt is not logging in.
constexpr size_t kLoginTextLimit = 64 * 1024;
// What a login check keeps of the match buffer: enough for any prompt.
constexpr size_t kLoginMatchKept = 256;

uint16_t HelperPort() {
    const char* env = std::getenv("OVEX_TERMBRIDGE_PORT");
    if (env && *env) {
        char* end = nullptr;
        unsigned long port = std::strtoul(env, &end, 10);
        if (end && *end == '\0' && port >= 1 && port <= 65535)
            return static_cast<uint16_t>(port);
    }
    return Plink::kDefaultPort;
}

// What the program set at start-up; read by workers, hence the lock.
std::mutex gConfiguredLock;
std::string gConfiguredPath;
uint16_t gConfiguredPort = 0;

std::string ConfiguredHelperPath() {
    std::lock_guard<std::mutex> hold(gConfiguredLock);
    return gConfiguredPath.empty() ? TermbridgePath() : gConfiguredPath;
}

uint16_t ConfiguredHelperPort() {
    std::lock_guard<std::mutex> hold(gConfiguredLock);
    return gConfiguredPort ? gConfiguredPort : HelperPort();
}

// Starts the helper with no arguments; everything it needs arrives over the socket. Returns its
// process id, or -1 (and the reason in `error`) when it could not be started.
pid_t StartHelper(const std::string& path, int& error) {
    posix_spawnattr_t attr;
    if ((error = posix_spawnattr_init(&attr)) != 0)
        return -1;
    // A worker thread may have signals blocked; the helper must not inherit that.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    error = posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return error == 0 ? pid : -1;
}

// The helper normally returns at once (it hands the listening socket to a background copy, or finds
// the port served already); one that lingers is reaped in the background so it leaves no zombie.
void ReapLater(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

int ConnectOnce(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc;
    do {
        rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsWouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

Plink::Plink() = default;

void Plink::SetHelperPath(std::string path) {
    std::lock_guard<std::mutex> hold(gConfiguredLock);
    gConfiguredPath = std::move(path);
}

void Plink::SetHelperPort(uint16_t port) {
    std::lock_guard<std::mutex> hold(gConfiguredLock);
    gConfiguredPort = port;
}

Plink::~Plink() { Close(); }

void Plink::Begin(PlinkLog& log, const PlinkTarget& target, bool telnet) {
    mLog = &log;
    mTarget = target;
    // The helper's header: transport, device, and for ssh the credentials; over telnet the driver
    // answers the device's own login prompts.
    QueueWrite(telnet ? "telnet" : "ssh");
    QueueWrite(target.address);
    if (!telnet) {
        QueueWrite(target.login);
        QueueWrite(target.password);
    }
}

bool Plink::Connect(PlinkLog& log, const PlinkTarget& target, bool telnet) {
    Begin(log, target, telnet);

    const uint16_t port = ConfiguredHelperPort();
    const std::string helperPath = ConfiguredHelperPath();
    int spawnError = 0;
    const pid_t helper = StartHelper(helperPath, spawnError);
    bool reaped = helper < 0;
    const auto deadline = Clock::now() + kConnectAllowance;
    int fd = -1;
    for (;;) {
        if (!reaped) {
            int status = 0;
            reaped = waitpid(helper, &status, WNOHANG) == helper;
        }
        fd = ConnectOnce(port);
        // Without a helper of our own there is nothing to wait for: one attempt is enough.
        if (fd >= 0 || helper < 0 || Clock::now() >= deadline || Cancelled())
            break;
        std::this_thread::sleep_for(kConnectRetry);
    }
    if (!reaped)
        ReapLater(helper);
    if (fd < 0 && helper < 0) {
        // Say which program was looked for and how to name another, not only that nothing answered.
        std::string where;
        for (const std::string& tried : TermbridgeCandidates())
            where += (where.empty() ? "" : " or ") + tried;
        log.LogError((spawnError == ENOENT ? "The terminal helper was not found at " + where
                                           : "The terminal helper " + helperPath + " could not be started (" +
                                                 std::strerror(spawnError) + ")") +
                     "; set OVEX_TERMBRIDGE to the path of termbridge.");
    }
    if (fd < 0)
        return false;
    int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    mSocket = fd;
    return true;
}

void Plink::Attach(int socket, PlinkLog& log, const PlinkTarget& target, bool telnet) {
    Begin(log, target, telnet);
    if (mSocket >= 0)
        close(mSocket);
    mSocket = socket;
    if (mSocket >= 0) {
        int flags = fcntl(mSocket, F_GETFL, 0);
        fcntl(mSocket, F_SETFL, flags | O_NONBLOCK);
    }
}

void Plink::QueueWrite(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 2);
    line += 'W';
    line += text;
    line += '\n';
    mScript.push_back(std::move(line));
    mScriptWaits.emplace_back(0);
}

void Plink::QueueExpect(std::string_view pattern) {
    std::string line;
    line.reserve(pattern.size() + 1);
    line += 'E';
    line += pattern;
    mScript.push_back(std::move(line));
    mScriptWaits.emplace_back(0);
}

void Plink::QueueExpect(std::string_view pattern, std::chrono::milliseconds wait) {
    QueueExpect(pattern);
    mScriptWaits.back() = wait;
}

void Plink::QueueLoginCheck(unsigned prompts, std::vector<std::string> ready) {
    mScript.push_back("L");
    mScriptWaits.emplace_back(0);
    mLoginChecks.push_back({prompts, std::move(ready)});
}

bool Plink::LoginRefused(std::string_view text, unsigned prompts) {
    static constexpr std::string_view kRefusals[] = {
        "% Login invalid", "Login incorrect", "Login failed", "Access denied", "Authentication failed",
        "% Bad passwords", "% Bad secrets", "Invalid password"};
    for (std::string_view refusal : kRefusals)
        if (text.find(refusal) != std::string_view::npos)
            return true;
    static constexpr std::string_view kPrompts[] = {"Username:", "username:", "Password:", "password:", "login:",
                                                    "Login:"};
    unsigned seen = 0;
    for (std::string_view prompt : kPrompts)
        for (size_t at = text.find(prompt); at != std::string_view::npos; at = text.find(prompt, at + 1)) {
            size_t start = at;
            while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t'))
                --start;
            if (start == 0 || text[start - 1] == '\n')
                ++seen;
        }
    return seen > prompts;
}

void Plink::NextCommand() {
    mCommandWait = std::chrono::milliseconds(0);
    if (mScript.empty()) {
        mCode = 'Q';
        mCommandText.clear();
        mHasCommand = false;
        return;
    }
    std::string line = std::move(mScript.front());
    mScript.pop_front();
    if (!mScriptWaits.empty()) {
        mCommandWait = mScriptWaits.front();
        mScriptWaits.pop_front();
    }
    mCode = line.empty() ? 'Q' : line[0];
    mCommandText = line.empty() ? std::string() : line.substr(1);
    mHasCommand = true;
    if (mCode == 'L' && !mLoginChecks.empty()) {
        mLoginCheck = std::move(mLoginChecks.front());
        mLoginChecks.pop_front();
    }
}

void Plink::Run() {
    if (mSocket < 0) {
        Close();
        return;
    }
    int flags = fcntl(mSocket, F_GETFL, 0);
    fcntl(mSocket, F_SETFL, flags | O_NONBLOCK);
    auto start = Clock::now();
    const auto runStart = start;
    NextCommand();
    for (;;) {
        // Checked every pass, which a poll bounds to kPollMs: a device that keeps sending never
        // looks idle, so only these end its session.
        if (Cancelled()) {
            LogError("The operation was cancelled\n");
            Close();
            mEnding = Ending::Cancelled;
            return;
        }
        if (Clock::now() - runStart > mRunLimit) {
            LogError("The session took too long and was ended\n");
            Close();
            mEnding = Ending::TimeLimit;
            return;
        }
        // Only a pending write needs to know about writability; asking for it while waiting for a
        // prompt would wake the loop at once on every pass.
        const bool writing = mCode == 'W' && mHasCommand;
        pollfd pfd{mSocket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        int ready = poll(&pfd, 1, kPollMs);
        if (ready < 0)
            pfd.revents = 0;
        bool progress = false;

        if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) {
            Step step = ReceiveStep();
            if (step == Step::Closed)
                return;
            progress = step == Step::Progress;
        }

        if (mCode == 'L') {
            if (LoginRefused(mLoginText, mLoginCheck.prompts) || mLoginText.size() > kLoginTextLimit) {
                Close();
                mEnding = Ending::LoginFailed;
                return;
            }
            std::string_view seen = mLoginText;
            while (!seen.empty() && (seen.back() == ' ' || seen.back() == '\n'))
                seen.remove_suffix(1);
            bool through = false;
            for (const std::string& ready : mLoginCheck.ready)
                through = through || (!ready.empty() && seen.ends_with(ready));
            // The prompt stays in the match buffer for an expectation that follows.
            if (mMatch.size() > kLoginMatchKept)
                mMatch.erase(0, mMatch.size() - kLoginMatchKept);
            if (through) {
                mLoginText.clear();
                ++mLoginChecksPassed;
                NextCommand();
            }
        } else if (mCode == 'E') {
            if (MatchPrompt(mMatch, mCommandText))
                NextCommand();
        } else {
            mMatch.clear();
        }

        if (mCode == 'W' && mHasCommand && (pfd.revents & POLLOUT)) {
            Step step = SendStep();
            if (step == Step::Closed)
                return;
            if (step == Step::Progress)
                progress = true;
            if (!mHasSending)
                NextCommand();
        }

        const auto now = Clock::now();
        if (progress)
            start = now;
        if (now - start > (mCode == 'E' ? std::max(mIdleLimit, mCommandWait) : mIdleLimit)) {
            Close();
            mEnding = Ending::Idle;
            return;
        }
    }
}

Plink::Step Plink::SendStep() {
    if (!mHasSending) {
        mSending = mCommandText;
        mHasSending = true;
        ++mSendCount;
        unsigned delay = SendDelayMs(mTarget.kind, mSendCount);
        if (delay)
            Pause(std::chrono::milliseconds(delay));
    }
    ssize_t sent = send(mSocket, mSending.data(), mSending.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
        if (static_cast<size_t>(sent) >= mSending.size()) {
            mSending.clear();
            mHasSending = false;
        } else {
            mSending.erase(0, static_cast<size_t>(sent));
        }
        return Step::Progress;
    }
    const int err = errno;
    if (IsWouldBlock(err)) {
        LogError("Blocking...\n");
        return Step::Progress;
    }
    if (err == EINTR)
        return Step::Progress;
    LogError(Format("Network error = %d\n", err));
    return Step::Idle;
}

Plink::Step Plink::ReceiveStep() {
    // Only a prompt longer than the buffer can fill it; it could never match, so start afresh.
    if (mMatch.size() >= kMatchCapacity)
        mMatch.clear();
    char buffer[kMatchCapacity];
    const size_t room = kMatchCapacity - mMatch.size();
    ssize_t got = recv(mSocket, buffer, room, 0);
    if (got == 0) {
        // A device (or the helper, for ssh) that hangs up on refused credentials.
        const bool loggingIn = mCode == 'L' || !mLoginChecks.empty();
        const unsigned prompts = mCode == 'L' ? mLoginCheck.prompts
                                 : mLoginChecks.empty() ? 0 : mLoginChecks.front().prompts;
        Close();
        mEnding = loggingIn && LoginRefused(mLoginText, prompts) ? Ending::LoginFailed : Ending::DeviceClosed;
        return Step::Closed;
    }
    if (got < 0) {
        const int err = errno;
        if (IsWouldBlock(err) || err == EINTR)
            return Step::Progress;
        LogError(Format("Network error = %d\n", err));
        Close();
        mEnding = Ending::Error;
        return Step::Closed;
    }
    char* end = std::remove(buffer, buffer + got, '\r');
    std::string_view chunk(buffer, static_cast<size_t>(end - buffer));
    mMatch.append(chunk);
    // Kept only while a login check is ahead, and never beyond what fails one.
    if ((mCode == 'L' || !mLoginChecks.empty()) && mLoginText.size() <= kLoginTextLimit)
        mLoginText.append(chunk);
    HandleLines(chunk);
    return Step::Progress;
}

void Plink::HandleLines(std::string_view chunk) {
    size_t pos = 0;
    for (;;) {
        size_t lf = chunk.find('\n', pos);
        if (lf == std::string_view::npos) {
            mPending.append(chunk.substr(pos));
            return;
        }
        mPending.append(chunk.substr(pos, lf - pos));
        mPending += "\r\n";
        std::string line = std::move(mPending);
        mPending.clear();
        CleanLine(line);
        if (mLog)
            mLog->AppendLog(line.data(), line.size());
        mOutputLines.push_back(std::move(line));
        pos = lf + 1;
    }
}

void Plink::Close() {
    if (mClosed)
        return;
    mClosed = true;
    if (mSocket >= 0) {
        close(mSocket);
        mSocket = -1;
    }
    mSending.clear();
    mHasSending = false;
    mCommandText.clear();
    mHasCommand = false;
    mCode = 'Q';
    HandleLines("\n");
}

std::string Plink::Transcript() const {
    size_t total = 0;
    for (const auto& line : mOutputLines)
        total += line.size();
    std::string text;
    text.reserve(total);
    for (const auto& line : mOutputLines)
        text += line;
    return text;
}

void Plink::LogError(std::string_view message) {
    if (mLog)
        mLog->LogError(message);
}

void Plink::Pause(std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }

unsigned Plink::SendDelayMs(uint32_t kind, uint32_t sendNumber) {
    unsigned delay = 0;
    // Older ssh servers drop what arrives while they are still setting up the shell; the fifth
    // send is the first line the driver queued.
    if (sendNumber == 5) {
        if (kind == 2)
            delay += 1200;
        else if (kind == 1 || kind == 6)
            delay += 3000;
    }
    if (sendNumber % 3 == 0)
        delay += 100;
    return delay;
}

bool Plink::MatchPrompt(std::string& buffer, std::string_view pattern) {
    size_t at = buffer.find(pattern);
    if (at != std::string::npos) {
        buffer.erase(0, at + pattern.size());
        return true;
    }
    // The earliest place whose tail the pattern begins with keeps the longest partial prompt, so a
    // pattern that overlaps itself ("aab" after "aa") is still completed by the next read.
    const size_t first = buffer.size() >= pattern.size() ? buffer.size() - pattern.size() + 1 : 0;
    for (size_t p = first; p < buffer.size(); ++p) {
        std::string_view tail(buffer.data() + p, buffer.size() - p);
        if (pattern.substr(0, tail.size()) == tail) {
            buffer.erase(0, p);
            return false;
        }
    }
    buffer.clear();
    return false;
}

void Plink::CleanLine(std::string& line) {
    size_t at = 0;
    while ((at = line.find('\b', at)) != std::string::npos) {
        size_t runEnd = at;
        while (runEnd < line.size() && line[runEnd] == '\b')
            ++runEnd;
        const size_t run = runEnd - at;
        if (runEnd < line.size() && line[runEnd] == '$') {
            // The device scrolled the line: what follows "$" repeats text shown earlier.
            std::string_view shown = std::string_view(line).substr(runEnd + 1, 8);
            size_t earlier = shown.empty() ? std::string::npos
                                           : std::string_view(line).substr(0, at).find(shown);
            if (earlier != std::string::npos) {
                line.erase(earlier, runEnd + 1 - earlier);
                at = earlier;
            } else {
                line.erase(at, run + 1);
            }
        } else {
            const size_t erased = std::min(run, at);
            line.erase(at - erased, run + erased);
            at -= erased;
        }
    }
}

bool Plink::SelfTest() {
    struct Case {
        const char* buffer;
        bool found;
        const char* rest;
    };
    static constexpr Case kCases[] = {
        {"Please enter your Password: now", true, " now"},
        {"Please enter your Pass", false, "Pass"},
        {"Please enter your name", false, ""},
        {"Password: now", true, " now"},
    };
    bool passed = true;
    int number = 1;
    for (const Case& c : kCases) {
        mCommandText = "Password:";
        mMatch = c.buffer;
        if (MatchPrompt(mMatch, mCommandText) != c.found) {
            LogError(Format("Plink Test %d failed!\n", number));
            passed = false;
        }
        if (mMatch != c.rest) {
            LogError(Format("Plink Test %d failed!\n", number + 1));
            passed = false;
        }
        number += 2;
    }
    mCommandText.clear();
    mMatch.clear();
    return passed;
}
