#pragma once
// Helpers shared by the number-or-name parsers of ports and protocols, and a case-insensitive
// index over a constant name table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <span>
#include <unordered_map>

namespace acltext {

inline char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Skips leading blanks and "=" signs.
inline const char* SkipBlanksAndEquals(const char* text) {
    while (IsBlank(*text) || *text == '=')
        ++text;
    return text;
}

// The number test of the parsers: a copy of at most maxCopy characters, cut at the first "(" and
// stripped of trailing blanks, that is all decimal digits (and not empty) gives its value clamped
// to maxValue.
inline bool LeadingNumber(const char* text, size_t maxCopy, uint32_t maxValue, uint32_t* value) {
    size_t length = 0;
    while (length < maxCopy && text[length] != '\0' && text[length] != '(')
        ++length;
    while (length > 0 && IsBlank(text[length - 1]))
        --length;
    if (length == 0)
        return false;
    uint32_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        if (result <= maxValue)
            result = result * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    *value = result > maxValue ? maxValue : result;
    return true;
}

// Maps names to values, comparing without regard to case; the first row given for a name wins,
// as a walk of the table in order would find it.
class NameIndex {
public:
    template <typename Rows, typename NameOf, typename ValueOf>
    NameIndex(const Rows& rows, NameOf nameOf, ValueOf valueOf) {
        for (const auto& row : rows) {
            std::string key(nameOf(row));
            for (char& c : key)
                c = LowerAscii(c);
            if (key.size() > mLongest)
                mLongest = key.size();
            mMap.emplace(std::move(key), valueOf(row));
        }
    }

    bool Find(const char* name, uint32_t* value) const {
        char key[64];
        size_t length = 0;
        for (; name[length] != '\0'; ++length) {
            if (length >= mLongest || length >= sizeof key)
                return false;
            key[length] = LowerAscii(name[length]);
        }
        auto it = mMap.find(std::string_view(key, length));
        if (it == mMap.end())
            return false;
        *value = it->second;
        return true;
    }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> mMap;
    size_t mLongest = 0;
};

}  // namespace acltext
