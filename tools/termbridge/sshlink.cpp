// ssh through libssh: password or keyboard-interactive login, a pty and a shell, host keys trusted
// on first use.

#include <cerrno>
#include <cctype>
#include <mutex>
#include <string>

#include <libssh/libssh.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge.h"

namespace {

// Modern algorithms first; the old ones after them, because devices of this era speak nothing else.
constexpr const char* kKeyExchange =
    "curve25519-sha256,curve25519-sha256@libssh.org,ecdh-sha2-nistp256,ecdh-sha2-nistp384,"
    "ecdh-sha2-nistp521,diffie-hellman-group18-sha512,diffie-hellman-group16-sha512,"
    "diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256,"
    "diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha1,diffie-hellman-group1-sha1";
// Each list below is handed to libssh in order of preference, so the first algorithm both sides
// share is chosen; the cipher and MAC lists are used for both directions.
constexpr const char* kHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,rsa-sha2-512,"
    "rsa-sha2-256,ssh-rsa";
constexpr const char* kCiphers =
    "chacha20-poly1305@openssh.com,aes256-gcm@openssh.com,aes128-gcm@openssh.com,aes256-ctr,"
    "aes192-ctr,aes128-ctr,aes256-cbc,aes192-cbc,aes128-cbc,3des-cbc";
constexpr const char* kMacs =
    "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,hmac-sha2-256,hmac-sha2-512,"
    "hmac-sha1";

// The pty asked for in RunSsh is 80 columns by 24 rows, a vt100 screen.
constexpr int kWidth = 80;
constexpr int kHeight = 24;
// Caps how many keyboard-interactive challenge rounds are answered, so a server that keeps asking
// cannot hold the session forever.
constexpr int kMaxInteractiveRounds = 8;

// Sessions run on their own threads; the known-hosts file is shared.
std::mutex gKnownHostsLock;

// Owns the libssh session and its channel for one RunSsh call; session is null when ssh_new fails,
// which RunSsh checks before any use. The destructor sends EOF to an open channel, closes it and
// frees it before disconnecting and freeing the session, since the channel belongs to that
// session.
struct SshSession {
    ssh_session session = ssh_new();
    ssh_channel channel = nullptr;
    ~SshSession() {
        if (channel) {
            if (ssh_channel_is_open(channel)) {
                ssh_channel_send_eof(channel);
                ssh_channel_close(channel);
            }
            ssh_channel_free(channel);
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
        }
    }
};

// Takes its argument by value and returns the lowered copy; each char is cast to unsigned char
// first because tolower is undefined for negative values other than EOF.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Answers every prompt of a challenge round, then asks for the next round, until the server stops
// returning SSH_AUTH_INFO or kMaxInteractiveRounds rounds are answered; only SSH_AUTH_SUCCESS
// counts. For example, a round with "Username:" shown with echo and "Password:" hidden gets the
// login, then the password, while a round with "Password:" alone gets the password. A round with
// no prompts is answered with nothing and the next one is requested.
bool KeyboardInteractive(ssh_session session, const std::string& login, const std::string& password) {
    int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxInteractiveRounds; ++round) {
        int prompts = ssh_userauth_kbdint_getnprompts(session);
        for (int i = 0; i < prompts; ++i) {
            char echo = 0;
            const char* prompt = ssh_userauth_kbdint_getprompt(session, static_cast<unsigned>(i), &echo);
            std::string asked = Lower(prompt ? prompt : "");
            // A visible answer asking for a name wants the login; anything else is the password.
            bool wantsName = echo && (asked.find("user") != std::string::npos ||
                                      asked.find("login") != std::string::npos ||
                                      asked.find("name") != std::string::npos);
            ssh_userauth_kbdint_setanswer(session, static_cast<unsigned>(i),
                                          wantsName ? login.c_str() : password.c_str());
        }
        rc = ssh_userauth_kbdint(session, nullptr, nullptr);
    }
    return rc == SSH_AUTH_SUCCESS;
}

// Tries the none method first: some devices let anyone in, and libssh only knows the server's
// method list after such an attempt. Then it tries the password, then keyboard-interactive, each
// only when listed. SSH_AUTH_ERROR stops at once, while a denied or partial password result falls
// through to keyboard-interactive.
bool Authenticate(ssh_session session, const std::string& login, const std::string& password) {
    int rc = ssh_userauth_none(session, nullptr);
    if (rc == SSH_AUTH_SUCCESS)
        return true;
    if (rc == SSH_AUTH_ERROR)
        return false;
    int methods = ssh_userauth_list(session, nullptr);
    // A server that lists nothing gets both tries.
    if (methods == 0)
        methods = SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_INTERACTIVE;
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
        rc = ssh_userauth_password(session, nullptr, password.c_str());
        if (rc == SSH_AUTH_SUCCESS)
            return true;
        if (rc == SSH_AUTH_ERROR)
            return false;
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        return KeyboardInteractive(session, login, password);
    return false;
}

// Trust on first use: an unknown host's key is stored; a key that differs from the stored one is
// refused, because that is what a man in the middle looks like.
bool CheckHostKey(ClientLink& client, ssh_session session, const Endpoint& endpoint,
                  const BridgeSettings& settings) {
    // Held across both checking and storing, so two sessions to new hosts cannot write the
    // known-hosts file at the same time.
    std::lock_guard<std::mutex> lock(gKnownHostsLock);
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return true;
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        // A key that cannot be stored is still used this time; it is offered again next time.
        ssh_session_update_known_hosts(session);
        return true;
    case SSH_KNOWN_HOSTS_CHANGED:
    // OTHER means the file holds a key of another type for this host; it is refused like a changed
    // key.
    case SSH_KNOWN_HOSTS_OTHER:
        client.SendError("The ssh host key of " + endpoint.host +
                         " has changed since it was first trusted; the session was refused. If the "
                         "device was really replaced or re-keyed, delete its line from " +
                         settings.knownHostsPath + " and try again.");
        return false;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        client.SendError("Could not check the ssh host key of " + endpoint.host + " against " +
                         settings.knownHostsPath + ": " + ssh_get_error(session));
        return false;
    }
}

// Applies every option in one && chain, so the first failure stops the rest. The socket is handed
// over last, so on any false return libssh never took it and RunSsh closes it itself. The user's
// config file is not read and the global known-hosts file points at /dev/null, so only
// settings.knownHostsPath decides trust.
bool Configure(ssh_session session, int device, const Endpoint& endpoint, const std::string& login,
               const BridgeSettings& settings) {
    int off = 0;
    // port and timeout are kept in the exact types that these options read through their pointers.
    unsigned int port = endpoint.port;
    // libssh takes whole seconds, so milliseconds are rounded up: 2500 gives 3 and 1 gives 1,
    // never a shorter wait than asked.
    long timeout = (settings.connectTimeoutMs + 999) / 1000;
    socket_t fd = device;
    bool ok = ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &off) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_HOST, endpoint.host.c_str()) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_PORT, &port) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, settings.knownHostsPath.c_str()) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_KEY_EXCHANGE, kKeyExchange) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_HOSTKEYS, kHostKeys) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, kCiphers) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_CIPHERS_S_C, kCiphers) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_HMAC_C_S, kMacs) == SSH_OK &&
              ssh_options_set(session, SSH_OPTIONS_HMAC_S_C, kMacs) == SSH_OK;
    // With no login, the user name is left to libssh's own default.
    if (ok && !login.empty())
        ok = ssh_options_set(session, SSH_OPTIONS_USER, login.c_str()) == SSH_OK;
    // From here libssh owns the socket and closes it with the session.
    if (ok)
        ok = ssh_options_set(session, SSH_OPTIONS_FD, &fd) == SSH_OK;
    return ok;
}

// Copies channel output to the program and program input to the channel until either side ends.
// Both the normal stream (0) and stderr (1) are drained before each wait, because libssh may
// already hold decrypted data that poll on the socket would not report. The 200 ms timeout
// rechecks that buffer and the channel's end even when no new bytes arrive.
void Relay(ClientLink& client, ssh_session session, ssh_channel channel) {
    char buffer[4096];
    for (;;) {
        for (int stream = 0; stream < 2; ++stream) {
            for (;;) {
                int got = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, stream);
                if (got == SSH_ERROR)
                    return client.Finish();
                // Zero, or a negative value other than SSH_ERROR, means nothing more for now on
                // this stream.
                if (got <= 0)
                    break;
                if (!client.Write(buffer, static_cast<size_t>(got)))
                    return;
            }
        }
        // Checked only after draining, so the device's last output reaches the program before
        // Finish.
        if (ssh_channel_is_eof(channel) || !ssh_channel_is_open(channel))
            return client.Finish();

        pollfd fds[2] = {{client.Fd(), POLLIN, 0}, {ssh_get_fd(session), POLLIN, 0}};
        int ready = poll(fds, 2, 200);
        if (ready < 0 && errno != EINTR)
            return;
        // A hang-up or error on the program's socket is read too, so recv returns 0 or -1 and the
        // relay ends.
        if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t got = recv(client.Fd(), buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;  // the program ended the session
            if (ssh_channel_write(channel, buffer, static_cast<uint32_t>(got)) == SSH_ERROR)
                return client.Finish();
        }
    }
}

}  // namespace

void RunSsh(ClientLink& client, int device, const Endpoint& endpoint, const std::string& login,
            const std::string& password, const BridgeSettings& settings) {
    // Declared first, so every return below disconnects and frees the session and the channel.
    SshSession ssh;
    if (!ssh.session) {
        close(device);
        client.SendError("Out of memory starting the ssh session");
        return client.Finish();
    }
    // The device socket is closed here only while libssh has not taken it; from ssh_connect on it
    // belongs to the session, so the later failures leave it alone.
    if (!Configure(ssh.session, device, endpoint, login, settings)) {
        close(device);
        client.SendError(std::string("Could not set up the ssh session: ") + ssh_get_error(ssh.session));
        return client.Finish();
    }
    if (ssh_connect(ssh.session) != SSH_OK) {
        std::string why = ssh_get_error(ssh.session);
        // An empty or "Success" error text gives the operator no reason, so it is replaced by a
        // readable one.
        if (why.empty() || why == "Success")
            why = "the device closed the connection during the ssh handshake";
        client.SendError("ssh connection to " + endpoint.host + " failed: " + why);
        return client.Finish();
    }
    if (!CheckHostKey(client, ssh.session, endpoint, settings))
        return client.Finish();
    if (!Authenticate(ssh.session, login, password)) {
        client.SendError("Access denied: " + endpoint.host + " refused the login \"" + login +
                         "\" with the password given");
        return client.Finish();
    }
    // ssh_channel_new can return null; the && keeps the open, the pty request and the shell
    // request from running on it.
    ssh.channel = ssh_channel_new(ssh.session);
    bool opened = ssh.channel && ssh_channel_open_session(ssh.channel) == SSH_OK;
    // A device that refuses a terminal still gets asked for its shell.
    if (opened)
        ssh_channel_request_pty_size(ssh.channel, "vt100", kWidth, kHeight);
    if (!opened || ssh_channel_request_shell(ssh.channel) != SSH_OK) {
        client.SendError("Could not open a shell on " + endpoint.host + ": " + ssh_get_error(ssh.session));
        return client.Finish();
    }
    // Bytes returned by TakeAhead are written to the shell before relaying begins, so they reach
    // the device first; a failed write ends the session.
    std::string ahead = client.TakeAhead();
    if (!ahead.empty() && ssh_channel_write(ssh.channel, ahead.data(), static_cast<uint32_t>(ahead.size())) == SSH_ERROR)
        return client.Finish();
    Relay(client, ssh.session, ssh.channel);
}
