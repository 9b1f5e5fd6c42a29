/*
 * Provides the string helpers of the support code: replacing substrings, unifying line ends,
 * trimming white space in strings, char buffers and views, checking decimal and dotted IPv4 text,
 * ASCII case folding, Base64 in both directions and HTML escaping. The InPlace forms and the trim
 * functions edit their argument; the others return new values.
 */
#include "support/cptext.h"

#include <climits>
#include <cstring>

#include <openssl/evp.h>

std::string cpReplace(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result(text);
    cpReplaceInPlace(result, from, to);
    return result;
}

size_t cpReplaceInPlace(std::string& text, std::string_view from, std::string_view to)
{
    // An empty pattern would match everywhere, so it replaces nothing and reports 0.
    if (from.empty())
        return 0;
    // Without a match the text is left untouched and no new string is built.
    size_t at = text.find(from);
    if (at == std::string::npos)
        return 0;
    std::string result;
    result.reserve(text.size());
    size_t count = 0;
    size_t begin = 0;
    while (at != std::string::npos) {
        result.append(text, begin, at - begin);
        result.append(to);
        begin = at + from.size();
        ++count;
        // Matches are found left to right and never overlap: "aaa" with "aa" replaced by "b" gives
        // "ba" and a count of 1.
        at = text.find(from, begin);
    }
    result.append(text, begin, std::string::npos);
    text.swap(result);
    return count;
}

std::string cpUnifyLineEnds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR followed by LF collapses into one LF and a lone CR becomes LF: "a\r\r\nb" becomes
        // "a\n\nb".
        if (text[i] == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += text[i];
        }
    }
    return result;
}

void cpUnifyLineEndsInPlace(std::string& text)
{
    // Only text that holds a CR is rebuilt.
    if (text.find('\r') != std::string::npos)
        text = cpUnifyLineEnds(text);
}

void cpTrimLeft(std::string& text)
{
    size_t i = 0;
    while (i < text.size() && cpIsSpace(text[i]))
        ++i;
    text.erase(0, i);
}

void cpTrimRight(std::string& text)
{
    size_t n = text.size();
    while (n > 0 && cpIsSpace(text[n - 1]))
        --n;
    text.resize(n);
}

void cpTrim(std::string& text)
{
    // Trimming the right first means the left erase shifts fewer characters.
    cpTrimRight(text);
    cpTrimLeft(text);
}

char* cpTrimLeft(char* text)
{
    if (!text)
        return text;
    char* p = text;
    while (*p && cpIsSpace(*p))
        ++p;
    // The memmove carries the terminating NUL along with the text.
    if (p != text)
        std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* cpTrimRight(char* text)
{
    if (!text)
        return text;
    size_t n = std::strlen(text);
    while (n > 0 && cpIsSpace(text[n - 1]))
        --n;
    text[n] = '\0';
    return text;
}

std::string_view cpTrimmed(std::string_view text)
{
    while (!text.empty() && cpIsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && cpIsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool cpAllDigits(std::string_view text)
{
    // An empty text is not a number.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool cpDecimalInRange(std::string_view text, uint64_t low, uint64_t high, uint64_t* value)
{
    if (!cpAllDigits(text))
        return false;
    uint64_t v = 0;
    for (char c : text) {
        unsigned digit = static_cast<unsigned>(c - '0');
        // Refuses a value that would wrap past UINT64_MAX, checked before multiplying; a 21-digit
        // number fails here.
        if (v > (UINT64_MAX - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    if (v < low || v > high)
        return false;
    if (value)
        *value = v;
    return true;
}

bool cpIsDottedIPv4(std::string_view text)
{
    int parts = 0;
    size_t begin = 0;
    for (;;) {
        size_t dot = text.find('.', begin);
        // Each part must be a decimal from 0 to 255; an empty part fails, so "1..2.3" and "1.2.3."
        // are refused.
        std::string_view part = text.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
        if (!cpDecimalInRange(part, 0, 255))
            return false;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        // A dot after the fourth part means a fifth part, as in "1.2.3.4.5".
        if (parts == 4)
            return false;
        begin = dot + 1;
    }
    return parts == 4;
}

char cpToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool cpEqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (cpToLower(a[i]) != cpToLower(b[i]))
            return false;
    }
    return true;
}

bool cpStartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && cpEqualNoCase(text.substr(0, prefix.size()), prefix);
}

std::string cpBase64Encode(const void* data, size_t length)
{
    std::string out;
    if (length == 0)
        return out;
    // Every started group of 3 bytes makes 4 characters: 5 bytes give 8.
    out.resize(4 * ((length + 2) / 3));
    const auto* in = static_cast<const unsigned char*>(data);
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    // EVP_EncodeBlock takes an int length: feed it whole groups of three bytes at a time.
    constexpr size_t kSlice = (INT_MAX / 4 / 3) * 3;
    // Each slice is a multiple of 3 bytes, so '=' padding can appear only after the last slice and
    // the pieces join into one encoding.
    size_t written = 0;
    while (length > 0) {
        size_t n = length < kSlice ? length : kSlice;
        written += static_cast<size_t>(EVP_EncodeBlock(dest + written, in, static_cast<int>(n)));
        in += n;
        length -= n;
    }
    // The size is set to what the encoder reports having written.
    out.resize(written);
    return out;
}

namespace {
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // -1 marks anything outside the alphabet, which the decoder skips.
    return -1;
}
}

std::string cpBase64Decode(std::string_view text)
{
    // Hand-written because the decoder must tolerate what OpenSSL's refuses: stray characters are
    // skipped and '=' closes the group wherever it stands.
    std::string out;
    out.reserve(text.size() / 4 * 3 + 3);
    uint32_t bits = 0;
    int have = 0;
    // Example "QQ==": Q is 16, two sextets give bits 1040, and 1040 >> 4 is 65, the byte 'A'; the
    // second '=' finds nothing pending.
    auto flush = [&] {
        // 2 sextets give 1 byte, 3 give 2; a lone sextet holds no whole byte.
        if (have == 2) {
            out += static_cast<char>(bits >> 4);
        } else if (have == 3) {
            out += static_cast<char>((bits >> 10) & 0xFF);
            out += static_cast<char>((bits >> 2) & 0xFF);
        }
        bits = 0;
        have = 0;
    };
    for (char c : text) {
        if (c == '=') {
            flush();
            continue;
        }
        int value = Base64Value(c);
        if (value < 0)
            continue;
        // Four sextets make three bytes: "QU\nJD" gives "ABC", the newline being skipped.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++have == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            have = 0;
        }
    }
    // Text without padding still gets its partial last group written.
    flush();
    return out;
}

std::string cpHtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        // Numeric character references, one for each character that can open markup or close a
        // quoted attribute.
        case '&': out += "&#38;"; break;
        case '"': out += "&#34;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}
