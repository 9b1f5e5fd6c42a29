#pragma once
// cpMd5: the 16-byte MD5 digest (RFC 1321) held in a cpBuffer, with its hex text.

#include <cstddef>

#include "support/cpbuffer.h"
#include "support/cpstring.h"

class cpMd5 : public cpBuffer {
public:
    static constexpr size_t kDigestLength = 16;

    // Sizes the buffer to 16 zero bytes; throws std::bad_alloc when that fails.
    cpMd5();
    ~cpMd5() override = default;

    // Stores the digest of the data; false (digest and text unchanged) when it cannot be computed.
    bool Compute(const void* data, size_t length);
    bool Compute(const cpBuffer& buffer) { return Compute(buffer.Data(), buffer.Length()); }

    // The digest as 32 lower-case hex digits, set by Compute (empty before).
    const cpString& Text() const { return mText; }

private:
    cpString mText;
};
