#pragma once
// The update's signature file and the rules of the update check, as plain functions that need no
// network: parsing, RSA verification, digest comparison, server paths and the weekly schedule.

#include <QByteArray>
#include <QString>
#include <optional>

// Bytes: 16-byte MD5 digest of the installer, one length byte L, then an L-byte RSA signature
// (PKCS #1 v1.5, MD5) of that digest. Bytes after the signature are ignored.
struct UpdateSignature {
    QByteArray mDigest;     // 16 bytes
    QByteArray mSignature;  // L bytes
};

// Nothing when the file is shorter than 17 bytes or than 17 + L.
std::optional<UpdateSignature> ParseUpdateSignature(const QByteArray& file);

// True when `file` parses and its signature verifies with the RSA public key given as big-endian
// modulus and exponent bytes.
bool VerifyUpdateSignature(const QByteArray& file, const QByteArray& modulus, const QByteArray& exponent);

// The installer matches the signature file: its MD5 equals the file's first 16 bytes. Returns the
// error text, empty when it matches.
QString CompareInstallerDigest(const QByteArray& installer, const QByteArray& signatureFile);

// "downloads/update4.sig", with qamode "downloads/update4qa.sig"; `extension` without the dot.
QString UpdateServerPath(int product, bool qaMode, const QString& extension);

// What the start of a check does.
struct UpdateStart {
    bool mProceed = false;        // go on with the check
    bool mShowDialog = false;     // ask with the "Automatic Updates" dialog first
    bool mStoreNow = false;       // write the current time (first start) and stop
};
inline constexpr qint64 kUpdateInterval = 604800;  // one week, in seconds
// `option` as stored (outside 0..2 counts as 0); `lastCheck` 0 means never.
UpdateStart DecideUpdateStart(int option, qint64 lastCheck, qint64 now, bool forced);
int NormalisedUpdateOption(int option);
