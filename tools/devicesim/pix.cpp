// The PIX command line: password log-in, unprivileged and privileged mode, configuration mode.

#include "pix.h"
#include "session.h"

namespace devicesim {

namespace {

using Outcome = PixDevice::Outcome;

// Serves both as the banner printed after a successful log-in and as the reply to any command that
// is not recognised.
constexpr const char* kUnknown = "Type help or '?' for a list of available commands.\n";

// One instance per connection; it tracks the log-in stage and privilege, dispatches each typed
// line, and forwards configuration lines to the shared PixDevice.
class PixSession : public Session {
public:
    PixSession(PixDevice& device, Transport transport) : Session(device, transport), mPix(device) {
        // Long output shown through Show is paged, with this string as the continuation prompt.
        mPager = Pager("<--- More --->");
    }

protected:
    enum class Stage { Password, EnablePassword, Exec, Config };

    // SSH connections skip the password stage and start at the unprivileged prompt with the
    // banner; telnet connections start at "Password: ".
    void Begin() override {
        if (mTransport == Transport::Ssh) {
            Print(kUnknown);
            mStage = Stage::Exec;
            return;
        }
        mStage = Stage::Password;
    }

    // Echo is off in both password stages, so typed passwords are not shown back.
    bool EchoInput() const override { return mStage == Stage::Exec || mStage == Stage::Config; }

    // With hostname pixfirewall, this gives "pixfirewall> " unprivileged, "pixfirewall# " after
    // enable and "pixfirewall(config)# " in configuration mode.
    std::string Prompt() const override {
        const std::string& host = mPix.Running().hostname;
        switch (mStage) {
            case Stage::Password:
            case Stage::EnablePassword: return "Password: ";
            case Stage::Exec: return host + (mPrivileged ? "# " : "> ");
            case Stage::Config: return host + "(config)# ";
        }
        return "> ";
    }

    void Line(const std::string& line) override {
        // The page length is re-read for every line, so a "pager lines N" entered in configuration
        // mode applies to the next command's output.
        mPageLength = static_cast<size_t>(mPix.Running().pagerLines);
        switch (mStage) {
            case Stage::Password:
                // A wrong log-in password just prompts again with no message. mLoginTries is never
                // reset, so the third failure closes the connection.
                if (line == mDevice.Password()) {
                    Print(kUnknown);
                    mStage = Stage::Exec;
                } else if (++mLoginTries >= 3) {
                    Close();
                }
                return;
            // A wrong enable password prints "Invalid password". The third wrong one prints
            // "Access denied." and returns to the unprivileged prompt; the count is reset by each
            // new "enable".
            case Stage::EnablePassword:
                if (line == mDevice.EnablePassword()) {
                    mPrivileged = true;
                    mStage = Stage::Exec;
                } else if (++mEnableTries >= 3) {
                    Print("Access denied.\n");
                    mStage = Stage::Exec;
                } else {
                    Print("Invalid password\n");
                }
                return;
            case Stage::Exec:
            case Stage::Config: return Command(line);
        }
    }

    // For example, the line " write mem " is answered with "ERROR: write mem failed".
    void Refuse(const std::string& line) override { Print("ERROR: " + Trim(line) + " failed\n"); }

private:
    // The first word is matched against the command list for the current privilege; configuration
    // mode is only reachable when privileged, so it always uses kPrivileged. Words matching
    // nothing go to Configure only in configuration mode, so commands such as access-list are
    // unknown at the exec prompts.
    void Command(const std::string& line) {
        std::vector<Word> words = SplitWords(line);
        if (words.empty()) return;
        bool config = mStage == Stage::Config;
        static const std::vector<std::string_view> kUnprivileged = {"enable", "exit", "quit", "logout",
                                                                   "pager", "show"};
        static const std::vector<std::string_view> kPrivileged = {
            "enable", "exit", "quit", "logout", "disable", "show", "configure", "write", "clear", "end",
            "simulate"};
        const auto& commands = mPrivileged ? kPrivileged : kUnprivileged;
        int k = MatchKeyword(words[0].text, commands);
        if (k == kAmbiguous) {
            Print("ERROR: Ambiguous command \"" + words[0].text + "\"\n");
            return;
        }
        if (k == kNoMatch) {
            if (config) return ConfigCommand(line);
            Print(kUnknown);
            return;
        }
        std::string_view command = commands[static_cast<size_t>(k)];
        // Returns the word at index i, or an empty string past the end, so optional arguments can
        // be tested without bounds checks.
        auto arg = [&](size_t i) { return i < words.size() ? words[i].text : std::string(); };
        if (command == "enable") {
            if (!mPrivileged) {
                mStage = Stage::EnablePassword;
                mEnableTries = 0;
            }
        } else if (command == "disable") {
            // Also leaves configuration mode, dropping straight to the unprivileged exec prompt.
            mPrivileged = false;
            mStage = Stage::Exec;
        } else if (command == "exit" || command == "quit" || command == "logout" || command == "end") {
            // In configuration mode, exit, quit, logout and end all return to the privileged exec
            // prompt. At exec level, "end" is answered as unknown and the other three log off and
            // close.
            if (config) {
                mStage = Stage::Exec;
            } else if (command != "end") {
                Print("\nLogoff\n\n");
                Close();
            } else {
                Print(kUnknown);
            }
        } else if (command == "pager") {
            Print("pager lines " + std::to_string(mPix.Running().pagerLines) + "\n");
        } else if (command == "show") {
            ShowCommand(words);
        } else if (command == "configure") {
            // Only "configure terminal" enters configuration mode. Repeating "configure" inside
            // configuration mode is answered as unknown.
            if (config || !IsKeyword(arg(1), "terminal")) {
                Print(config ? kUnknown : "Usage: configure terminal|floppy|memory|net\n");
                return;
            }
            mStage = Stage::Config;
        } else if (command == "write") {
            // A bare "write" saves just like "write memory".
            if (arg(1).empty() || IsKeyword(arg(1), "memory")) {
                Print(mPix.WriteMemory());
            } else if (IsKeyword(arg(1), "terminal")) {
                Show("Building configuration...\n" + mPix.RunningConfigText() + "[OK]\n");
            } else {
                Print("Usage: write net|mem|erase|terminal|floppy|standby\n");
            }
        } else if (command == "clear") {
            // clear access-list [NAME] counters
            if (!IsKeyword(arg(1), "access-list")) {
                Print(kUnknown);
                return;
            }
            // "clear access-list counters" resets every list; "clear access-list NAME counters"
            // resets only NAME.
            if (IsKeyword(arg(2), "counters"))
                mPix.ClearCounters("");
            else if (IsKeyword(arg(3), "counters"))
                mPix.ClearCounters(arg(2));
            else
                Print("Usage: clear access-list [<id>] counters\n");
        } else if (command == "simulate") {
            SimulateCommand(words);
        }
    }

    // The topic word is matched against a list that depends on privilege; a missing topic or no
    // match prints the unknown-command text. The optional third word names a single access list.
    void ShowCommand(const std::vector<Word>& words) {
        static const std::vector<std::string_view> kUnprivileged = {"version", "pager"};
        static const std::vector<std::string_view> kPrivileged = {
            "version", "pager", "running-config", "configuration", "access-list", "checksum"};
        const auto& topics = mPrivileged ? kPrivileged : kUnprivileged;
        int k = words.size() > 1 ? MatchKeyword(words[1].text, topics) : kNoMatch;
        if (k < 0) {
            Print(kUnknown);
            return;
        }
        std::string_view topic = topics[static_cast<size_t>(k)];
        std::string name = words.size() > 2 ? words[2].text : "";
        if (topic == "version") Show(mPix.VersionText());
        else if (topic == "pager") Show("pager lines " + std::to_string(mPix.Running().pagerLines) + "\n");
        else if (topic == "running-config") Show(mPix.RunningConfigText());
        else if (topic == "configuration") Show(mPix.StartupConfigText());
        else if (topic == "access-list") Show(mPix.AccessListText(name));
        else {
            std::string text = mPix.RunningConfigText();
            size_t at = text.find("Cryptochecksum:");
            // Shows just the running configuration's Cryptochecksum line with its newline: the
            // length runs from the marker to the next '\n' plus one. It shows "\n" when the marker
            // is absent.
            Show(at == std::string::npos ? "\n" : text.substr(at, text.find('\n', at) - at + 1));
        }
    }

    void SimulateCommand(const std::vector<Word>& words) {
        // simulate packet IF_NAME in PROTOCOL SOURCE DESTINATION [options] [count N]
        std::vector<Word> w = words;
        uint64_t count = 1;
        if (w.size() >= 2 && IEquals(w[w.size() - 2].text, "count") &&
            ParseUnsigned(w.back().text, 1000000000, count))
            w.resize(w.size() - 2);
        Packet packet;
        std::string error;
        // The seven required words are simulate, packet, the interface name, in, the protocol, the
        // source and the destination; ParsePacket reads from index 4.
        if (w.size() < 7 || !IEquals(w[1].text, "packet") || !IEquals(w[3].text, "in") ||
            !ParsePacket(w, 4, packet, error)) {
            Print("Usage: simulate packet <if_name> in <protocol> <sip> <dip> [sport <port>] [dport <port>] "
                  "[icmp <type>] [established] [count <n>]\n");
            return;
        }
        Print(mPix.Simulate(w[2].text, packet, count) + "\n");
    }

    void ConfigCommand(const std::string& line) {
        // Done marks the device changed so the state file is rewritten on save. Usage and Error
        // print their message, or the unknown-command text when the message is empty.
        PixDevice::Result r = mPix.Configure(line);
        switch (r.outcome) {
            case Outcome::Done: mDevice.MarkChanged(); break;
            case Outcome::Unknown: Print(kUnknown); break;
            case Outcome::Usage:
            case Outcome::Error: Print(r.message.empty() ? std::string(kUnknown) : r.message + "\n"); break;
        }
    }

    // The same object as the Session base's device, kept with its PIX type for the
    // firewall-specific calls.
    PixDevice& mPix;
    // Overwritten by Begin for every connection.
    Stage mStage = Stage::Exec;
    bool mPrivileged = false;
    int mLoginTries = 0;
    int mEnableTries = 0;
};

}  // namespace

// The user name argument is not used; each session decides its own log-in from its transport.
std::unique_ptr<Session> PixDevice::NewSession(Transport transport, const std::string&) {
    return std::make_unique<PixSession>(*this, transport);
}

}  // namespace devicesim
