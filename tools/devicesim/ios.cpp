// The IOS command line: log-in, user and privileged exec, configuration mode.

#include <ctime>

#include "ios.h"
#include "session.h"

namespace devicesim {

namespace {

using Outcome = IosDevice::Outcome;
using Mode = IosDevice::Mode;

// "show ... | include TEXT" and its relatives filter the output line by line.
std::string Filter(const std::string& text, const std::string& how, const std::string& pattern) {
    // With "begin" the pattern latches: the first line that contains it and every later line are
    // kept. "include" and "exclude" judge each line on its own.
    std::string out;
    bool begun = false;
    for (const std::string& line : SplitLines(text)) {
        bool has = line.find(pattern) != std::string::npos;
        if (IsKeyword(how, "begin", 1)) begun = begun || has;
        bool keep = IsKeyword(how, "include", 1)   ? has
                    : IsKeyword(how, "exclude", 1) ? !has
                                                   : begun;
        if (keep) out += line + "\n";
    }
    return out;
}

class IosSession : public Session {
public:
    IosSession(IosDevice& device, Transport transport) : Session(device, transport), mIos(device) {}

protected:
    enum class Stage { Username, Password, EnablePassword, Exec, ConfigureFrom, CopyTarget, Config };

    // Over ssh the transport has already checked the credentials, so the session starts at the
    // unprivileged exec prompt. Over telnet the username is asked only when a user is configured.
    void Begin() override {
        if (mTransport == Transport::Ssh) {
            mStage = Stage::Exec;
            return;
        }
        Print("\n\nUser Access Verification\n\n");
        mStage = mDevice.Options().user.empty() ? Stage::Password : Stage::Username;
    }

    // Both password stages suppress the echo of typed input.
    bool EchoInput() const override {
        return mStage != Stage::Password && mStage != Stage::EnablePassword;
    }

    // The Config stage breaks out of the first switch, and the prompt then follows the sub-mode.
    // Global and Text both show "(config)#".
    std::string Prompt() const override {
        const std::string& host = mIos.Running().hostname;
        switch (mStage) {
            case Stage::Username: return "Username: ";
            case Stage::Password:
            case Stage::EnablePassword: return "Password: ";
            case Stage::ConfigureFrom: return "Configuring from terminal, memory, or network [terminal]? ";
            case Stage::CopyTarget: return "Destination filename [startup-config]? ";
            case Stage::Exec: return host + (mPrivileged ? "#" : ">");
            case Stage::Config: break;
        }
        switch (mContext.mode) {
            case Mode::Interface: return host + "(config-if)#";
            case Mode::StandardList: return host + "(config-std-nacl)#";
            case Mode::ExtendedList: return host + "(config-ext-nacl)#";
            default: return host + "(config)#";
        }
    }

    void Line(const std::string& line) override {
        switch (mStage) {
            case Stage::Username:
                mTypedUser = line;
                mStage = Stage::Password;
                return;
            case Stage::Password: return Login(line);
            case Stage::EnablePassword:
                // A wrong enable password keeps the stage at EnablePassword. The third wrong try
                // prints "% Bad secrets" and returns to unprivileged exec.
                if (line == mDevice.EnablePassword()) {
                    mPrivileged = true;
                    mStage = Stage::Exec;
                } else if (++mEnableTries >= 3) {
                    Print("% Bad secrets\n\n");
                    mStage = Stage::Exec;
                }
                return;
            case Stage::ConfigureFrom: {
                std::string answer = Trim(line);
                // The stage is reset before EnterConfig runs, so EnterConfig's switch to Config is
                // the one that stays.
                mStage = Stage::Exec;
                if (answer.empty() || IsKeyword(answer, "terminal")) return EnterConfig();
                Print("?Must be \"terminal\", \"memory\" or \"network\"\n\n");
                return;
            }
            case Stage::CopyTarget: {
                std::string answer = Trim(line);
                mStage = Stage::Exec;
                // Only an empty answer or the exact word "startup-config" writes memory; any other
                // name gets a flash error.
                if (answer.empty() || answer == "startup-config") {
                    Print("Building configuration...\n[OK]\n");
                    mIos.WriteMemory();
                } else {
                    Print("%Error opening flash:" + answer + " (Permission denied)\n");
                }
                return;
            }
            case Stage::Exec: return Exec(line, 0, false);
            case Stage::Config: return ConfigLine(line);
        }
    }

private:
    // With a configured user, each failure goes back to the Username prompt. Without one, the
    // session stays at Password. Either way the third failure closes the session, and only the
    // no-user case prints "% Bad passwords".
    void Login(const std::string& password) {
        const std::string& user = mDevice.Options().user;
        bool ok = (user.empty() || user == mTypedUser) && password == mDevice.Password();
        if (ok) {
            mStage = Stage::Exec;
            return;
        }
        ++mLoginTries;
        if (!user.empty()) {
            Print("% Login invalid\n\n");
            mStage = Stage::Username;
        } else if (mLoginTries >= 3) {
            Print("% Bad passwords\n");
        }
        if (mLoginTries >= 3) Close();
    }

    void EnterConfig() {
        Print("Enter configuration commands, one per line.  End with CNTL/Z.\n");
        mStage = Stage::Config;
        // Every entry into configuration mode starts at the global level.
        mContext = {};
    }

    void Invalid(size_t column) { Print(Caret(column) + "\n% Invalid input detected at '^' marker.\n\n"); }
    void Incomplete() { Print("% Incomplete command.\n\n"); }
    void Ambiguous(const std::string& line) { Print("% Ambiguous command:  \"" + Trim(line) + "\"\n"); }

    // An exec command; `offset` is the column of the command in the typed line ("do" in
    // configuration mode moves it).
    void Exec(const std::string& typed, size_t offset, bool fromConfig) {
        // The filter is split off at " | ". Its keyword must be include, exclude or begin, and a
        // pattern must follow. The pattern is the trimmed rest of the line, so it may hold spaces:
        // "show run | include ip address" filters on "ip address". On an error the caret points at
        // the filter keyword.
        std::string line = typed;
        std::string filterHow, filterPattern;
        size_t bar = typed.find(" | ");
        if (bar != std::string::npos) {
            std::vector<Word> pipe = SplitWords(std::string_view(typed).substr(bar + 3));
            if (pipe.size() < 2 || (!IsKeyword(pipe[0].text, "include") && !IsKeyword(pipe[0].text, "exclude") &&
                                    !IsKeyword(pipe[0].text, "begin"))) {
                Invalid(offset + bar + 3 + (pipe.empty() ? 0 : pipe[0].column));
                return;
            }
            filterHow = pipe[0].text;
            filterPattern = Trim(std::string_view(typed).substr(bar + 3 + pipe[1].column));
            line = typed.substr(0, bar);
        }
        std::vector<Word> words = SplitWords(line);
        if (words.empty()) return;
        // Commands reached through "do" in configuration mode get the privileged command set.
        bool privileged = mPrivileged || fromConfig;
        static const std::vector<std::string_view> kUser = {"enable", "exit",     "quit", "logout",
                                                           "terminal", "show",  "disable"};
        static const std::vector<std::string_view> kPrivileged = {
            "enable", "exit",  "quit",  "logout", "terminal", "show",
            "disable", "configure", "write", "copy", "clear", "simulate"};
        int k = MatchKeyword(words[0].text, privileged ? kPrivileged : kUser);
        if (k == kAmbiguous) return Ambiguous(line);
        if (k == kNoMatch) {
            // A single unknown word at the exec prompt is answered as an attempt to reach a host
            // of that name. Anything longer, or anything from "do", gets the caret error.
            if (words.size() == 1 && !fromConfig) {
                Print("Translating \"" + words[0].text +
                      "\"\n% Unknown command or computer name, or unable to find computer address\n");
                return;
            }
            return Invalid(offset + words[0].column);
        }
        auto output = [&](const std::string& text) {
            Show(filterHow.empty() ? text : Filter(text, filterHow, filterPattern));
        };
        // `k` indexes the same table it was matched against, so the full command name is recovered
        // even from an abbreviation.
        std::string_view command = (privileged ? kPrivileged : kUser)[static_cast<size_t>(k)];
        auto arg = [&](size_t i) { return i < words.size() ? words[i].text : std::string(); };
        if (command == "enable") {
            // "enable" does nothing when already privileged or when run through "do".
            if (!mPrivileged && !fromConfig) {
                mStage = Stage::EnablePassword;
                mEnableTries = 0;
            }
        } else if (command == "disable") {
            mPrivileged = false;
        } else if (command == "exit" || command == "quit" || command == "logout") {
            // "exit" through "do" is ignored; configuration mode's own exit is handled by
            // Configure.
            if (!fromConfig) Close();
        } else if (command == "terminal") {
            static const std::vector<std::string_view> kTerminal = {"length", "width", "monitor", "no"};
            if (words.size() < 2) return Incomplete();
            int t = MatchKeyword(words[1].text, kTerminal);
            if (t < 0) return Invalid(offset + words[1].column);
            // "terminal monitor" and "terminal no ..." are accepted and ignored.
            if (t == 2 || t == 3) return;
            uint64_t n = 0;
            if (words.size() < 3) return Incomplete();
            // Length and width need a number bounded by 512. Only the length is kept: "terminal
            // length 0" sets mPageLength to 0.
            if (!ParseUnsigned(words[2].text, 512, n)) return Invalid(offset + words[2].column);
            if (words.size() > 3) return Invalid(offset + words[3].column);
            if (t == 0) mPageLength = n;
        } else if (command == "show") {
            ShowCommand(words, offset, privileged, output);
        } else if (command == "configure") {
            if (fromConfig) return Invalid(offset + words[0].column);
            if (words.size() == 1) {
                // A bare "configure" asks where to configure from; the answer is handled by the
                // ConfigureFrom stage.
                mStage = Stage::ConfigureFrom;
                return;
            }
            if (!IsKeyword(words[1].text, "terminal")) return Invalid(offset + words[1].column);
            if (words.size() > 2) return Invalid(offset + words[2].column);
            EnterConfig();
        } else if (command == "write") {
            // A bare "write" behaves like "write memory".
            if (words.size() == 1 || IsKeyword(words[1].text, "memory")) {
                Print("Building configuration...\n[OK]\n");
                mIos.WriteMemory();
            } else if (IsKeyword(words[1].text, "terminal")) {
                output(RunningConfig());
            } else {
                Invalid(offset + words[1].column);
            }
        } else if (command == "copy") {
            if (words.size() < 3) return Incomplete();
            if (!IsKeyword(words[1].text, "running-config", 2)) return Invalid(offset + words[1].column);
            if (!IsKeyword(words[2].text, "startup-config", 2)) return Invalid(offset + words[2].column);
            // The destination question follows, and the CopyTarget stage does the write.
            mStage = Stage::CopyTarget;
        } else if (command == "clear") {
            // clear [ip] access-list counters [NAME]
            size_t i = 1;
            // The "ip" word is optional. `arg` yields an empty string past the end, which tells a
            // missing word (Incomplete) from a wrong one (Invalid). The trailing list name may be
            // empty.
            if (IsKeyword(arg(i), "ip", 2)) ++i;
            if (!IsKeyword(arg(i), "access-list", 1)) {
                if (arg(i).empty()) return Incomplete();
                return Invalid(offset + words[i].column);
            }
            if (!IsKeyword(arg(i + 1), "counters", 1)) {
                if (arg(i + 1).empty()) return Incomplete();
                return Invalid(offset + words[i + 1].column);
            }
            mIos.ClearCounters(arg(i + 2));
        } else if (command == "simulate") {
            SimulateCommand(words);
        }
    }

    // A template so that the caller's `output` lambda, which applies any "|" filter, passes
    // straight through.
    template <typename Output>
    void ShowCommand(const std::vector<Word>& words, size_t offset, bool privileged, Output output) {
        static const std::vector<std::string_view> kUser = {"access-lists", "ip", "version", "privilege",
                                                           "clock"};
        static const std::vector<std::string_view> kPrivileged = {
            "access-lists", "ip", "version", "privilege", "clock", "running-config", "startup-config"};
        // Unprivileged users lack running-config and startup-config, so those words are rejected
        // with the caret.
        if (words.size() < 2) return Incomplete();
        int s = MatchKeyword(words[1].text, privileged ? kPrivileged : kUser);
        if (s == kAmbiguous) return Ambiguous(JoinWords(words, 0));
        if (s < 0) return Invalid(offset + words[1].column);
        std::string_view what = (privileged ? kPrivileged : kUser)[static_cast<size_t>(s)];
        std::string name = words.size() > 2 ? words[2].text : "";
        if (what == "access-lists") {
            if (words.size() > 3) return Invalid(offset + words[3].column);
            output(mIos.AccessListsText(name));
        } else if (what == "ip") {
            static const std::vector<std::string_view> kIp = {"access-lists", "interface"};
            if (words.size() < 3) return Incomplete();
            int t = MatchKeyword(words[2].text, kIp);
            if (t < 0) return Invalid(offset + words[2].column);
            // "show ip access-lists [NAME]" gives the same text as "show access-lists". "show ip
            // interface" is accepted only with "brief".
            if (t == 0) return output(mIos.AccessListsText(words.size() > 3 ? words[3].text : ""));
            if (words.size() < 4 || !IsKeyword(words[3].text, "brief"))
                return words.size() < 4 ? Incomplete() : Invalid(offset + words[3].column);
            output(mIos.InterfaceBriefText());
        } else if (what == "version") {
            output(mIos.VersionText());
        } else if (what == "privilege") {
            output(std::string("Current privilege level is ") + (privileged ? "15" : "1") + "\n");
        } else if (what == "clock") {
            std::time_t now = std::time(nullptr);
            std::tm tm{};
            // The clock is shown in UTC, from the host's current time.
            gmtime_r(&now, &tm);
            char buffer[64];
            std::strftime(buffer, sizeof buffer, "*%H:%M:%S.000 UTC %a %b %e %Y\n", &tm);
            output(buffer);
        } else if (what == "running-config") {
            if (words.size() > 2) return Invalid(offset + words[2].column);
            output(RunningConfig());
        } else {
            output(mIos.StartupConfigText());
        }
    }

    // The byte count is the length of the configuration body alone, before the header and trailing
    // newline are added.
    std::string RunningConfig() const {
        std::string body = mIos.RunningConfigText();
        return "Building configuration...\n\nCurrent configuration : " + std::to_string(body.size()) +
               " bytes\n" + body + "\n";
    }

    void SimulateCommand(const std::vector<Word>& words) {
        // simulate packet INTERFACE in|out PROTOCOL SOURCE DESTINATION [options] [count N]
        std::vector<Word> w = words;
        uint64_t count = 1;
        if (w.size() >= 2 && IEquals(w[w.size() - 2].text, "count") &&
            ParseUnsigned(w.back().text, 1000000000, count)) {
            w.resize(w.size() - 2);
        }
        // Seven words are the minimum: simulate, packet, interface, direction, protocol, source
        // and destination.
        if (w.size() < 7 || !IEquals(w[1].text, "packet") ||
            (!IEquals(w[3].text, "in") && !IEquals(w[3].text, "out"))) {
            Print("% Usage: simulate packet INTERFACE in|out PROTOCOL SOURCE DESTINATION [sport N] "
                  "[dport N] [icmp TYPE [CODE]] [established] [count N]\n");
            return;
        }
        Packet packet;
        std::string error;
        // The packet words start at index 4, the protocol.
        if (!ParsePacket(w, 4, packet, error)) {
            Print("% " + error + "\n");
            return;
        }
        // The interface name is passed as typed; Simulate resolves it.
        Print(mIos.Simulate(w[2].text, IEquals(w[3].text, "in"), packet, count) + "\n");
    }

    void ConfigLine(const std::string& line) {
        std::vector<Word> words = SplitWords(line);
        if (words.empty()) return;
        if (IEquals(words[0].text, "do")) {
            if (words.size() < 2) return Incomplete();
            // The rest of the line after "do" goes to Exec with its column as the offset, so
            // carets still line up under what was typed.
            return Exec(line.substr(words[1].column), words[1].column, true);
        }
        IosDevice::Context before = mContext;
        IosDevice::Result r = mIos.Configure(mContext, line);
        // A command the sub-mode does not know is retried at the global level. The new context is
        // kept only when that succeeds, so "hostname R1" typed in interface mode applies and
        // leaves the sub-mode. Otherwise the sub-mode is restored, but a global error is reported
        // instead of the sub-mode's Unknown when the global level recognised the command.
        if (r.outcome == Outcome::Unknown && before.mode != Mode::Global) {
            // A command of the global level also works from a sub-mode and leaves it.
            mContext = {};
            IosDevice::Result global = mIos.Configure(mContext, line);
            if (global.outcome == Outcome::Done || global.outcome == Outcome::Leave) {
                r = global;
            } else {
                mContext = before;
                if (global.outcome != Outcome::Unknown) r = global;
            }
        }
        switch (r.outcome) {
            // Every Done marks the device changed, so the state is written after the input even
            // when the command altered nothing.
            case Outcome::Done: mDevice.MarkChanged(); break;
            case Outcome::Leave:
                mDevice.MarkChanged();
                mStage = Stage::Exec;
                mContext = {};
                break;
            case Outcome::Incomplete: Incomplete(); break;
            case Outcome::Ambiguous: Ambiguous(line); break;
            case Outcome::Error:
                // Messages from Configure are printed as they are. Otherwise the caret goes under
                // the offending word, or at the end of the line when a word is missing.
                if (!r.message.empty())
                    Print(r.message + "\n");
                else
                    Invalid(r.word < words.size() ? words[r.word].column : line.size());
                break;
            case Outcome::Unknown: Invalid(r.word < words.size() ? words[r.word].column : line.size()); break;
        }
    }

    IosDevice& mIos;
    // Begin sets the real starting stage for each transport.
    Stage mStage = Stage::Exec;
    bool mPrivileged = false;
    IosDevice::Context mContext;
    std::string mTypedUser;
    // Login failures count across retries within this session only; the third one closes it.
    int mLoginTries = 0;
    int mEnableTries = 0;
};

}  // namespace

// The ssh user name is not needed, because the IOS session starts at exec over ssh whoever logged
// in.
std::unique_ptr<Session> IosDevice::NewSession(Transport transport, const std::string&) {
    return std::make_unique<IosSession>(*this, transport);
}

}  // namespace devicesim
