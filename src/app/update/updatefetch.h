#pragma once
// Where updates come from and how a file is fetched from there: HTTPS only, the peer's
// certificate verified (against the system's trust store, or the CA file of the configuration),
// never redirected to plain HTTP, with a time-out and an optional progress/cancel callback.

#include <QByteArray>
#include <QString>
#include <functional>

struct UpdateConfig {
    QString mServer;        // base address, "https://host/"; empty when the build names none
    QByteArray mModulus;    // RSA public key, big-endian bytes
    QByteArray mExponent;
    QString mCaFile;        // PEM certificates to trust instead of the system's store; empty: system
    int mStartUpTimeoutSeconds = 20;  // the check at start-up
    int mTimeoutSeconds = 120;        // without a byte received for this long, the fetch fails
};

// The configuration the build was made with (CMake cache variables OVEX_UPDATE_*); tests change it.
UpdateConfig& CurrentUpdateConfig();

struct FetchResult {
    bool mOk = false;
    bool mCancelled = false;
    QByteArray mBody;
    QString mReason;  // the network's own description of a failure, for the log of tests
};

// Called with the bytes received so far (and now and then without new bytes); returns true to
// cancel the fetch.
using FetchProgress = std::function<bool(qint64 received)>;

FetchResult FetchUpdateFile(const UpdateConfig& config, const QString& path, int timeoutSeconds,
                            const FetchProgress& progress = {});
