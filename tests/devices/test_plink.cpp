// The terminal link against a scripted device on the other end of a socket: script stepping, prompt
// matching across reads, line cleaning, pacing, the end of a session, and reaching the helper.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "devices/plink.h"
#include "lab.h"

namespace {

using namespace std::chrono_literals;

class RecordingLog : public PlinkLog {
public:
    void AppendLog(const char* text, size_t length) override { log.append(text, length); }
    void LogError(std::string_view message) override {
        errors.emplace_back(message);
        log += "Error: ";
        log += message;
    }
    std::string log;
    std::vector<std::string> errors;
};

// The device end of a session: reads what the link sends and answers.
class DeviceEnd {
public:
    explicit DeviceEnd(int fd) : mFd(fd) {}
    ~DeviceEnd() { Close(); }
    DeviceEnd(const DeviceEnd&) = delete;
    DeviceEnd& operator=(const DeviceEnd&) = delete;

    void Send(std::string_view text) const {
        while (!text.empty()) {
            ssize_t n = send(mFd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            text.remove_prefix(static_cast<size_t>(n));
        }
    }
    // Reads until the text has arrived (true) or the link closed or went quiet for long (false).
    bool ReadUntil(std::string_view text) {
        while (mReceived.find(text) == std::string::npos) {
            pollfd pfd{mFd, POLLIN, 0};
            if (poll(&pfd, 1, 15000) <= 0)
                return false;
            char buffer[512];
            ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            mReceived.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // Reads until the link closes its end; true when it did.
    bool ReadToEnd() {
        for (;;) {
            pollfd pfd{mFd, POLLIN, 0};
            if (poll(&pfd, 1, 15000) <= 0)
                return false;
            char buffer[512];
            ssize_t n = recv(mFd, buffer, sizeof buffer, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            mReceived.append(buffer, static_cast<size_t>(n));
        }
    }
    const std::string& Received() const { return mReceived; }
    void Close() {
        if (mFd >= 0)
            close(mFd);
        mFd = -1;
    }
    int Fd() const { return mFd; }

private:
    int mFd;
    std::string mReceived;
};

PlinkTarget Target(uint32_t kind, std::string address = "10.0.0.1") {
    return PlinkTarget{kind, std::move(address), "admin", "secret"};
}

// A link attached to one end of a socket pair, the device on the other. Declared before the link:
// the log must outlive it, because the link's destructor still completes a line.
struct Session {
    void Attach(Plink& link, bool telnet = true, uint32_t kind = 0) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        link.Attach(fds[0], log, Target(kind), telnet);
        device.emplace(fds[1]);
    }
    RecordingLog log;
    std::optional<DeviceEnd> device;
};

// Pacing waits recorded instead of slept.
class PacedLink : public Plink {
public:
    std::vector<std::pair<uint32_t, long>> pauses;  // send number, milliseconds

protected:
    void Pause(std::chrono::milliseconds delay) override { pauses.emplace_back(SendCount(), delay.count()); }
};

uint16_t BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

int LoopbackListener() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int AcceptWithin(int listener, int ms) {
    pollfd pfd{listener, POLLIN, 0};
    if (poll(&pfd, 1, ms) <= 0)
        return -1;
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace

TEST(PlinkCleanLine, TerminalEditingIsRemoved) {
    struct Case {
        const char* raw;
        const char* clean;
    } cases[] = {
        {"abc\bd\r\n", "abd\r\n"},
        {"\b\bxyz\r\n", "xyz\r\n"},              // nothing before the run to erase
        {"ab\b\b\bc\r\n", "c\r\n"},               // more backspaces than characters
        {"ab\bc\bd\r\n", "ad\r\n"},               // runs one after another
        {"plain line\r\n", "plain line\r\n"},
        // A scrolled line: the text after "$" repeats what was shown before; it is folded back.
        {"R1(config)#access-list 101 permit ip host 10.1.1.1\b\b\b\b\b\b\b\b\b\b$permit ip host 10.1.1.1 any\r\n",
         "R1(config)#access-list 101 permit ip host 10.1.1.1 any\r\n"},
        // The text after "$" was never shown: only the run and the "$" go.
        {"abcdef\b\b$uvwxyz\r\n", "abcdefuvwxyz\r\n"},
        // Nothing after "$" to look for: the line before it is kept, not wiped.
        {"abc\b$", "abc"},
        // Only text before the run counts as shown earlier.
        {"xy\b$zzzz zz\r\n", "xyzzzz zz\r\n"},
    };
    for (const Case& c : cases) {
        std::string line = c.raw;
        Plink::CleanLine(line);
        EXPECT_EQ(line, c.clean) << "raw: " << c.raw;
    }
}

TEST(PlinkMatch, PromptsFoundWholeOrKeptAsTheirBeginning) {
    struct Case {
        const char* buffer;
        const char* pattern;
        bool found;
        const char* rest;
    } cases[] = {
        {"Please enter your Password: now", "Password:", true, " now"},
        {"Please enter your Pass", "Password:", false, "Pass"},
        {"Please enter your name", "Password:", false, ""},
        {"Password: now", "Password:", true, " now"},
        {"Router#show run\nRouter#", "Router#", true, "show run\nRouter#"},  // first occurrence
        {"abc", "Password:", false, ""},
        {"", "#", false, ""},
        {"P", "Password:", false, "P"},
        // A pattern that overlaps itself keeps its longest possible beginning.
        {"xaa", "aab", false, "aa"},
        {"Username: Password", "Password:", false, "Password"},
        {"password:", "Password:", false, ""},  // case matters
    };
    for (const Case& c : cases) {
        std::string buffer = c.buffer;
        EXPECT_EQ(Plink::MatchPrompt(buffer, c.pattern), c.found) << c.buffer << " / " << c.pattern;
        EXPECT_EQ(buffer, c.rest) << c.buffer << " / " << c.pattern;
    }

    // The kept beginning is completed by the next read.
    std::string buffer = "xaa";
    EXPECT_FALSE(Plink::MatchPrompt(buffer, "aab"));
    buffer += "b>";
    EXPECT_TRUE(Plink::MatchPrompt(buffer, "aab"));
    EXPECT_EQ(buffer, ">");
}

TEST(PlinkMatch, SelfTestPassesAndLogsNothing) {
    RecordingLog log;
    Plink link;
    link.Attach(-1, log, Target(3), true);
    EXPECT_TRUE(link.SelfTest());
    EXPECT_TRUE(log.errors.empty());
}

TEST(PlinkPacing, DelaysByKindAndSendNumber) {
    struct Case {
        uint32_t kind;
        uint32_t send;
        unsigned ms;
    } cases[] = {
        {2, 5, 1200}, {1, 5, 3000}, {6, 5, 3000}, {0, 5, 0},  {3, 5, 0},   {4, 5, 0}, {5, 5, 0},
        {2, 4, 0},    {2, 6, 100},  {0, 3, 100},  {0, 9, 100}, {1, 15, 100}, {2, 1, 0}, {2, 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plink::SendDelayMs(c.kind, c.send), c.ms) << "kind " << c.kind << " send " << c.send;
}

TEST(PlinkPacing, FifthSendOverSshWaitsButNotOverTelnet) {
    {
        Session s;
        PacedLink link;
        s.Attach(link, false, 2);  // Cisco IOS over ssh: four session lines, then the driver's
        link.QueueWrite("terminal length 0");
        link.QueueWrite("show run");
        link.QueueWrite("exit");
        std::thread device([&] {
            EXPECT_TRUE(s.device->ReadUntil("exit\n"));
            s.device->Close();
        });
        link.Run();
        device.join();
        EXPECT_EQ(link.SendCount(), 7u);
        std::vector<std::pair<uint32_t, long>> expected = {{3, 100}, {5, 1200}, {6, 100}};
        EXPECT_EQ(link.pauses, expected);
    }
    {
        Session s;
        PacedLink link;
        s.Attach(link, true, 0);  // Cisco IOS over telnet
        for (const char* line : {"admin", "secret", "show run", "exit"})
            link.QueueWrite(line);
        std::thread device([&] {
            EXPECT_TRUE(s.device->ReadUntil("exit\n"));
            s.device->Close();
        });
        link.Run();
        device.join();
        EXPECT_EQ(link.SendCount(), 6u);
        std::vector<std::pair<uint32_t, long>> expected = {{3, 100}, {6, 100}};
        EXPECT_EQ(link.pauses, expected);
    }
}

TEST(PlinkSession, SendsSessionLinesThenScriptAndKeepsReadingUntilTheDeviceCloses) {
    Session s;
    Plink link;
    s.Attach(link, false, 4);
    link.QueueWrite("enable");
    link.QueueWrite("show version");
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("show version\n"));
        // Output after the last write is still collected.
        s.device->Send("Cisco PIX Firewall Version 6.3(5)\r\n");
        std::this_thread::sleep_for(50ms);
        s.device->Send("pix> ");
        s.device->Close();
    });
    link.Run();
    device.join();
    EXPECT_EQ(s.device->Received(), "ssh\n10.0.0.1\nadmin\nsecret\nenable\nshow version\n");
    EXPECT_FALSE(link.IsConnected());
    // The unterminated prompt is completed when the link closes; the driver's own Close after Run
    // adds no blank line to the transcript or the device log.
    EXPECT_EQ(link.Transcript(), "Cisco PIX Firewall Version 6.3(5)\r\npix> \r\n");
    EXPECT_EQ(link.HowEnded(), Plink::Ending::DeviceClosed);
    link.Close();
    EXPECT_EQ(link.Transcript(), "Cisco PIX Firewall Version 6.3(5)\r\npix> \r\n");
    EXPECT_EQ(s.log.log, link.Transcript());
    EXPECT_TRUE(s.log.errors.empty());
}

TEST(PlinkSession, TelnetSendsNoCredentials) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
        s.device->Close();
    });
    link.Run();
    device.join();
    EXPECT_EQ(s.device->Received(), "telnet\n10.0.0.1\n");
    EXPECT_EQ(link.Transcript(), "\r\n");  // nothing pending: Close adds the empty line
}

TEST(PlinkSession, WaitsForPromptsEvenWhenSplitAcrossReads) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    link.QueueExpect("Username:");
    link.QueueWrite("admin");
    link.QueueExpect("Password:");
    link.QueueWrite("secret");
    link.QueueExpect("Router#\n");  // the carriage return is gone from the text matched
    link.QueueWrite("exit");
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
        s.device->Send("\r\nUser Access Verification\r\n\r\nUsername: ");
        EXPECT_TRUE(s.device->ReadUntil("admin\n"));
        s.device->Send("Pass");
        std::this_thread::sleep_for(150ms);
        s.device->Send("word: ");
        EXPECT_TRUE(s.device->ReadUntil("secret\n"));
        s.device->Send("\r\nRouter#\r\n");
        EXPECT_TRUE(s.device->ReadUntil("exit\n"));
        s.device->Close();
    });
    link.Run();
    device.join();
    EXPECT_EQ(s.device->Received(), "telnet\n10.0.0.1\nadmin\nsecret\nexit\n");
    EXPECT_EQ(link.Transcript(),
              "\r\nUser Access Verification\r\n\r\nUsername: Password: \r\nRouter#\r\n\r\n");
}

TEST(PlinkSession, WritesWaitBehindAnUnansweredPrompt) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    link.SetIdleLimit(400ms);
    link.QueueExpect("Password:");
    link.QueueWrite("secret");
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
        s.device->Send("password: ");  // not the prompt asked for
        // The link gives up after its idle limit and closes; the password was never sent.
        EXPECT_TRUE(s.device->ReadToEnd());
    });
    link.Run();
    device.join();
    EXPECT_EQ(s.device->Received(), "telnet\n10.0.0.1\n");
    EXPECT_EQ(link.Transcript(), "password: \r\n");
}

TEST(PlinkLogin, RefusalsAndRepeatedPromptsAreRefusedLogIns) {
    struct Case {
        const char* text;
        unsigned prompts;  // the log-in prompts the typed credentials answer
        bool refused;
    } cases[] = {
        {"\nUser Access Verification\n\nUsername: netops\nPassword: \nRouter>", 2, false},
        {"\nUser Access Verification\n\nUsername: netops\nPassword: \n% Login invalid\n\nUsername: ", 2, true},
        {"\nUser Access Verification\n\nUsername: netops\nPassword: \n% Login invalid\n\n", 2, true},
        {"\nUser Access Verification\n\nPassword: \nPassword: ", 1, true},
        // A device without user names reads the login name as a first password: that attempt was typed.
        {"\nUser Access Verification\n\nPassword: \nPassword: \nRouter>", 2, false},
        {"R1 (ttyp0)\n\nlogin: netops\nPassword:\nLogin incorrect\nlogin: ", 2, true},
        {"Remote Management Console\nlogin: netops\npassword: \nLogin failed.\nlogin: ", 2, true},
        {"Error: Access denied: 127.0.0.1 refused the login \"netops\" with the password given\n", 0, true},
        {"Error: Authentication failed\n", 0, true},
        // An ssh log-in greets with the time of the last one; that is no prompt.
        {"Last login: Sun Dec 13 13:00:00 2026 from 10.0.0.9\n--- JUNOS 8.5R3.4\nnetops@R1> ", 0, false},
        {"enable\nPassword: \n% Access denied\n\nR1>", 1, true},
        {"enable\nPassword: \nPassword: ", 1, true},
        {"enable\nPassword: \nR1#", 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Plink::LoginRefused(c.text, c.prompts), c.refused) << c.text;
}

// After a refused log-in nothing more is sent: not the next line of the script, not a password.
TEST(PlinkLogin, ARefusedLogInEndsTheSessionBeforeTheNextLine) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    link.QueueWrite("netops");
    link.QueueWrite("wrong");
    link.QueueLoginCheck(2, {">", "#"});
    link.QueueWrite("enable");
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("wrong\n"));
        s.device->Send("\r\nUser Access Verification\r\n\r\nUsername: netops\r\nPassword: ");
        std::this_thread::sleep_for(50ms);
        s.device->Send("\r\n% Login invalid\r\n\r\nUsername: ");
        EXPECT_TRUE(s.device->ReadToEnd());
    });
    link.Run();
    device.join();
    EXPECT_EQ(link.HowEnded(), Plink::Ending::LoginFailed);
    EXPECT_EQ(link.LoginChecksPassed(), 0u);
    EXPECT_EQ(s.device->Received(), "telnet\n10.0.0.1\nnetops\nwrong\n");
}

// The prompt that passes a login check still answers the expectation after it.
TEST(PlinkLogin, APassedCheckLeavesThePromptForTheNextExpectation) {
    Session s;
    Plink link;
    s.Attach(link, false, 0);
    link.SetIdleLimit(2s);
    link.QueueLoginCheck(0, {">"});
    link.QueueExpect("-> ");
    link.QueueWrite("get system");
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("secret\n"));
        s.device->Send("ns5gt-> ");
        EXPECT_TRUE(s.device->ReadUntil("get system\n"));
        s.device->Close();
    });
    link.Run();
    device.join();
    EXPECT_EQ(link.HowEnded(), Plink::Ending::DeviceClosed);
    EXPECT_EQ(link.LoginChecksPassed(), 1u);
}

TEST(PlinkSession, OutputLinesAreCleanedBeforeLoggingAndTranscript) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
        s.device->Send("abc\bd\r\n\b\bshow\r\nlast");
        s.device->Close();
    });
    link.Run();
    device.join();
    EXPECT_EQ(link.Transcript(), "abd\r\nshow\r\nlast\r\n");
    EXPECT_EQ(s.log.log, "abd\r\nshow\r\nlast\r\n");
    ASSERT_EQ(link.OutputLines().size(), 3u);
}

TEST(PlinkSession, QuietDeviceEndsTheSessionAfterTheIdleLimit) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    link.SetIdleLimit(300ms);
    std::thread device([&] { EXPECT_TRUE(s.device->ReadToEnd()); });
    link.Run();
    device.join();
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(s.device->Received(), "telnet\n10.0.0.1\n");
    EXPECT_EQ(link.Transcript(), "\r\n");
}

TEST(PlinkSession, ResetByTheDeviceIsLoggedAndEndsTheSession) {
    int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(BoundPort(listener));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    DeviceEnd device(AcceptWithin(listener, 2000));
    close(listener);
    ASSERT_GE(device.Fd(), 0);

    RecordingLog log;
    Plink link;
    link.Attach(client, log, Target(0), true);
    link.QueueExpect("never");
    std::thread peer([&] {
        EXPECT_TRUE(device.ReadUntil("10.0.0.1\n"));
        device.Send("partial");
        std::this_thread::sleep_for(100ms);
        linger abort{1, 0};  // close with a reset
        setsockopt(device.Fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        device.Close();
    });
    link.Run();
    peer.join();
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "Network error = 104\n");  // ECONNRESET
    EXPECT_EQ(link.Transcript(), "partial\r\n");
}

TEST(PlinkSession, LongPromptAndFloodDoNotOverrunTheMatchBuffer) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    const std::string prompt(1500, 'p');  // longer than anything the buffer can hold
    link.SetIdleLimit(300ms);
    link.QueueExpect(prompt);
    std::thread device([&] {
        EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
        s.device->Send(std::string(5000, 'p'));
        s.device->Send("\r\n");
        EXPECT_TRUE(s.device->ReadToEnd());
    });
    link.Run();
    device.join();
    EXPECT_EQ(link.Transcript(), std::string(5000, 'p') + "\r\n\r\n");
}

TEST(PlinkClose, UnconnectedLinkStillEndsItsTranscript) {
    Plink link;
    link.Run();  // nothing to run against
    EXPECT_EQ(link.Transcript(), "\r\n");
    link.Close();
    EXPECT_EQ(link.Transcript(), "\r\n");
}

// A driver runs the session and closes the link again, then the link is destroyed: the device log
// gets each line once and no blank line for the repeated closes, however the device's output ended.
TEST(PlinkClose, ClosingAgainAddsNothingToTheLog) {
    struct Case {
        const char* output;
        const char* log;
    };
    const Case cases[] = {
        {"line\r\nrouter>", "line\r\nrouter>\r\n"},
        {"line\r\n", "line\r\n\r\n"},
    };
    for (const Case& c : cases) {
        Session s;
        {
            Plink link;
            s.Attach(link, true, 0);
            std::thread device([&] {
                EXPECT_TRUE(s.device->ReadUntil("10.0.0.1\n"));
                s.device->Send(c.output);
                s.device->Close();
            });
            link.Run();
            device.join();
            link.Close();
            link.Close();
            EXPECT_EQ(link.Transcript(), c.log) << c.output;
        }
        EXPECT_EQ(s.log.log, c.log) << c.output;
    }
}

// A device that never stops sending never looks idle; the run limit ends its session.
TEST(PlinkSession, DeviceThatKeepsSendingEndsAtTheRunLimit) {
    Session s;
    Plink link;
    s.Attach(link, true, 0);
    link.SetRunLimit(400ms);
    link.QueueExpect("never shown");
    std::thread device([&] {
        // Sends until the link has gone away.
        while (send(s.device->Fd(), "more\r\n", 6, MSG_NOSIGNAL) > 0)
            std::this_thread::sleep_for(5ms);
    });
    link.Run();
    device.join();
    EXPECT_FALSE(link.IsConnected());
    EXPECT_EQ(link.HowEnded(), Plink::Ending::TimeLimit);
    ASSERT_EQ(s.log.errors.size(), 1u);
    EXPECT_EQ(s.log.errors[0], "The session took too long and was ended\n");
    EXPECT_NE(link.Transcript().find("more\r\n"), std::string::npos);
}

// The operation's cancel flag ends a running session; a link made on a worker watches the flag
// the scheduler made current there, without being told.
TEST(PlinkSession, CancellingTheOperationEndsTheSession) {
    CancelFlag flag;
    Session s;
    std::optional<Plink> link;
    {
        const CancelFlag::Scope current(&flag);
        link.emplace();
    }
    s.Attach(*link, true, 0);
    link->QueueExpect("never shown");
    std::atomic<bool> sent{false};
    std::thread device([&] {
        while (send(s.device->Fd(), "more\r\n", 6, MSG_NOSIGNAL) > 0) {
            sent = true;
            std::this_thread::sleep_for(5ms);
        }
    });
    std::thread canceller([&] {
        while (!sent)
            std::this_thread::sleep_for(1ms);
        flag.Cancel();
    });
    link->Run();
    canceller.join();
    device.join();
    EXPECT_EQ(link->HowEnded(), Plink::Ending::Cancelled);
    EXPECT_EQ(s.log.errors, std::vector<std::string>{"The operation was cancelled\n"});
    link.reset();
}

TEST(PlinkSession, ACancelledOperationSendsNothing) {
    CancelFlag flag;
    flag.Cancel();
    Session s;
    Plink link;
    s.Attach(link, false, 0);
    link.SetCancelFlag(&flag);
    link.QueueWrite("show running-config");
    std::thread device([&] { EXPECT_TRUE(s.device->ReadToEnd()); });
    link.Run();
    device.join();
    EXPECT_EQ(link.HowEnded(), Plink::Ending::Cancelled);
    EXPECT_EQ(s.device->Received(), "");
}

TEST(PlinkConnect, ReachesAHelperThatStartsListeningLate) {
    int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    const uint16_t port = BoundPort(listener);
    close(listener);  // nobody listens for now

    lab::ScopedEnv helper("OVEX_TERMBRIDGE", "/bin/true");  // started and gone at once
    lab::ScopedEnv portEnv("OVEX_TERMBRIDGE_PORT", std::to_string(port));

    // The stand-in helper opens the port only after a while; Connect keeps trying.
    std::promise<int> accepted;
    std::thread lateHelper([&] {
        std::this_thread::sleep_for(300ms);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
            close(fd);
            accepted.set_value(-1);
            return;
        }
        accepted.set_value(AcceptWithin(fd, 5000));
        close(fd);
    });

    RecordingLog log;
    Plink link;
    PlinkTarget target{4, "192.0.2.7:2222", "pixuser", "pixpass"};
    const bool connected = link.Connect(log, target, false);
    lateHelper.join();
    DeviceEnd device(accepted.get_future().get());
    ASSERT_TRUE(connected);
    ASSERT_GE(device.Fd(), 0);
    link.QueueWrite("show access-list");
    std::thread peer([&] {
        EXPECT_TRUE(device.ReadUntil("show access-list\n"));
        device.Send("pix# ");
        device.Close();
    });
    link.Run();
    peer.join();
    EXPECT_EQ(device.Received(), "ssh\n192.0.2.7:2222\npixuser\npixpass\nshow access-list\n");
    EXPECT_EQ(link.Transcript(), "pix# \r\n");
}

TEST(PlinkConnect, FailsWhenNoHelperCanBeReached) {
    int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    const uint16_t port = BoundPort(listener);
    close(listener);
    lab::ScopedEnv portEnv("OVEX_TERMBRIDGE_PORT", std::to_string(port));
    {
        lab::ScopedEnv helper("OVEX_TERMBRIDGE", "/nonexistent/termbridge");
        RecordingLog log;
        Plink link;
        EXPECT_FALSE(link.Connect(log, Target(0), true));
        EXPECT_FALSE(link.IsConnected());
    }
    {
        lab::ScopedEnv helper("OVEX_TERMBRIDGE", "/bin/true");  // starts, but never listens
        RecordingLog log;
        Plink link;
        EXPECT_FALSE(link.Connect(log, Target(0), true));
    }
}

namespace {
// Restores the start-up settings of the helper.
struct ScopedHelperSettings {
    ~ScopedHelperSettings() {
        Plink::SetHelperPath("");
        Plink::SetHelperPort(0);
    }
};
}  // namespace

// What the program sets at start-up comes before the environment.
TEST(PlinkConnect, StartUpSettingsComeBeforeTheEnvironment) {
    int listener = LoopbackListener();
    ASSERT_GE(listener, 0);
    const uint16_t port = BoundPort(listener);
    lab::ScopedEnv helper("OVEX_TERMBRIDGE", "/nonexistent/termbridge");
    lab::ScopedEnv portEnv("OVEX_TERMBRIDGE_PORT", std::to_string(port == 65535 ? 1 : port + 1));
    ScopedHelperSettings restore;
    Plink::SetHelperPath("/bin/true");
    Plink::SetHelperPort(port);

    RecordingLog log;
    Plink link;
    ASSERT_TRUE(link.Connect(log, Target(0), true));
    DeviceEnd device(AcceptWithin(listener, 5000));
    close(listener);
    EXPECT_GE(device.Fd(), 0);
}
