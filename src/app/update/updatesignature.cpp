/*
 * Checks for an update that need no network. It parses the signature file (digest, length byte,
 * signature) and verifies the signature over the digest with an RSA public key built from raw
 * modulus and exponent bytes through OpenSSL's parameter API. It also compares an installer's MD5
 * with the file's digest, builds server paths and decides whether a start-up check runs. Signature
 * verification checks the file against the key, while the digest comparison ties an installer to
 * the file.
 */
#include "updatesignature.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace {

// Length of an MD5 digest; the signature length byte follows it at offset 16.
constexpr int kDigestSize = 16;

// Wraps an OpenSSL free function as a unique_ptr deleter, so each early return releases what was
// allocated.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using ParamsPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

// Returns null on empty modulus or exponent and on any OpenSSL failure along the way.
PkeyPtr PublicKey(const QByteArray& modulus, const QByteArray& exponent)
{
    if (modulus.isEmpty() || exponent.isEmpty())
        return nullptr;
    BnPtr n(BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.constData()), int(modulus.size()), nullptr));
    BnPtr e(BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.constData()), int(exponent.size()), nullptr));
    BldPtr bld(OSSL_PARAM_BLD_new());
    // The builder refers to n and e, so they must outlive OSSL_PARAM_BLD_to_param, which is why
    // they are owned until the function returns.
    if (!n || !e || !bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return nullptr;
    ParamsPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    // Null library context and properties pick the default RSA implementation.
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0)
        return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    return PkeyPtr(key);
}

}  // namespace

std::optional<UpdateSignature> ParseUpdateSignature(const QByteArray& file)
{
    if (file.size() < kDigestSize + 1)
        return std::nullopt;
    // The byte is read unsigned, so L is 0..255; e.g. byte 16 = 128 needs a file of at least 17 +
    // 128 = 145 bytes.
    const int length = static_cast<unsigned char>(file[kDigestSize]);
    if (file.size() < kDigestSize + 1 + length)
        return std::nullopt;
    return UpdateSignature{file.left(kDigestSize), file.mid(kDigestSize + 1, length)};
}

bool VerifyUpdateSignature(const QByteArray& file, const QByteArray& modulus, const QByteArray& exponent)
{
    const std::optional<UpdateSignature> parsed = ParseUpdateSignature(file);
    // A zero-length signature parses but cannot verify, so it is refused here.
    if (!parsed || parsed->mSignature.isEmpty())
        return false;
    PkeyPtr key = PublicKey(modulus, exponent);
    if (!key)
        return false;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // PKCS #1 v1.5 padding with MD5 as the digest type: the 16-byte digest is passed as already
    // hashed, not the file.
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_md5()) <= 0)
        return false;
    // Only exactly 1 means verified; 0 is a mismatch and negative values are errors.
    return EVP_PKEY_verify(ctx.get(), reinterpret_cast<const unsigned char*>(parsed->mSignature.constData()),
                           size_t(parsed->mSignature.size()),
                           reinterpret_cast<const unsigned char*>(parsed->mDigest.constData()),
                           size_t(parsed->mDigest.size())) == 1;
}

QString CompareInstallerDigest(const QByteArray& installer, const QByteArray& signatureFile)
{
    // Needs only the first 16 bytes, so a 16-byte file passes this check even though
    // ParseUpdateSignature rejects it.
    if (signatureFile.size() < kDigestSize)
        return QStringLiteral("Invalid signature file; too short");
    if (QCryptographicHash::hash(installer, QCryptographicHash::Md5) != signatureFile.left(kDigestSize))
        return QStringLiteral("Signature file does not match installer");
    return {};
}

QString UpdateServerPath(int product, bool qaMode, const QString& extension)
{
    // E.g. product 4, qaMode true, extension "sig" gives "downloads/update4qa.sig".
    return QStringLiteral("downloads/update") + QString::number(product) + (qaMode ? QStringLiteral("qa") : QString()) +
           QLatin1Char('.') + extension;
}

int NormalisedUpdateOption(int option)
{
    return option >= 0 && option <= 2 ? option : 0;
}

// Without forced, the tests run in order: option 2 stops; a zero lastCheck only asks to store the
// time; otherwise the check waits for a week. A forced check skips all three.
UpdateStart DecideUpdateStart(int option, qint64 lastCheck, qint64 now, bool forced)
{
    option = NormalisedUpdateOption(option);
    UpdateStart start;
    if (!forced) {
        if (option == 2)
            return start;
        if (lastCheck == 0) {
            start.mStoreNow = true;  // the first start never checks
            return start;
        }
        // A clock earlier than lastCheck also waits; e.g. lastCheck 1000 and now 605799 is 604799
        // seconds on and waits, while now 605800 proceeds.
        if (now < lastCheck || now - lastCheck < kUpdateInterval)
            return start;
    }
    start.mProceed = true;
    // Option 0 (check once) brings the dialog up each time a check proceeds, as does every forced
    // check.
    start.mShowDialog = forced || option == 0;
    return start;
}
