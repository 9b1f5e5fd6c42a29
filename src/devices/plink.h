#pragma once
// One terminal session with a device, carried by the termbridge helper over a loopback TCP
// connection. A driver fills a script of lines to send and prompts to wait for; Run plays it against
// the socket, writes every line the device prints into the device log and keeps the transcript.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "devices/cancelflag.h"

// Where a session writes its device log. The device record (or an adapter around it) implements it;
// it must outlive the Plink that writes to it, destructor included.
class PlinkLog {
public:
    virtual ~PlinkLog() = default;
    // Device output, already cleaned, one whole line ending in "\r\n" at a time.
    virtual void AppendLog(const char* text, size_t length) = 0;
    // An error of the link itself ("Network error = %d\n", "Blocking...\n", self-test failures),
    // to be logged as an error line (the record's LogMessage with the error flag set).
    virtual void LogError(std::string_view message) = 0;
};

// What the session needs to know of its device; credentials are already resolved (the record's own
// when it overrides them, else the operator's; empty when absent).
struct PlinkTarget {
    uint32_t kind = 0;  // DeviceKind 0..6: sets the send pacing
    std::string address;
    std::string login;
    std::string password;
};

class Plink {
public:
    // Received text kept for the current expectation, at most this many characters.
    static constexpr size_t kMatchCapacity = 1023;
    static constexpr uint16_t kDefaultPort = 22231;
    // The longest a Run may last however busy the device is.
    static constexpr std::chrono::milliseconds kDefaultRunLimit{10 * 60 * 1000};

    // How a Run ended.
    enum class Ending {
        NotEnded,
        DeviceClosed,  // the device side closed (the normal end)
        Error,         // a receive failed
        Idle,          // nothing moved for longer than the idle limit
        TimeLimit,     // the run limit passed
        Cancelled,     // the operation was cancelled
        LoginFailed,   // the device refused the credentials (see QueueLoginCheck)
    };

    // The helper program and its port, set once at start-up before any session (the window program
    // from its settings); they take precedence over $OVEX_TERMBRIDGE and $OVEX_TERMBRIDGE_PORT.
    // Port 0 and an empty path restore the defaults.
    static void SetHelperPath(std::string path);
    static void SetHelperPort(uint16_t port);

    Plink();
    virtual ~Plink();
    Plink(const Plink&) = delete;
    Plink& operator=(const Plink&) = delete;

    // Starts the helper and connects to it; queues the session parameters ("telnet" or "ssh", the
    // address, and for ssh the login and password) as the first script lines. The helper is
    // found by TermbridgePath (programpath.h) unless SetHelperPath named one; when it cannot be
    // started and nothing answers, the log gets an error line naming the paths tried and
    // OVEX_TERMBRIDGE. The port is $OVEX_TERMBRIDGE_PORT when set, else 22231 (SetHelperPort comes
    // first). Retries the connection for about three seconds, less when the operation is cancelled.
    bool Connect(PlinkLog& log, const PlinkTarget& target, bool telnet);
    // The same session over a stream that is already connected to a helper (or a stand-in for one);
    // takes ownership of the descriptor.
    void Attach(int socket, PlinkLog& log, const PlinkTarget& target, bool telnet);

    void QueueWrite(std::string_view text);      // script line "W<text>\n": the line feed is sent
    void QueueExpect(std::string_view pattern);  // script line "E<pattern>"
    // An expectation that may take longer than the idle limit (a device working on a command that
    // prints nothing meanwhile): while it is awaited the session ends only after `wait` in silence.
    void QueueExpect(std::string_view pattern, std::chrono::milliseconds wait);
    // Waits until what the device printed since the session began (or since the previous login
    // check was passed) ends in one of `ready` (trailing blanks aside): the log-in went through. The
    // session ends at once, with nothing more sent, when that text holds a refusal ("% Login
    // invalid", "Access denied", ...) or more than `prompts` log-in prompts ("Username:",
    // "Password:", "login:"): a repeated prompt means the credentials typed so far were refused,
    // and anything typed next would be read as a log-in name or a password.
    void QueueLoginCheck(unsigned prompts, std::vector<std::string> ready);
    // Whether the text shows a refused log-in, or more than `prompts` log-in prompts (counted at the
    // start of a line, so "Last login: ..." is none).
    static bool LoginRefused(std::string_view text, unsigned prompts);

    // Plays the script until the device side closes, a receive fails, nothing moved for longer
    // than the idle limit, the run limit passed or the cancel flag is set; closes the link at the
    // end. The last two are logged as error lines.
    void Run();
    // Closes the socket and completes the pending output line (an empty line when none is pending).
    // Only the first call does anything, so the driver's Close after Run adds no second line.
    void Close();
    Ending HowEnded() const { return mEnding; }
    // How many login checks the session got through.
    unsigned LoginChecksPassed() const { return mLoginChecksPassed; }
    // Every output line, each ending in "\r\n", joined.
    std::string Transcript() const;
    // Checks the prompt matcher on four prepared buffers; failures go to the log as error lines.
    // True when all passed.
    bool SelfTest();

    bool IsConnected() const { return mSocket >= 0; }
    uint32_t SendCount() const { return mSendCount; }
    const std::vector<std::string>& OutputLines() const { return mOutputLines; }
    // Ten seconds by default.
    void SetIdleLimit(std::chrono::milliseconds limit) { mIdleLimit = limit; }
    // The longest Run lasts, kDefaultRunLimit by default.
    void SetRunLimit(std::chrono::milliseconds limit) { mRunLimit = limit; }
    // The flag Run and Connect watch; by default the current operation's flag of the thread that
    // made the link (CancelFlag::Current). Null watches nothing.
    void SetCancelFlag(const CancelFlag* flag) { mCancel = flag; }

    // The wait before the given send (1-based count of texts started in the session) to a device of
    // the given kind, in milliseconds.
    static unsigned SendDelayMs(uint32_t kind, uint32_t sendNumber);
    // Looks for the pattern in the buffer. Found: the buffer keeps only what follows the first
    // occurrence. Not found: the buffer keeps only its longest tail that the pattern begins with
    // (a prompt split across reads), or nothing.
    static bool MatchPrompt(std::string& buffer, std::string_view pattern);
    // Removes terminal editing from one output line: backspace runs erase what they back over, and a
    // run followed by "$" (a horizontally scrolled line) is folded back onto the earlier text.
    static void CleanLine(std::string& line);

protected:
    // Pacing waits go through here so that a test can observe them without sleeping.
    virtual void Pause(std::chrono::milliseconds delay);

private:
    enum class Step { Progress, Idle, Closed };

    void Begin(PlinkLog& log, const PlinkTarget& target, bool telnet);
    void NextCommand();
    Step SendStep();
    Step ReceiveStep();
    bool Cancelled() const { return mCancel && mCancel->IsCancelled(); }
    void HandleLines(std::string_view chunk);
    void LogError(std::string_view message);

    int mSocket = -1;
    std::string mSending;          // the text being sent, what is left of it
    bool mHasSending = false;
    std::string mCommandText;      // the current command's text
    bool mHasCommand = false;
    char mCode = 'Q';              // 'W' write, 'E' expect, 'Q' script exhausted
    std::string mMatch;            // received text kept for the current expectation
    std::deque<std::string> mScript;
    std::deque<std::chrono::milliseconds> mScriptWaits;  // per script line; zero: the idle limit
    std::chrono::milliseconds mCommandWait{0};            // the current command's
    struct LoginCheck {
        unsigned prompts = 0;
        std::vector<std::string> ready;
    };
    std::deque<LoginCheck> mLoginChecks;  // one per 'L' script line, in order
    LoginCheck mLoginCheck;               // the current one
    unsigned mLoginChecksPassed = 0;
    std::string mLoginText;               // received since the session began or the last check passed
    std::string mPending;          // the current output line, not yet ended by a line feed
    std::vector<std::string> mOutputLines;
    uint32_t mSendCount = 0;
    PlinkLog* mLog = nullptr;
    PlinkTarget mTarget;
    std::chrono::milliseconds mIdleLimit{10000};
    std::chrono::milliseconds mRunLimit{kDefaultRunLimit};
    const CancelFlag* mCancel = CancelFlag::Current();
    bool mClosed = false;
    Ending mEnding = Ending::NotEnded;
};
