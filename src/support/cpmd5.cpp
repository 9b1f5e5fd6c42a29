/*
 * Computes MD5 digests through OpenSSL's EVP interface and stores both the raw 16 bytes and their
 * hex text in cpMd5.
 */
#include "support/cpmd5.h"

#include <cstring>
#include <new>

#include <openssl/evp.h>

cpMd5::cpMd5()
{
    if (!SetLength(kDigestLength))
        throw std::bad_alloc();
}

bool cpMd5::Compute(const void* data, size_t length)
{
    if (!data && length > 0)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // The context is freed after digesting, whether or not digesting succeeded.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx)
        return false;
    bool ok = EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) == 1
        && (length == 0 || EVP_DigestUpdate(ctx, data, length) == 1)
        && EVP_DigestFinal_ex(ctx, digest, &digestLength) == 1
        && digestLength == kDigestLength;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return false;
    try {
        // The text is built before Assign, so any failure leaves both the digest and the text
        // unchanged.
        cpString text = cpString::Hex(digest, kDigestLength);
        if (!Assign(digest, kDigestLength))
            return false;
        mText = std::move(text);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
