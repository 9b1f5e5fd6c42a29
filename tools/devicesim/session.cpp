/*
 * Turns the client's raw bytes into lines and the device's output into terminal text, with the
 * device's mutex held. Start and Feed lock the device and run Begin or pass each byte to Byte.
 * They then save the device if it changed and hand back everything Print queued in mOut during
 * that call. Byte passes each finished line to EndOfLine, which applies any test fault for the
 * line, hands the line to the kind's Line and shows the next prompt. While mPending holds pager
 * lines, every byte goes to PagerKey instead, so typed-ahead keys answer the pager before any new
 * line starts.
 */
#include "session.h"

#include <mutex>

namespace devicesim {

Session::Session(Device& device, Transport transport) : mDevice(device), mTransport(transport) {}

Session::~Session() = default;

// The default adds nothing after the echoed line.
std::string Session::EnterEcho(const std::string&) const {
    return {};
}

void Session::Refuse(const std::string&) {
    // Caret(0) puts the marker under the first typed column, just past the last line of the
    // prompt.
    Print(Caret(0) + "\n% Invalid input detected at '^' marker.\n\n");
}

std::string Session::Start() {
    std::lock_guard lock(mDevice.Mutex());
    // Begin may close the session, and then no first prompt is shown.
    Begin();
    if (!mClosed) EmitPrompt();
    mDevice.SaveIfChanged();
    return std::move(mOut);
}

std::string Session::Feed(std::string_view bytes) {
    std::lock_guard lock(mDevice.Mutex());
    for (char c : bytes) {
        // Once the session is closed or hung, the rest of the chunk is dropped unread.
        if (mClosed || mHung) break;
        Byte(c);
    }
    // The device is saved once per received chunk, after all its bytes, not once per line.
    mDevice.SaveIfChanged();
    return std::move(mOut);
}

void Session::Byte(char c) {
    // The pager check comes first, so a key pressed while output waits never lands in mLine or
    // starts an escape.
    if (!mPending.empty()) {
        PagerKey(c);
        return;
    }
    if (mEscape == 1) {  // ESC: arrow keys and the like arrive as ESC [ letter
        // After ESC, '[' or 'O' starts a sequence that is swallowed up to its final byte; any
        // other byte after ESC is dropped and ends the escape.
        mEscape = (c == '[' || c == 'O') ? 2 : 0;
        return;
    }
    if (mEscape == 2) {
        // A final byte lies in 0x40..0x7e, such as 'A' in ESC [ A; parameter bytes such as '1' or
        // ';' keep the sequence going.
        if (c >= 0x40 && c <= 0x7e) mEscape = 0;
        return;
    }
    // CR ends the line at once, and mLastCR makes a following LF part of the same line end, so CR
    // LF ends one line, not two.
    if (c == '\r') {
        mLastCR = true;
        EndOfLine();
        return;
    }
    bool afterCR = mLastCR;
    mLastCR = false;
    if (c == '\n') {
        if (!afterCR) EndOfLine();
        return;
    }
    // NUL, as in CR NUL, is ignored.
    if (c == '\0') return;
    // Backspace or DEL rubs the last character off the screen with backspace, blank, backspace; on
    // an empty line nothing happens.
    if (c == '\b' || c == 0x7f) {
        if (!mLine.empty()) {
            mLine.pop_back();
            if (EchoInput()) mOut += "\b \b";
        }
        return;
    }
    if (c == 0x1b) {
        mEscape = 1;
        return;
    }
    // Other control characters are dropped; bytes 0x80 and above pass because the cast makes them
    // unsigned.
    if (static_cast<unsigned char>(c) < 0x20) return;
    // Characters past kMaxLine are neither kept nor echoed.
    if (mLine.size() >= kMaxLine) return;
    mLine += c;
    if (EchoInput()) mOut += c;
}

void Session::EndOfLine() {
    std::string line;
    // Swapping empties mLine before Line runs, so typing starts afresh whatever the kind does with
    // the line.
    line.swap(mLine);
    if (EchoInput()) Print(EnterEcho(line));
    Print("\n");
    // No fault is looked up while echo is off, so a typed password is never checked against the
    // test faults.
    const Fault fault = EchoInput() ? mDevice.FaultFor(line) : Fault::None;
    if (fault == Fault::Hang) {
        // A hang returns before any prompt; Feed stops at the next byte.
        Hang();
        return;
    }
    if (fault == Fault::Refuse)
        Refuse(line);
    else
        Line(line);
    // If Line started the pager, the prompt waits until PagerKey has emptied mPending.
    if (!mClosed && !mHung && mPending.empty()) EmitPrompt();
}

void Session::EmitPrompt() {
    mPromptShown = Prompt();
    Print(mPromptShown);
}

void Session::Print(std::string_view text) {
    for (char c : text) {
        if (c == '\n') mOut += '\r';
        mOut += c;
    }
}

void Session::PrintLines(size_t count) {
    // Stops early when the pager runs out of lines, so count may exceed what is left.
    while (count-- > 0 && !mPending.empty()) {
        Print(mPending.front());
        Print("\n");
        mPending.pop_front();
    }
}

void Session::Show(std::string_view text) {
    // The lines are split off only to count them; text shorter than a page is printed unchanged.
    size_t start = 0;
    std::deque<std::string> lines;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            // A last line without a line feed is printed as it is.
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    bool unterminated = !text.empty() && text.back() != '\n';
    // With mPageLength 24, text of 23 lines prints at once, while 24 or more lines go to the
    // pager.
    if (mPageLength == 0 || lines.size() < mPageLength) {
        Print(text);
        return;
    }
    if (unterminated) lines.back() += '\n';  // keeps the pager simple; rare
    mPending = std::move(lines);
    // The first page shows PageStep lines, 23 of 24, leaving the last row for the more prompt.
    PrintLines(PageStep());
    if (mPending.empty()) return;
    Print(mPager.more);
}

size_t Session::PageStep() const {
    // The last line of a page is the "more" prompt; a page always moves on by at least a line.
    return mPageLength > 1 ? mPageLength - 1 : 1;
}

void Session::PagerKey(char c) {
    if (c == '\n' && mLastCR) {  // the LF of a CR LF already answered
        mLastCR = false;
        return;
    }
    mLastCR = (c == '\r');
    if (c == '\0') return;
    // The more prompt is rubbed out before whatever the key brings.
    Print(mPager.erase);
    // Space shows the next page, and Enter shows one more line.
    if (c == ' ') {
        PrintLines(PageStep());
    } else if (c == '\r' || c == '\n') {
        PrintLines(1);
    } else {
        mPending.clear();  // any other key ends the output
    }
    if (!mPending.empty()) {
        Print(mPager.more);
        return;
    }
    // The prompt comes back only once the pager is finished or cancelled.
    if (!mClosed) EmitPrompt();
}

std::string Session::Caret(size_t column) const {
    // Only the prompt's last line counts: for the prompt "\nR# " the width is 3, so Caret(2) gives
    // five blanks and then '^'.
    size_t width = mPromptShown.size();
    size_t lastLine = mPromptShown.rfind('\n');
    if (lastLine != std::string::npos) width = mPromptShown.size() - lastLine - 1;
    return std::string(width + column, ' ') + "^";
}

}  // namespace devicesim
