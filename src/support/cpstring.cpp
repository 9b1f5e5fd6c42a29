/*
 * Implements cpString's assignment and hex helpers, and printf-style formatting into std::string.
 * cpFormatV retries vsnprintf with a larger buffer until the text fits. cpFormatTo and cpFormat
 * are variadic front ends to it.
 */
#include "support/cpstring.h"

#include <cstdio>
#include <new>

cpString& cpString::Assign(const char* text)
{
    // A null text becomes the empty string.
    assign(text ? text : "");
    return *this;
}

cpString& cpString::Assign(std::unique_ptr<char[]> heapText)
{
    // The text is copied, then heapText frees the original when it goes out of scope.
    return Assign(heapText.get());
}

cpString cpString::Hex(const void* data, size_t length)
{
    cpString text;
    text.SetHex(data, length);
    return text;
}

cpString& cpString::SetHex(const void* data, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string hex(length * 2, '\0');
    for (size_t i = 0; i < length; ++i) {
        // Each byte gives two lower-case digits, high half first: 0x3A gives "3a".
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    assign(std::move(hex));
    return *this;
}

bool cpFormatV(std::string& out, const char* format, va_list args)
{
    if (!format)
        return false;
    // Start small and double: most formatted texts are short lines.
    size_t size = 64;
    try {
        for (;;) {
            std::string buffer(size, '\0');
            // Each attempt needs its own va_copy, because vsnprintf consumes the list it is given.
            va_list copy;
            va_copy(copy, args);
            int needed = std::vsnprintf(buffer.data(), size, format, copy);
            va_end(copy);
            if (needed < 0)
                return false;
            // vsnprintf returns the length without the NUL, so the text fits only when needed <
            // size. With needed 100 and size 64, the size doubles to 128 and the second call fits.
            if (static_cast<size_t>(needed) < size) {
                buffer.resize(static_cast<size_t>(needed));
                out = std::move(buffer);
                return true;
            }
            while (size <= static_cast<size_t>(needed))
                size *= 2;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool cpFormatTo(std::string& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    bool ok = cpFormatV(out, format, args);
    va_end(args);
    return ok;
}

std::string cpFormat(const char* format, ...)
{
    std::string out;
    va_list args;
    va_start(args, format);
    // On failure the empty string is returned, since out is assigned only on success.
    cpFormatV(out, format, args);
    va_end(args);
    return out;
}
