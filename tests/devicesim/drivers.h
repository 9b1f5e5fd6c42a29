/*
 * Builds the line lists a test types into the simulator for IOS, PIX, JUNOS and NetScreen, and
 * pulls pieces out of the resulting transcript. Session builders only join fixed lines with the
 * caller's commands and never look at output. The readers locate echoed commands, markers and
 * prompts with plain find and rfind, and answer nullopt or an empty list when a marker is absent.
 * The NetScreen list readers take a configuration text, split it with SplitLines and read
 * fixed-width columns.
 */
#pragma once
// What the program's device drivers send and how they read the answers, written out as test
// oracles: each session is the list of lines a driver writes, and each reader cuts a transcript
// (line ends already unified to "\n") the way the driver does. A simulator answer that these readers
// cannot cut is an answer the drivers cannot use.

#include <optional>
#include <string>
#include <vector>

#include "text.h"

namespace devicesim::test {

using Lines = std::vector<std::string>;

// Every line, the last included, ends in '\n': {"a", "b"} gives "a\nb\n" and an empty list gives
// "".
inline std::string JoinLines(const Lines& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// Cisco IOS: login (when given) and password over telnet, enable, terminal settings, the commands,
// "quit"; nothing waits for a prompt.
inline Lines IosSession(const std::string& login, const std::string& password, const std::string& enable,
                        const Lines& commands, bool telnet = true) {
    // Over ssh (telnet false) login and password are left out; an empty login alone is skipped on
    // telnet. IosSession("", "p", "e", {"show run"}) gives p, enable, e, terminal length 0,
    // terminal width 0, show run, quit.
    Lines out;
    if (telnet) {
        if (!login.empty()) out.push_back(login);
        out.push_back(password);
    }
    out.insert(out.end(), {"enable", enable, "terminal length 0", "terminal width 0"});
    out.insert(out.end(), commands.begin(), commands.end());
    out.push_back("quit");
    return out;
}

// Takes the text after the first marker up to and including the line feed before "\nend\n",
// leaving out the end line: "Building configuration...\nhostname r\nend\n" gives "\nhostname r\n".
inline std::optional<std::string> IosConfiguration(const std::string& t) {
    const std::string marker = "Building configuration...";
    size_t at = t.find(marker);
    if (at == std::string::npos) return std::nullopt;
    size_t from = at + marker.size();
    size_t end = t.find("\nend\n", from);
    if (end == std::string::npos) return std::nullopt;
    return t.substr(from, end + 1 - from);
}

// Answers what follows the echoed command up to the last line feed before the last "quit", which
// drops the prompt line holding quit: "show access-lists\nlist 101\nRouter#quit\n" gives "list
// 101\n".
inline std::optional<std::string> IosAccessLists(const std::string& t) {
    const std::string echo = "show access-lists\n";
    size_t at = t.find(echo);
    // The second test rejects an echo at the very end of the transcript.
    if (at == std::string::npos || at + echo.size() >= t.size()) return std::nullopt;
    std::string rest = t.substr(at + echo.size());
    size_t quit = rest.rfind("quit");
    if (quit == std::string::npos) quit = rest.size();
    size_t lf = rest.rfind('\n', quit);
    // When no line feed precedes quit the span is empty, which the next line turns into nullopt.
    std::string answer = lf == std::string::npos ? std::string() : rest.substr(0, lf + 1);
    if (answer.empty()) return std::nullopt;
    return answer;
}

// Cisco PIX: "Password: " awaited over telnet, then ">" awaited; enable, configuration mode, no
// pager, the commands, "quit" twice.
inline Lines PixSession(const std::string& password, const std::string& enable, const Lines& commands,
                        bool telnet = true) {
    // Only the password line depends on telnet: PixSession("p", "e", {"show access-list"}) gives
    // nine lines, ending in the command and two quits.
    Lines out;
    if (telnet) out.push_back(password);
    out.insert(out.end(), {"enable", enable, "configure terminal", "no pager", "terminal width 0"});
    out.insert(out.end(), commands.begin(), commands.end());
    out.insert(out.end(), {"quit", "quit"});
    return out;
}

inline std::optional<std::string> PixConfiguration(const std::string& t) {
    size_t at = t.find(": Saved\n:\n");
    if (at == std::string::npos) return std::nullopt;
    // 10 is the length of ": Saved\n:\n", so from points at the first configuration line; the
    // answer runs to the line feed before "\n: end\n", leaving out ": end".
    size_t from = at + 10;
    size_t end = t.find("\n: end\n", from);
    if (end == std::string::npos) return std::nullopt;
    return t.substr(from, end + 1 - from);
}

// Cuts between the echoed command and the line before the first "# quit" after it, and unlike the
// IOS reader drops the final line feed: "show access-list\nacl x\npix(config)# quit\n" gives "acl
// x".
inline std::optional<std::string> PixAccessLists(const std::string& t) {
    const std::string echo = "show access-list\n";
    size_t at = t.find(echo);
    if (at == std::string::npos) return std::nullopt;
    size_t from = at + echo.size();
    size_t quit = t.find("# quit\n", from);
    if (quit == std::string::npos) return std::nullopt;
    size_t lf = t.rfind('\n', quit);
    // A prompt line right after the echo puts lf before from, which counts as no answer.
    if (lf == std::string::npos || lf < from) return std::nullopt;
    return t.substr(from, lf - from);
}

// Juniper: over ssh, no prompt awaited; the commands, then "exit".
inline Lines JunosSession(const Lines& commands) {
    // No login lines are added; the commands are followed only by exit.
    Lines out = commands;
    out.push_back("exit");
    return out;
}

inline std::optional<std::string> JunosConfiguration(const std::string& t) {
    size_t at = t.find("# show \n");
    if (at == std::string::npos) return std::nullopt;
    // 8 is the length of "# show \n", the echo of show at the configuration prompt with the space
    // JUNOS prints before the line feed. Once that marker is found the answer is never nullopt,
    // though it may be empty.
    std::string rest = t.substr(at + 8);
    size_t edit = rest.find("[edit]\n");
    return edit == std::string::npos ? rest : rest.substr(0, edit);
}

// The echo is matched without its line end, so the rest of the command line is part of the answer:
// "show firewall filter f" leaves " filter f\n" at its start. The answer ends at the next "> " or
// at the end of the text.
inline std::optional<std::string> JunosFirewall(const std::string& t) {
    const std::string echo = "> show firewall";
    size_t at = t.find(echo);
    if (at == std::string::npos) return std::nullopt;
    std::string rest = t.substr(at + echo.size());
    size_t prompt = rest.find("> ");
    return prompt == std::string::npos ? rest : rest.substr(0, prompt);
}

// NetScreen: login and password over telnet, then each command after the "->" prompt, "exit", and
// "y" to the save question.
inline Lines NetscreenSession(const std::string& login, const std::string& password, const Lines& commands,
                              bool telnet = true) {
    Lines out;
    // Unlike IOS, an empty login is still pushed, so a telnet session always starts with two
    // lines.
    if (telnet) out.insert(out.end(), {login, password});
    out.insert(out.end(), commands.begin(), commands.end());
    out.insert(out.end(), {"exit", "y"});
    return out;
}

// Takes t by value and edits it: keeps what follows the first echo, removes the two later echoes
// together with the prompt before them and the blanks after them, and stops before the line
// holding "-> exit".
inline std::optional<std::string> NetscreenConfiguration(std::string t) {
    // Answers the first index at or after i that is not space, line feed or tab, or t.size().
    auto skipBlanks = [&](size_t i) {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\t')) ++i;
        return i;
    };
    const std::string first = "-> get service user\n";
    size_t at = t.find(first);
    if (at == std::string::npos) return std::nullopt;
    t = t.substr(skipBlanks(at + first.size()));
    // Each echo is removed at its first occurrence only, and a missing one is skipped, so the
    // outputs around it join: "a\nns5gt-> get address\n\n  b" becomes "a\nb".
    for (const std::string& echo : {std::string("-> get policy all\n"), std::string("-> get address\n")}) {
        size_t e = t.find(echo);
        if (e == std::string::npos) continue;
        size_t lineStart = t.rfind('\n', e);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        t.erase(lineStart, skipBlanks(e + echo.size()) - lineStart);
    }
    size_t exit = t.find("-> exit\n");
    if (exit != std::string::npos) {
        size_t lf = t.rfind('\n', exit);
        // With no line feed before "-> exit" the whole answer becomes empty.
        t = lf == std::string::npos ? std::string() : t.substr(0, lf + 1);
    }
    return t;
}

// Finds "Individual Services:", skips to the next line holding "Name" (the column header), then
// takes rows until the first empty line. Rows starting with "ovex_" give their first 25
// characters, untrimmed, so any padding within them stays.
inline std::vector<std::string> NetscreenServices(const std::string& config) {
    std::vector<std::string> out;
    std::vector<std::string> lines = SplitLines(config);
    size_t i = 0;
    while (i < lines.size() && lines[i].find("Individual Services:") == std::string::npos) ++i;
    for (++i; i < lines.size() && (lines[i].empty() || lines[i].find("Name") == std::string::npos); ++i) {
    }
    for (++i; i < lines.size() && !lines[i].empty(); ++i)
        if (lines[i].rfind("ovex_", 0) == 0) out.push_back(lines[i].substr(0, 25));
    return out;
}

// Reads consecutive "addr zone name" blocks: the line after each header gives the zone as the text
// before " Addresses:" at the line end, and each row's first 21 characters, trimmed on the right,
// give the name. "Trust Addresses:" and a row "ovex_web ..." yield "Trust ovex_web".
inline std::vector<std::string> NetscreenAddresses(const std::string& config) {
    std::vector<std::string> out;
    std::vector<std::string> lines = SplitLines(config);
    size_t i = 0;
    while (i < lines.size() && lines[i].find("addr zone name ") == std::string::npos) ++i;
    while (i < lines.size() && lines[i].find("addr zone name ") != std::string::npos) {
        ++i;
        std::string zone;
        if (i < lines.size()) {
            const std::string& z = lines[i];
            size_t a = z.rfind("Addresses:");
            // A zone line not ending in "Addresses:" leaves zone empty, so that block's names come
            // out with a leading space.
            if (a != std::string::npos && a + 10 == z.size() && a >= 1) zone = z.substr(0, a - 1);
        }
        for (++i; i < lines.size() && (lines[i].empty() || lines[i].find("Name") == std::string::npos); ++i) {
        }
        for (++i; i < lines.size() && !lines[i].empty(); ++i) {
            std::string name = TrimRight(lines[i].substr(0, 21));
            if (name.rfind("ovex_", 0) == 0) out.push_back(zone + " " + name);
        }
        ++i;  // past the empty line: the next line must start another block
    }
    return out;
}

// The line after "Total regular policies" must start with "    ID", else nothing is answered. Each
// following row's first six characters, trimmed, must be all digits ("     7 Trust" gives "7");
// the first row that is not, an empty one included, ends the list.
inline std::vector<std::string> NetscreenPolicyIds(const std::string& config) {
    std::vector<std::string> out;
    std::vector<std::string> lines = SplitLines(config);
    size_t i = 0;
    while (i < lines.size() && lines[i].find("Total regular policies") == std::string::npos) ++i;
    if (++i >= lines.size() || lines[i].rfind("    ID", 0) != 0) return out;
    for (++i; i < lines.size(); ++i) {
        std::string id = Trim(lines[i].substr(0, 6));
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) break;
        out.push_back(id);
    }
    return out;
}

}  // namespace devicesim::test
