/*
 * Reads and writes a device's state file as named sections of text. FormatState writes a title
 * line, then each section as a marker line followed by its text. ParseState splits such text back
 * into sections, or treats text without any marker as the running configuration alone.
 * ReadStateFile reads the whole file through ReadWholeFile and parses it. WriteFileAtomically
 * replaces a file by writing a temporary copy, syncing it and renaming it over the target.
 */
#include "statefile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "text.h"

namespace devicesim {

namespace {
constexpr std::string_view kMarker = "#devicesim:";

// Gives the directory to sync after a rename: "state" gives ".", "/state" gives "/", and
// "a/b/state" gives "a/b".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

// Searches in insertion order; the pointer aims into the vector and stops being valid once Set
// appends a section.
const std::string* StateSections::Find(std::string_view name) const {
    for (const auto& [key, text] : sections)
        if (key == name) return &text;
    return nullptr;
}

// An existing section is replaced in place and keeps its position; a new name is appended, so the
// file keeps its section order.
void StateSections::Set(std::string_view name, std::string text) {
    for (auto& [key, value] : sections) {
        if (key == name) {
            value = std::move(text);
            return;
        }
    }
    sections.emplace_back(std::string(name), std::move(text));
}

std::string FormatState(std::string_view kindName, const StateSections& state) {
    // The title line has no marker, so ParseState drops it as text before the first section.
    std::string out = "# devicesim state of a simulated ";
    out += kindName;
    out += " device\n";
    for (const auto& [name, text] : state.sections) {
        out += kMarker;
        out += name;
        out += '\n';
        out += text;
        // Each section ends in a line feed so that the next marker starts its own line; an empty
        // section writes only its marker.
        if (!text.empty() && text.back() != '\n') out += '\n';
    }
    return out;
}

StateSections ParseState(std::string_view text) {
    StateSections state;
    std::vector<std::string> lines = SplitLines(text);
    bool marked = false;
    for (const std::string& line : lines) {
        // rfind with position 0 matches the marker only at the start of a line.
        if (line.rfind(kMarker, 0) == 0) {
            marked = true;
            break;
        }
    }
    // Without any marker, every line joins the running section with a line feed; SplitLines has
    // already dropped the CR of each CR LF.
    if (!marked) {
        std::string running;
        for (const std::string& line : lines) running += line + "\n";
        state.Set("running", std::move(running));
        return state;
    }
    std::string* current = nullptr;
    for (const std::string& line : lines) {
        if (line.rfind(kMarker, 0) == 0) {
            // Blanks around the name are trimmed, and a repeated marker empties its section again,
            // so only the text after the last marker of that name is kept.
            std::string name = Trim(std::string_view(line).substr(kMarker.size()));
            state.Set(name, "");
            // The address is looked up again because Set may have moved the vector's elements.
            for (auto& [key, value] : state.sections)
                if (key == name) current = &value;
            continue;
        }
        // Lines before the first marker are dropped.
        if (current) *current += line + "\n";
    }
    return state;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // Reads in 64 KiB chunks until end of file and retries reads interrupted by a signal; text is
    // cleared only after the file has opened.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool ReadStateFile(const std::string& path, StateSections& state, bool& exists, std::string& error) {
    // A missing file returns true, with exists false and state untouched.
    exists = ::access(path.c_str(), F_OK) == 0;
    if (!exists) return true;
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    state = ParseState(text);
    return true;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string& error) {
    // The process id in the temporary name keeps two simulators that write the same path apart;
    // the file is created with mode 0600.
    std::string temporary = path + ".tmp" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    // Loops because write may accept only part of the buffer; interrupted writes are retried.
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = temporary + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data is synced before the rename, so after a crash the target holds either the whole old
    // content or the whole new content.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = temporary + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename replaces the target in one step; on failure the temporary file is removed and the
    // target is left as it was.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself must reach the disk for the new state to survive a crash.
    int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the directory cannot be opened, the rename stands unsynced and the call still reports
    // success.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace devicesim
