/*
 * Downloads one file from the update server over HTTPS and returns its bytes or a reason for
 * failure. CurrentUpdateConfig holds one process-wide configuration built from build macros.
 * FetchUpdateFile resolves a path against the server address, sets up peer verification and the
 * redirect policy, then runs a local event loop until the reply finishes. While it waits it
 * collects data, enforces a size cap and polls the caller's callback for cancellation. A failed
 * result never carries partial data.
 */
#include "updatefetch.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

// Cap on the accumulated body (512 MiB); going past it aborts the reply with "the file is too
// large".
constexpr qint64 kMaximumSize = 512ll * 1024 * 1024;  // no installer is this large

// Turns the hex text of a build macro into raw bytes; QByteArray::fromHex skips characters that
// are not hex digits.
QByteArray FromHex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

}  // namespace

UpdateConfig& CurrentUpdateConfig()
{
    // A function-local static, built on the first call; the returned reference lets callers edit
    // this shared instance.
    static UpdateConfig config{QStringLiteral(OVEX_UPDATE_SERVER), FromHex(OVEX_UPDATE_KEY_MODULUS),
                               FromHex(OVEX_UPDATE_KEY_EXPONENT), QStringLiteral(OVEX_UPDATE_CA_FILE)};
    return config;
}

FetchResult FetchUpdateFile(const UpdateConfig& config, const QString& path, int timeoutSeconds,
                            const FetchProgress& progress)
{
    FetchResult result;
    const QUrl base(config.mServer);
    // Refuses an empty or non-https server before any network setup.
    if (!base.isValid() || base.scheme() != QLatin1String("https")) {
        result.mReason = QStringLiteral("the update server address is not an https address");
        return result;
    }
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    QNetworkAccessManager manager;
    // Following a redirect from https to http would give up the server's authentication.
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkRequest request(base.resolved(QUrl(path)));
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("QuillonAutoUpdateFetch"));
    request.setRawHeader("Content-Type", "binary");
    // A zero or negative value leaves the request's transfer timeout untouched.
    if (timeoutSeconds > 0)
        request.setTransferTimeout(timeoutSeconds * 1000);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // With a CA file, its certificates replace the default trusted set for this request.
    if (!config.mCaFile.isEmpty())
        ssl.setCaCertificates(QSslCertificate::fromPath(config.mCaFile));
    request.setSslConfiguration(ssl);

    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    // The mCancelled test makes the abort happen once, even though both readyRead and the poll
    // timer call this.
    auto cancelIfAsked = [&] {
        if (!result.mCancelled && progress && progress(result.mBody.size())) {
            result.mCancelled = true;
            reply->abort();
        }
    };
    // Appending as data arrives lets the size cap stop an oversized download early.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        result.mBody += reply->readAll();
        if (result.mBody.size() > kMaximumSize) {
            result.mReason = QStringLiteral("the file is too large");
            reply->abort();
            return;
        }
        cancelIfAsked();
    });
    // Cancel is noticed even while no data arrives.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, cancelIfAsked);
    // The timer only runs when there is a callback; every 100 ms it lets the caller cancel during
    // a stall.
    if (progress)
        poll.start(100);
    // Events are run here rather than by exec(), which returns at once after an exit() request.
    while (!reply->isFinished())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    // The final readAll collects any bytes still buffered when the reply finished.
    poll.stop();
    result.mBody += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Reasons set here (cancel, size cap) win over the error that abort() leaves on the reply.
    if (result.mCancelled || !result.mReason.isEmpty()) {
        result.mOk = false;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.mReason = reply->errorString();
    } else if (status != 200) {
        result.mReason = QStringLiteral("HTTP status %1").arg(status);
    } else {
        result.mOk = true;
    }
    if (!result.mOk)
        result.mBody.clear();
    // The reply came from manager.get and is freed explicitly before the manager on the stack goes
    // away.
    delete reply;
    return result;
}
