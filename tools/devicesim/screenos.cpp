// The ScreenOS command line: log-in, "set"/"unset"/"get", "save", and the save question on "exit".

#include "screenos.h"
#include "session.h"

namespace devicesim {

namespace {

// ScreenOsSession moves one console session through Stage: login and password (skipped on SSH),
// then the command line, then the save question that "exit" raises when the running config differs
// from the saved one. Every config change and every "get" table comes from the ScreenOsDevice held
// in mNs.
class ScreenOsSession : public Session {
public:
    ScreenOsSession(ScreenOsDevice& device, Transport transport) : Session(device, transport), mNs(device) {
        mPager = Pager("--- more --- ");
    }

protected:
    enum class Stage { Login, Password, Cli, SaveQuestion };

    void Begin() override {
        // SSH sessions go straight to the command line with no login or password stage. Other
        // transports print the banner and ask for a login name first.
        if (mTransport == Transport::Ssh) {
            mStage = Stage::Cli;
            return;
        }
        Print("Remote Management Console\n");
        mStage = Stage::Login;
    }

    // The password line is the only input not echoed back.
    bool EchoInput() const override { return mStage != Stage::Password; }

    void Refuse(const std::string& line) override {
        // A refused line that starts with "save" gets the save-failure text. Any other refused
        // line is reported as an unknown keyword, with the caret at column 0.
        if (Trim(line).rfind("save", 0) == 0)
            Print("Failed to save configuration\n");
        else
            Print(Caret(0) + "-----unknown keyword " + Trim(line) + "\n");
    }

    std::string Prompt() const override {
        switch (mStage) {
            case Stage::Login: return "login: ";
            case Stage::Password: return "password: ";
            case Stage::SaveQuestion: return "Configuration modified, save? [y]/n ";
            case Stage::Cli: break;
        }
        // The prompt is read from the running hostname on each call, so "set hostname" changes it
        // from the next prompt on.
        return mNs.Running().hostname + "-> ";
    }

    void Line(const std::string& line) override {
        // Taken from the running config before every line, so a "set console page N" governs
        // paging from the following line on.
        mPageLength = static_cast<size_t>(mNs.Running().consolePage);
        switch (mStage) {
            case Stage::Login:
                mUser = Trim(line);
                mStage = Stage::Password;
                return;
            case Stage::Password:
                // The user name kept from the Login stage is checked together with this password
                // line. That line is not trimmed, unlike the login name.
                if (mDevice.CheckLogin(mUser, line)) {
                    mStage = Stage::Cli;
                    return;
                }
                Print("Login failed.\n");
                mStage = Stage::Login;
                // The counter is never reset. After the third failed password the session closes,
                // whichever login names were tried.
                if (++mLoginTries >= 3) Close();
                return;
            case Stage::SaveQuestion: {
                std::string answer = Trim(line);
                // Anything not starting with n or N saves, including an empty answer. So pressing
                // Enter at "[y]/n" saves.
                if (answer.empty() || (answer[0] != 'n' && answer[0] != 'N')) {
                    // A test may make the save fail or hang, as "save" does.
                    switch (mDevice.FaultFor("save")) {
                        // The hang leaves the session in SaveQuestion without closing it.
                        case Fault::Hang: return Hang();
                        case Fault::Refuse: Print("Failed to save configuration\n"); break;
                        case Fault::None: mNs.SaveConfig(); break;
                    }
                }
                // Close follows a save, a refused save or an "n" alike, so the question is asked
                // only once.
                Close();
                return;
            }
            case Stage::Cli: return Command(line);
        }
    }

private:
    void UnknownKeyword(const std::vector<Word>& words, size_t word, size_t lineLength) {
        if (word >= words.size()) {
            Print(Caret(lineLength) + "-----incomplete command\n");
            return;
        }
        Print(Caret(words[word].column) + "-----unknown keyword " + words[word].text + "\n");
    }

    void Command(const std::string& line) {
        std::vector<Word> words = SplitQuotedWords(line);
        if (words.empty()) return;
        // k indexes kCommands, so the comparisons below see the full keyword spelling whatever
        // form MatchKeyword accepted.
        static const std::vector<std::string_view> kCommands = {"set", "unset", "get", "save", "exit", "simulate"};
        int k = MatchKeyword(words[0].text, kCommands);
        if (k < 0) return UnknownKeyword(words, 0, line.size());
        std::string_view command = kCommands[static_cast<size_t>(k)];
        // Words past the end read as empty strings. The checks below use this to tell a missing
        // word from a wrong one.
        auto arg = [&](size_t i) { return i < words.size() ? words[i].text : std::string(); };
        if (command == "set" || command == "unset") {
            // Configure parses the whole line again, verb included, so r.word counts words from
            // the start of the line. When r.word equals words.size(), UnknownKeyword prints
            // "incomplete command" at the end of the line. For example, "set address Trust" has
            // three words and yields word 3.
            ScreenOsDevice::Result r = mNs.Configure(line);
            if (!r.ok) {
                if (!r.message.empty())
                    Print(r.message + "\n");
                else
                    UnknownKeyword(words, r.word, line.size());
                return;
            }
            Print(r.output);
            // Only successful set/unset commands reach here. Whether "exit" asks to save is
            // decided later by Modified(), not by this call.
            mDevice.MarkChanged();
        } else if (command == "get") {
            static const std::vector<std::string_view> kTopics = {"service", "address", "policy", "config", "system",
                                                                 "interface"};
            int t = MatchKeyword(arg(1), kTopics);
            if (t < 0) return UnknownKeyword(words, 1, line.size());
            // t indexes kTopics: 0 service, 1 address, 2 policy, 3 config, 4 system. The default
            // case can only be 5, interface.
            switch (t) {
                case 0:
                    // Only "get service" and "get service user" are accepted. Both list the
                    // user-defined services.
                    if (!arg(2).empty() && !IsKeyword(arg(2), "user")) return UnknownKeyword(words, 2, line.size());
                    Show(mNs.ServicesText());
                    break;
                // An empty third word lists every zone with an address book. Otherwise it filters
                // to that zone.
                case 1: Show(mNs.AddressesText(arg(2))); break;
                case 2: {
                    uint64_t id = 0;
                    // "get policy id N" takes N up to 1000000. "get policy" alone or "get policy
                    // all" gives the table.
                    if (IsKeyword(arg(2), "id", 2)) {
                        if (!ParseUnsigned(arg(3), 1000000, id)) return UnknownKeyword(words, 3, line.size());
                        Show(mNs.PolicyDetailText(static_cast<uint32_t>(id)));
                    } else if (arg(2).empty() || IsKeyword(arg(2), "all")) {
                        Show(mNs.PoliciesText());
                    } else {
                        UnknownKeyword(words, 2, line.size());
                    }
                    break;
                }
                case 3: {
                    std::string text = mNs.ConfigText();
                    // The size is the byte length of the config text. Replay skips a line starting
                    // "Total Config size", so this output can be fed back as a state file.
                    Show("Total Config size " + std::to_string(text.size()) + ":\n" + text);
                    break;
                }
                case 4: Show(mNs.SystemText()); break;
                default: Show(mNs.InterfacesText()); break;
            }
        } else if (command == "save") {
            // Accepts "save" and "save config". Any other second word gets the caret.
            if (!arg(1).empty() && !IsKeyword(arg(1), "config")) return UnknownKeyword(words, 1, line.size());
            mNs.SaveConfig();
        } else if (command == "exit") {
            // When modified, the next line is read as the answer to the save question rather than
            // as a command.
            if (mNs.Modified()) {
                mStage = Stage::SaveQuestion;
                return;
            }
            Close();
        } else {
            // simulate packet FROM-ZONE TO-ZONE PROTOCOL SOURCE DESTINATION [options] [count N]
            std::vector<Word> w = words;
            uint64_t count = 1;
            if (w.size() >= 2 && IEquals(w[w.size() - 2].text, "count") && ParseUnsigned(w.back().text, 1000000000, count))
                w.resize(w.size() - 2);
            Packet packet;
            std::string error;
            // Seven words are the minimum: simulate, packet, two zones, protocol, source and
            // destination. ParsePacket starts at the protocol, word 4.
            if (w.size() < 7 || !IEquals(w[1].text, "packet") || !ParsePacket(w, 4, packet, error)) {
                Print("usage: simulate packet FROM-ZONE TO-ZONE PROTOCOL SOURCE DESTINATION [sport N] [dport N] "
                      "[icmp TYPE [CODE]] [established] [count N]\n");
                return;
            }
            // The zone words go through unchanged; Simulate resolves their spelling and reports an
            // unknown zone itself.
            Print(mNs.Simulate(w[2].text, w[3].text, packet, count) + "\n");
        }
    }

    ScreenOsDevice& mNs;
    Stage mStage = Stage::Cli;
    std::string mUser;
    // Failed password attempts in this session, compared against 3 in Line.
    int mLoginTries = 0;
};

}  // namespace

// The user argument is not used; login, when any, happens inside the session.
std::unique_ptr<Session> ScreenOsDevice::NewSession(Transport transport, const std::string&) {
    return std::make_unique<ScreenOsSession>(*this, transport);
}

}  // namespace devicesim
