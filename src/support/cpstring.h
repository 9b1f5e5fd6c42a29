#pragma once
// cpString: the standard string with the constructors the program relies on, and printf-style
// formatting into a new string.

#include <concepts>
#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#if defined(__GNUC__) || defined(__clang__)
#define CP_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define CP_PRINTF_FORMAT(fmt, args)
#endif

class cpString : public std::string {
public:
    cpString() = default;
    // A null text gives the empty string.
    cpString(const char* text) : std::string(text ? text : "") {}
    cpString(std::string_view text) : std::string(text) {}
    cpString(std::string text) : std::string(std::move(text)) {}
    // Numbers in decimal ("%d" for signed, "%u" for unsigned types).
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    explicit cpString(T number) : std::string(std::to_string(number))
    {
    }
    cpString(const cpString&) = default;
    cpString(cpString&&) noexcept = default;
    cpString& operator=(const cpString&) = default;
    cpString& operator=(cpString&&) noexcept = default;
    using std::string::operator=;

    // Copies the text (null gives empty).
    cpString& Assign(const char* text);
    // Copies a heap string and frees it: the string is handed over.
    cpString& Assign(std::unique_ptr<char[]> heapText);

    // Two lower-case hex digits per byte, no separators.
    static cpString Hex(const void* data, size_t length);
    cpString& SetHex(const void* data, size_t length);
};

// printf-style formatting into a new string. False (and `out` untouched) when the format cannot be
// applied.
bool cpFormatV(std::string& out, const char* format, va_list args);
bool cpFormatTo(std::string& out, const char* format, ...) CP_PRINTF_FORMAT(2, 3);
// The formatted text; empty when the format cannot be applied.
std::string cpFormat(const char* format, ...) CP_PRINTF_FORMAT(1, 2);
