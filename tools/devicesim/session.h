#pragma once
// One terminal session with a simulated device, independent of the transport: bytes typed by the
// client go in, what the device prints comes out. The base class is the line discipline shared by
// every kind: echo (none while a password is typed), line ends CR LF, CR NUL, CR or LF, backspace,
// typed-ahead lines handled one after another, and the pager that stops long output with the kind's
// "more" prompt. The kinds interpret the lines.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "device.h"

namespace devicesim {

class Session {
public:
    Session(Device& device, Transport transport);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The greeting and first prompt.
    std::string Start();
    // Handles received bytes; answers what the device prints in return.
    std::string Feed(std::string_view bytes);
    // The device ended the session (logout); the transport closes the connection.
    bool Closed() const { return mClosed; }

    // Longest line the device keeps; further characters are dropped.
    static constexpr size_t kMaxLine = 4096;

protected:
    struct PagerStyle {
        std::string more;   // the prompt shown while output waits
        std::string erase;  // printed to remove it when output goes on
    };
    // A pager whose prompt is rubbed out with backspaces, blanks and backspaces.
    static PagerStyle Pager(const std::string& more) {
        size_t n = more.size();
        return {more, std::string(n, '\b') + std::string(n, ' ') + std::string(n, '\b')};
    }

    virtual void Begin() = 0;
    virtual void Line(const std::string& line) = 0;
    virtual std::string Prompt() const = 0;
    virtual bool EchoInput() const { return true; }
    // Printed after the echoed line when Enter is pressed (JUNOS completes the last word).
    virtual std::string EnterEcho(const std::string& line) const;
    // A line the test asked the device to refuse: the kind's error for it.
    virtual void Refuse(const std::string& line);
    // From now on the session reads and answers nothing (a device busy for ever).
    void Hang() { mHung = true; }

    // Output; "\n" becomes "\r\n".
    void Print(std::string_view text);
    // Output of a command, stopped by the pager every page length lines.
    void Show(std::string_view text);
    // The caret line under column `column` of the line typed after the current prompt.
    std::string Caret(size_t column) const;
    void Close() { mClosed = true; }

    Device& mDevice;
    Transport mTransport;
    size_t mPageLength = 24;  // 0: no paging
    PagerStyle mPager = Pager(" --More-- ");

private:
    void Byte(char c);
    void EndOfLine();
    void PagerKey(char c);
    void EmitPrompt();
    void PrintLines(size_t count);
    size_t PageStep() const;

    std::string mOut;
    std::string mLine;
    std::deque<std::string> mPending;  // output lines held by the pager
    std::string mPromptShown;
    bool mLastCR = false;
    int mEscape = 0;
    bool mClosed = false;
    bool mHung = false;
};

}  // namespace devicesim
