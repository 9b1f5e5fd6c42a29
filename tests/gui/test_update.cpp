// The update check: signature files, the schedule, and whole checks against a local HTTPS server
// with a certificate and a signing key made at test time.
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QRadioButton>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <map>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "extensions.h"
#include "guifixture.h"
#include "update/updatedialog.h"
#include "update/updatefetch.h"
#include "update/updatesignature.h"

namespace {

// A 1024-bit RSA key pair; signs digests as the maker's signing tool does.
class SigningKey {
public:
    // Each construction generates a fresh 1024-bit key, so the second SigningKey in the
    // verification table has a different modulus from Key().
    SigningKey() : mKey(EVP_RSA_gen(1024)) {}
    ~SigningKey() { EVP_PKEY_free(mKey); }
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    // Returns one RSA parameter as big-endian bytes with no leading zero bytes; for a 1024-bit
    // modulus that is 128 bytes. The BIGNUM that OpenSSL hands back is freed here.
    QByteArray Param(const char* name) const
    {
        BIGNUM* bn = nullptr;
        EVP_PKEY_get_bn_param(mKey, name, &bn);
        QByteArray out(BN_num_bytes(bn), '\0');
        BN_bn2bin(bn, reinterpret_cast<unsigned char*>(out.data()));
        BN_free(bn);
        return out;
    }
    QByteArray Modulus() const { return Param(OSSL_PKEY_PARAM_RSA_N); }
    QByteArray Exponent() const { return Param(OSSL_PKEY_PARAM_RSA_E); }

    // The signature file for an installer.
    QByteArray SignatureFile(const QByteArray& installer) const
    {
        // The file starts with the 16-byte MD5 digest of the installer. Only this digest is
        // signed, not the installer bytes themselves.
        const QByteArray digest = QCryptographicHash::hash(installer, QCryptographicHash::Md5);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, mKey, nullptr);
        EVP_PKEY_sign_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(ctx, EVP_md5());
        size_t length = 0;
        // The first call, with no output buffer, only asks for the signature length. The second
        // call writes the signature and sets length to the bytes actually written.
        EVP_PKEY_sign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(digest.constData()), 16);
        QByteArray signature(int(length), '\0');
        EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                      reinterpret_cast<const unsigned char*>(digest.constData()), 16);
        EVP_PKEY_CTX_free(ctx);
        signature.truncate(int(length));
        // Layout: the digest in bytes 0 to 15, one length byte at 16, then the signature from byte
        // 17. With this key the length byte is 128 and the file is 145 bytes long.
        return digest + char(signature.size()) + signature;
    }

private:
    EVP_PKEY* mKey;
};

const SigningKey& Key()
{
    // Generated once on first use and shared by every test in the process, so signatures made in
    // different tests all verify against the same modulus.
    static SigningKey key;
    return key;
}

TEST(UpdateSignature, VerificationTable)
{
    const QByteArray installer("#!/bin/sh\n");
    const QByteArray good = Key().SignatureFile(installer);
    QByteArray badSignature = good;
    // Byte 40 lies inside the signature (byte 17 onward) and byte 0 inside the digest, so the two
    // altered copies break each part separately.
    badSignature[40] = char(badSignature[40] ^ 0x01);
    QByteArray otherDigest = good;
    otherDigest[0] = char(otherDigest[0] ^ 0x01);
    SigningKey other;
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray modulus;
        bool verified;
    };
    // Verification accepts extra bytes after the signature but fails on any truncation. It also
    // fails on just the digest, one byte missing from the end, empty input, a length byte of 0, a
    // different key, or an empty modulus.
    const Case cases[] = {
        {"good", good, Key().Modulus(), true},
        {"good with trailing bytes", good + "tail", Key().Modulus(), true},
        {"signature altered", badSignature, Key().Modulus(), false},
        {"digest altered", otherDigest, Key().Modulus(), false},
        {"other key", good, other.Modulus(), false},
        {"16 bytes", good.left(16), Key().Modulus(), false},
        {"signature cut short", good.left(good.size() - 1), Key().Modulus(), false},
        {"empty", QByteArray(), Key().Modulus(), false},
        {"zero length signature", good.left(16) + char(0), Key().Modulus(), false},
        {"no key built in", good, QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyUpdateSignature(c.file, c.modulus, Key().Exponent()), c.verified) << c.name;

    EXPECT_FALSE(ParseUpdateSignature(good.left(16)));
    const auto parsed = ParseUpdateSignature(good);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->mDigest, QCryptographicHash::hash(installer, QCryptographicHash::Md5));
    // 128 bytes matches the 1024-bit signing key.
    EXPECT_EQ(parsed->mSignature.size(), 128);
}

TEST(UpdateSignature, InstallerDigestComparison)
{
    const QByteArray installer("installer bytes");
    const QByteArray file = Key().SignatureFile(installer);
    // An empty string means the installer's digest equals the one in the file. The file cut to 15
    // bytes is shorter than the digest and gets its own message.
    EXPECT_EQ(CompareInstallerDigest(installer, file), QString());
    EXPECT_EQ(CompareInstallerDigest(installer + "x", file), QStringLiteral("Signature file does not match installer"));
    EXPECT_EQ(CompareInstallerDigest(installer, file.left(15)), QStringLiteral("Invalid signature file; too short"));
}

TEST(UpdateSchedule, WeeklyIntervalAndOptions)
{
    // A fixed clock keeps the table independent of the real time, and each case's last check is
    // measured back from it in whole days.
    const qint64 now = 1'800'000'000;
    const qint64 day = 86400;
    struct Case {
        int option;
        qint64 last;
        bool forced;
        bool proceed, dialog, storeNow;
    };
    // In these cases option 0 asks each time, 1 checks automatically without a dialog, 2 never
    // checks, and any other value acts as 0. A last time of 0 is a first start, which only stores
    // the current time unless the option is 2. A check proceeds only after at least 7 days, and
    // never when the last time lies after now. A forced check proceeds and shows the dialog
    // whatever the option or last time, and stores nothing.
    const Case cases[] = {
        {0, 0, false, false, false, true},             // first start: store the time only
        {1, 0, false, false, false, true},
        {2, 0, false, false, false, false},            // never: not even the time
        {0, now - 6 * day, false, false, false, false},
        {1, now - 6 * day, false, false, false, false},
        {1, now - 7 * day, false, true, false, false},  // exactly a week
        {1, now - 8 * day, false, true, false, false},  // automatic: no dialog
        {0, now - 8 * day, false, true, true, false},   // ask each time
        {7, now - 8 * day, false, true, true, false},   // unknown option counts as 0
        {-1, now - 8 * day, false, true, true, false},
        {2, now - 80 * day, false, false, false, false},
        {1, now + day, false, false, false, false},     // clock went back
        {2, now - day, true, true, true, false},        // the menu always asks
        {1, 0, true, true, true, false},
    };
    for (const Case& c : cases) {
        const UpdateStart s = DecideUpdateStart(c.option, c.last, now, c.forced);
        // A failure prints the option, the whole days since the last check and the forced flag.
        EXPECT_EQ(s.mProceed, c.proceed) << c.option << ' ' << (now - c.last) / day << ' ' << c.forced;
        EXPECT_EQ(s.mShowDialog, c.dialog) << c.option << ' ' << (now - c.last) / day << ' ' << c.forced;
        EXPECT_EQ(s.mStoreNow, c.storeNow) << c.option << ' ' << (now - c.last) / day << ' ' << c.forced;
    }
    // The path is downloads/update, then the number, then qa for the QA build, then a dot and the
    // given suffix.
    EXPECT_EQ(UpdateServerPath(4, false, QStringLiteral("sig")), QStringLiteral("downloads/update4.sig"));
    EXPECT_EQ(UpdateServerPath(4, true, QStringLiteral("exe")), QStringLiteral("downloads/update4qa.exe"));
}

// An HTTPS server on loopback answering from a table of paths; unknown paths get 404.
class TestServer : public QObject {
public:
    // Canned answer for one path. A non-empty location is sent as a Location header, and hang
    // leaves the connection open without any reply.
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray location;
        bool hang = false;  // never answer
    };

    // Loads the certificate and its key, hands every new connection to Serve, and listens on a
    // free loopback port that Port reports. Peer verification is off because clients send no
    // certificate. Returns false if the key file cannot be opened or listening fails.
    bool Listen(const QString& certPath, const QString& keyPath)
    {
        QFile keyFile(keyPath);
        if (!keyFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setLocalCertificate(QSslCertificate::fromPath(certPath).value(0));
        ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        mServer.setSslConfiguration(ssl);
        QObject::connect(&mServer, &QSslServer::pendingConnectionAvailable, this, [this] {
            // One signal may announce several connections, so every pending one is taken.
            while (QTcpSocket* socket = mServer.nextPendingConnection())
                Serve(socket);
        });
        return mServer.listen(QHostAddress::LocalHost);
    }
    quint16 Port() const { return mServer.serverPort(); }

    std::map<QString, Reply> mReplies;
    QStringList mRequests;

private:
    // Each socket gets a heap buffer that is deleted when the socket is destroyed, and the socket
    // itself is deleted once the client disconnects.
    void Serve(QTcpSocket* socket)
    {
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // Nothing is answered until the blank line ending the header has arrived; request
            // bodies are never read.
            if (!buffer->contains("\r\n\r\n"))
                return;
            // The path is the second space-separated token of the request line, e.g. GET
            // /downloads/update4.sig HTTP/1.1 gives /downloads/update4.sig.
            const QString path = QString::fromLatin1(buffer->split(' ').value(1));
            // Clearing lets a later request on the same connection be parsed from its start.
            buffer->clear();
            // Every request is recorded before the lookup, so unknown and hanging paths are
            // counted too.
            mRequests << path;
            const auto it = mReplies.find(path);
            const Reply reply = it == mReplies.end() ? Reply{404, "missing", {}} : it->second;
            if (reply.hang)
                return;
            // The reason phrase is a fixed X. Content-Length and Connection: close tell the client
            // where the body ends.
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Length: " +
                              QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
            if (!reply.location.isEmpty())
                head += "Location: " + reply.location + "\r\n";
            socket->write(head + "\r\n" + reply.body);
            socket->flush();
            // The server closes after each reply, so each download uses its own connection.
            socket->disconnectFromHost();
        });
    }

    QSslServer mServer;
};

class UpdateTest : public GuiFixture {
protected:
    // Saves the global update configuration for TearDown and points TMPDIR at the fixture's
    // folder. It then makes a certificate with the openssl tool and points the check at the local
    // server, with the test key and that certificate as its CA file.
    void SetUp() override
    {
        GuiFixture::SetUp();
        mSaved = CurrentUpdateConfig();
        mTmp = std::make_unique<ScopedEnv>("TMPDIR", mDir.path().toLocal8Bit());
        // A certificate for 127.0.0.1, made now; the check trusts only it.
        const int made = QProcess::execute(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), Path("server.key"), QStringLiteral("-out"),
             Path("server.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
        // The test stops here if the openssl tool is missing or fails.
        ASSERT_EQ(made, 0);
        ASSERT_TRUE(mServer.Listen(Path("server.pem"), Path("server.key")));
        UpdateConfig& config = CurrentUpdateConfig();
        config.mServer = QStringLiteral("https://127.0.0.1:%1/").arg(mServer.Port());
        config.mModulus = Key().Modulus();
        config.mExponent = Key().Exponent();
        config.mCaFile = Path("server.pem");
        // One-second time-outs keep the cases with a hanging server short.
        config.mStartUpTimeoutSeconds = 1;
        config.mTimeoutSeconds = 1;
        Start();
        // Without devices the wizard opens after start-up (and the empty queue cancels it).
        WaitFor([this] { return !mUi->Records().empty(); }, 2000);
        // Records from start-up are dropped, so each test sees only its own dialogs and boxes.
        mUi->Clear();
        // The installer records its arguments and where it ran.
        mInstaller = "#!/bin/sh\necho \"$@\" > '" + Path("installed.txt").toLocal8Bit() + "'\n";
    }

    void TearDown() override
    {
        GuiFixture::TearDown();
        // The base teardown runs first; the saved configuration is then put back for the next
        // test.
        CurrentUpdateConfig() = mSaved;
        mTmp.reset();
    }

    void Serve(const QByteArray& signature, const QByteArray& installer)
    {
        // Paths for update number 4 outside QA mode, as UpdateServerPath builds them, with a
        // leading slash.
        mServer.mReplies[QStringLiteral("/downloads/update4.sig")] = {200, signature, {}};
        mServer.mReplies[QStringLiteral("/downloads/update4.exe")] = {200, installer, {}};
    }

    // The forced check from the menu, answering the dialog with "just once".
    void ForcedCheck()
    {
        // The expectation inside the answer fails the test if any choice other than 0 is
        // preselected.
        mUi->QueueDialog(Answer<UpdateDialog>([](UpdateDialog& d) { EXPECT_EQ(d.Choice(), 0); }));
        CheckForUpdates(*mApp, true);
    }

    UpdateConfig mSaved;
    std::unique_ptr<ScopedEnv> mTmp;
    TestServer mServer;
    QByteArray mInstaller;
};

TEST_F(UpdateTest, ValidUpdateIsDownloadedVerifiedAndRun)
{
    // The whole path: dialog, Yes to install, download, verification, then the installer runs with
    // /silent and the path of a copy of the signature file.
    const QByteArray signature = Key().SignatureFile(mInstaller);
    Serve(signature, mInstaller);
    mUi->QueueMessage(MessageResult::Yes);
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{
                           QStringLiteral("Install New Update?|A new update is available, Would you like to install?")}));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(Path("installed.txt")); }));
    // Waiting for the trailing newline makes sure the script has finished writing its arguments,
    // not merely created the file.
    ASSERT_TRUE(WaitFor([&] { return ReadFile("installed.txt").endsWith('\n'); }));
    const QList<QByteArray> args = ReadFile("installed.txt").trimmed().split(' ');
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], "/silent");
    ASSERT_TRUE(args[1].startsWith("/sigfile="));
    // mid(9) drops the nine characters of /sigfile=.
    const QString sigPath = QString::fromLocal8Bit(args[1].mid(9));
    QFile sig(sigPath);
    ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
    EXPECT_EQ(sig.readAll(), signature);
    // Both files lie in a folder only this user can enter.
    const QFileInfo folder(QFileInfo(sigPath).path());
    // No group or other permission bit may be set on that folder.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_FALSE(Main().isVisible());  // the program ended for the installer
    // The time of the check is stored even though this check was forced.
    EXPECT_GT(mApp->ReadInt(QStringLiteral("Last_Update_Check_Time"), 0), 0);
}

TEST_F(UpdateTest, FailuresOfAForcedCheckAreReported)
{
    const QByteArray good = Key().SignatureFile(mInstaller);
    QByteArray bad = good;
    // Byte 30 is inside the signature, so the digest still matches the installer but verification
    // fails.
    bad[30] = char(bad[30] ^ 0x10);
    struct Case {
        const char* name;
        QByteArray signature;
        QByteArray installer;
        bool install;  // the operator is asked and says Yes
        QString box;
    };
    // The first two cases fail before the operator is asked, so no Yes is queued for them. The
    // third verifies, because only the digest is signed, and fails once the downloaded installer's
    // digest is compared.
    const Case cases[] = {
        {"bad signature", bad, mInstaller, false, QStringLiteral("ERROR|Update signature could not be verified")},
        {"short signature file", good.left(16), mInstaller, false,
         QStringLiteral("ERROR|Update signature could not be verified")},
        {"installer digest differs", good, mInstaller + "echo swapped\n", true,
         QStringLiteral("ERROR|Signature file does not match installer")},
    };
    for (const Case& c : cases) {
        mUi->Clear();
        Serve(c.signature, c.installer);
        if (c.install)
            mUi->QueueMessage(MessageResult::Yes);
        ForcedCheck();
        ASSERT_FALSE(Boxes().empty()) << c.name;
        EXPECT_EQ(Boxes().back(), c.box) << c.name;
        // The program keeps running after each failure.
        EXPECT_TRUE(Main().isVisible()) << c.name;
    }
    // The installer ran in none of the cases.
    EXPECT_FALSE(QFileInfo::exists(Path("installed.txt")));
}

TEST_F(UpdateTest, CancelledDownloadIsNoErrorAndAnInstallerThatCannotStartIsReported)
{
    // The installer never comes; the operator cancels the progress dialog.
    CurrentUpdateConfig().mTimeoutSeconds = 30;
    // With the time-out raised to 30 seconds just above, only the cancel can end this download,
    // since the installer path hangs.
    Serve(Key().SignatureFile(mInstaller), mInstaller);
    mServer.mReplies[QStringLiteral("/downloads/update4.exe")].hang = true;
    mUi->QueueMessage(MessageResult::Yes);
    bool cancelled = false;
    QTimer poll;
    // The timer can fire only while ForcedCheck keeps events flowing. It finds the visible
    // download window by its title and clicks its first button; the flag limits this to one click.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Downloading Software Update....") && !cancelled)
                if (auto* button = w->findChild<QPushButton*>()) {
                    cancelled = true;
                    button->click();
                }
    });
    poll.start(50);
    ForcedCheck();
    poll.stop();
    EXPECT_TRUE(cancelled);
    // Only the install question appears: a cancelled download shows no error, and the program
    // keeps running.
    EXPECT_EQ(Boxes(), (std::vector<QString>{
                           QStringLiteral("Install New Update?|A new update is available, Would you like to install?")}));
    EXPECT_TRUE(Main().isVisible());

    // A verified installer that is no program: the failure is shown and the program ends cleanly.
    mUi->Clear();
    // Bytes that carry a correct signature yet cannot be run as a program.
    const QByteArray notAProgram("\x7f\x45\x4c\x46 broken");
    Serve(Key().SignatureFile(notAProgram), notAProgram);
    mUi->QueueMessage(MessageResult::Yes);
    ForcedCheck();
    // Two boxes appear: the install question, then the failure to start the installer.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_TRUE(Boxes().back().startsWith(QStringLiteral("ERROR|Failed to execute installer"))) << Boxes().back().toStdString();
    // The program ends even though the installer could not start.
    EXPECT_FALSE(Main().isVisible());
}

TEST_F(UpdateTest, SameSignatureAsInstalledIsCurrent)
{
    const QByteArray signature = Key().SignatureFile(mInstaller);
    Serve(signature, mInstaller);
    // current.sig holds the installed update's signature. When the served signature equals it, the
    // check reports the software as current.
    WriteFile("current.sig", signature);
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("Software is Current|No new updates are available at this time")}));
}

TEST_F(UpdateTest, UnreachableServersAreFailuresNotCurrent)
{
    // A plain-HTTP redirect is refused.
    mServer.mReplies[QStringLiteral("/downloads/update4.sig")] = {
        302, {}, QStringLiteral("http://127.0.0.1:%1/plain.sig").arg(mServer.Port()).toLatin1()};
    // The redirect points at plain HTTP. The check fails without following it, so /plain.sig is
    // never requested.
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("ERROR|Download of update failed")}));
    EXPECT_FALSE(mServer.mRequests.contains(QStringLiteral("/plain.sig")));

    // A server that never answers: the time-out ends the check.
    mUi->Clear();
    // This reply hangs, and with the one-second time-out the check fails with the same download
    // message.
    mServer.mReplies[QStringLiteral("/downloads/update4.sig")] = {200, {}, {}, true};
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("ERROR|Download of update failed")}));

    // Nothing listens.
    mUi->Clear();
    // Listening and then closing again gives a loopback port where nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    CurrentUpdateConfig().mServer = QStringLiteral("https://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("ERROR|Download of update failed")}));

    // No server in this build.
    mUi->Clear();
    // An empty server address gets its own message.
    CurrentUpdateConfig().mServer.clear();
    ForcedCheck();
    EXPECT_EQ(Boxes(), (std::vector<QString>{QStringLiteral("ERROR|No update server is configured in this build of Ovex")}));
}

TEST_F(UpdateTest, StartUpCheckFollowsTheOptionsAndStaysQuietOnFailure)
{
    // The signature path hangs, so any fetch in this test fails, and a start-up check must not
    // show that failure.
    mServer.mReplies[QStringLiteral("/downloads/update4.sig")] = {200, {}, {}, true};
    // First start: only the time is stored, nothing is fetched.
    CheckForUpdates(*mApp, false);
    // A first start stores the current time and fetches nothing.
    const int stored = mApp->ReadInt(QStringLiteral("Last_Update_Check_Time"), 0);
    EXPECT_GT(stored, 0);
    EXPECT_TRUE(mServer.mRequests.isEmpty());
    EXPECT_TRUE(mUi->Records().empty());

    // Eight days later with "automatically": no dialog, the server is asked, its silence is not shown.
    const int eightDaysAgo = int(QDateTime::currentSecsSinceEpoch() - 8 * 86400);
    // Eight days exceed the weekly interval, so option 1 fetches once without any dialog and the
    // stored time moves forward.
    mApp->WriteInt(QStringLiteral("Last_Update_Check_Time"), eightDaysAgo);
    mApp->WriteInt(QStringLiteral("Update_Check_Option"), 1);
    CheckForUpdates(*mApp, false);
    EXPECT_EQ(mServer.mRequests.size(), 1);
    EXPECT_TRUE(mUi->Records().empty());
    EXPECT_GT(mApp->ReadInt(QStringLiteral("Last_Update_Check_Time"), 0), eightDaysAgo);

    // "Never": nothing at start-up; the menu still asks, preselected on "just once", and the
    // choice is stored.
    mApp->WriteInt(QStringLiteral("Last_Update_Check_Time"), eightDaysAgo);
    mApp->WriteInt(QStringLiteral("Update_Check_Option"), 2);
    // With option 2 the start-up check sends no request, so the count stays at 1.
    CheckForUpdates(*mApp, false);
    EXPECT_EQ(mServer.mRequests.size(), 1);
    // The menu's dialog must preselect updateOnce. Switching to updateAutomatic makes the dialog
    // store option 1.
    mUi->QueueDialog(Answer<UpdateDialog>([](UpdateDialog& d) {
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("updateOnce"))->isChecked());
        d.findChild<QRadioButton*>(QStringLiteral("updateAutomatic"))->setChecked(true);
    }));
    // A valid signature is served so that the install question appears, and No declines it.
    mUi->QueueMessage(MessageResult::No);
    mServer.mReplies[QStringLiteral("/downloads/update4.sig")] = {200, Key().SignatureFile(mInstaller), {}};
    CheckForUpdates(*mApp, true);
    EXPECT_EQ(mApp->ReadInt(QStringLiteral("Update_Check_Option"), 0), 1);
    EXPECT_EQ(Boxes(), (std::vector<QString>{
                           QStringLiteral("Install New Update?|A new update is available, Would you like to install?")}));

    // Cancel in the dialog stops before the network.
    mUi->QueueDialog([](QDialog&, DialogKind) { return int(QDialog::Rejected); });
    // The dialog is rejected just above, so no request may follow and the count stays the same.
    const int requests = int(mServer.mRequests.size());
    CheckForUpdates(*mApp, true);
    EXPECT_EQ(mServer.mRequests.size(), requests);
}

}  // namespace
