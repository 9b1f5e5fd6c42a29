/*
 * Byte-wise text helpers for parsing typed commands: case folding, trimming of ASCII blanks,
 * splitting lines into words that keep their start columns, abbreviation matching against keyword
 * tables, and conversion of IPv4 addresses and masks. Every function is free and keeps no state.
 * IEquals builds on IStartsWith, and MatchKeyword on both; ParseIPv4 and ParsePrefix build on
 * ParseUnsigned.
 */
#include "text.h"

#include <algorithm>
#include <cctype>

namespace devicesim {

namespace {
// The six blanks that isspace knows in the C locale, tested without regard to the current locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
}  // namespace

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps negative char values out of tolower, whose argument must fit
    // in unsigned char or be EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && IStartsWith(a, b);
}

bool IStartsWith(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// All-blank text gives an empty string.
std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && IsBlank(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

// Columns are byte offsets into line: "  show ip" gives "show" at 2 and "ip" at 7.
std::vector<Word> SplitWords(std::string_view line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        words.push_back({std::string(line.substr(start, i - start)), start});
    }
    return words;
}

std::vector<Word> SplitQuotedWords(std::string_view line) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        Word word;
        // A quoted word's column is that of its opening mark, and "" gives an empty word.
        word.column = i;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // A backslash makes the next character literal, so a\"b inside quotes reads as
                // a"b; a backslash at the very end of the line is kept.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word.text += line[i++];
            }
            // A quote that is never closed runs to the end of the line.
            if (i < line.size()) ++i;  // closing mark
        } else {
            while (i < line.size() && !IsBlank(line[i])) word.text += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// A final line feed adds no empty last line, so "a\nb\n" gives a and b, while "a\n\nb" keeps the
// empty middle line; the CR before a LF is dropped, but a CR at the end of an unterminated last
// line is kept.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size()) lines.emplace_back(text.substr(start));
            break;
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// Joins the words with index from up to, but not including, to with single blanks, so the original
// spacing is lost; a range past the end is cut short.
std::string JoinWords(const std::vector<Word>& words, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < words.size() && i < to; ++i) {
        if (!out.empty()) out += ' ';
        out += words[i].text;
    }
    return out;
}

// An exact match returns at once, even over an earlier abbreviation; an empty word matches
// nothing. For {"show","shutdown"}, "sho" gives 0 while "sh" gives kAmbiguous; two keywords equal
// except for case count as one.
int MatchKeyword(std::string_view word, const std::vector<std::string_view>& keywords) {
    if (word.empty()) return kNoMatch;
    int found = kNoMatch;
    for (size_t i = 0; i < keywords.size(); ++i) {
        if (IEquals(word, keywords[i])) return static_cast<int>(i);
        if (IStartsWith(keywords[i], word)) {
            if (found != kNoMatch && !IEquals(keywords[static_cast<size_t>(found)], keywords[i]))
                found = kAmbiguous;
            else if (found == kNoMatch)
                found = static_cast<int>(i);
        }
    }
    return found;
}

// minLength is capped at the keyword's length, so IsKeyword("conf", "configure", 4) holds and
// "con" fails; a word longer than the keyword never matches.
bool IsKeyword(std::string_view word, std::string_view keyword, size_t minLength) {
    return !word.empty() && word.size() >= std::min(minLength, keyword.size()) &&
           IStartsWith(keyword, word);
}

// The 19-digit limit keeps v * 10 + digit from wrapping a uint64_t; signs and blanks are refused,
// and leading zeros are accepted.
bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > max) return false;
    value = v;
    return true;
}

bool ParseIPv4(std::string_view text, uint32_t& address) {
    uint32_t out = 0;
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        uint64_t part = 0;
        if (i == start || i - start > 3 || !ParseUnsigned(text.substr(start, i - start), 255, part))
            return false;
        out = (out << 8) | static_cast<uint32_t>(part);
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    address = out;
    return true;
}

std::string FormatIPv4(uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

int PrefixOfNetmask(uint32_t mask) {
    uint32_t inverted = ~mask;
    if ((inverted & (inverted + 1)) != 0) return -1;
    int prefix = 0;
    while (prefix < 32 && (mask & (0x80000000u >> prefix))) ++prefix;
    return prefix;
}

// Out-of-range prefixes are clamped; both ends are handled separately because shifting a 32-bit
// value by 32 is undefined.
uint32_t NetmaskOfPrefix(int prefix) {
    if (prefix <= 0) return 0;
    if (prefix >= 32) return 0xffffffffu;
    return ~(0xffffffffu >> prefix);
}

bool ParsePrefix(std::string_view text, uint32_t& address, int& prefix) {
    size_t slash = text.find('/');
    uint64_t length = 32;
    if (slash != std::string_view::npos && !ParseUnsigned(text.substr(slash + 1), 32, length))
        return false;
    if (!ParseIPv4(text.substr(0, slash), address)) return false;
    prefix = static_cast<int>(length);
    return true;
}

// Text that already fills width is returned unchanged, never cut; PadLeft does the same.
std::string PadRight(std::string_view text, size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

std::string PadLeft(std::string_view text, size_t width) {
    std::string out;
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
    return out;
}

}  // namespace devicesim
