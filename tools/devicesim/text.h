#pragma once
// Small text helpers shared by the device interpreters: words with their columns (for the caret
// under a rejected word), keyword abbreviations, IPv4 addresses and masks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devicesim {

std::string Lower(std::string_view text);
bool IEquals(std::string_view a, std::string_view b);
bool IStartsWith(std::string_view text, std::string_view prefix);
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);

// A word of a command line and the column where it starts.
struct Word {
    std::string text;
    size_t column = 0;
};
std::vector<Word> SplitWords(std::string_view line);
// Like SplitWords, but text in double quotation marks is one word (without the marks; a backslash
// keeps the next character), as JUNOS and ScreenOS read their command lines.
std::vector<Word> SplitQuotedWords(std::string_view line);
std::vector<std::string> SplitLines(std::string_view text);
std::string JoinWords(const std::vector<Word>& words, size_t from, size_t to = SIZE_MAX);

// The keyword a typed word stands for: an exact match, else the only keyword it abbreviates.
constexpr int kNoMatch = -1;
constexpr int kAmbiguous = -2;
int MatchKeyword(std::string_view word, const std::vector<std::string_view>& keywords);
// True when the word is the keyword or an abbreviation of at least minLength characters.
bool IsKeyword(std::string_view word, std::string_view keyword, size_t minLength = 1);

bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& value);
bool ParseIPv4(std::string_view text, uint32_t& address);
std::string FormatIPv4(uint32_t address);
// Prefix length of a contiguous netmask, or -1.
int PrefixOfNetmask(uint32_t mask);
uint32_t NetmaskOfPrefix(int prefix);
// "a.b.c.d/n" (or a plain address, a host); false when malformed.
bool ParsePrefix(std::string_view text, uint32_t& address, int& prefix);

std::string PadRight(std::string_view text, size_t width);
std::string PadLeft(std::string_view text, size_t width);

}  // namespace devicesim
