#pragma once
// Text helpers shared across the program. White space is character codes 9 to 13 and the blank.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline bool cpIsSpace(char c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

// Every occurrence of `from` replaced by `to`, scanning left to right without rescanning the
// replacement. An empty `from` leaves the text unchanged. The in-place form returns the count.
std::string cpReplace(std::string_view text, std::string_view from, std::string_view to);
size_t cpReplaceInPlace(std::string& text, std::string_view from, std::string_view to);

// "\r\n" and then a lone "\r" become "\n".
std::string cpUnifyLineEnds(std::string_view text);
void cpUnifyLineEndsInPlace(std::string& text);

// Trimming in place; the char* forms work on a NUL-terminated buffer and return it.
void cpTrimLeft(std::string& text);
void cpTrimRight(std::string& text);
void cpTrim(std::string& text);
char* cpTrimLeft(char* text);
char* cpTrimRight(char* text);
std::string_view cpTrimmed(std::string_view text);

// True for a non-empty text of decimal digits only.
bool cpAllDigits(std::string_view text);
// True when the text is all digits and its value lies in [low, high]; the value is stored when
// `value` is given. Texts too long for 64 bits are out of range.
bool cpDecimalInRange(std::string_view text, uint64_t low, uint64_t high, uint64_t* value = nullptr);
// Exactly four dot-separated parts, each non-empty, all digits and at most 255.
bool cpIsDottedIPv4(std::string_view text);

// ASCII case-insensitive comparisons.
char cpToLower(char c);
bool cpEqualNoCase(std::string_view a, std::string_view b);
bool cpStartsWithNoCase(std::string_view text, std::string_view prefix);

// Base64 with the RFC 4648 alphabet ('+', '/', '=' padding, no line breaks). Decoding skips
// characters outside the alphabet; '=' ends a group, and a trailing partial group gives the whole
// bytes it holds.
std::string cpBase64Encode(const void* data, size_t length);
inline std::string cpBase64Encode(std::string_view bytes)
{
    return cpBase64Encode(bytes.data(), bytes.size());
}
std::string cpBase64Decode(std::string_view text);

// '&', '"', '<', '>' and '\'' as numeric character references.
std::string cpHtmlEscape(std::string_view text);
