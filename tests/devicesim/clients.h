/*
 * Connects test code to a running simulator over the loopback interface and collects what it
 * prints. TelnetClient owns a socket and a libtelnet state: Send passes bytes to telnet_send,
 * whose TELNET_EV_SEND event writes them to the socket, while Pump reads the socket into
 * telnet_recv, whose TELNET_EV_DATA event appends decoded text to mReceived. SshClient keeps a
 * libssh session and one shell channel that Connect sets up, so Connect runs before the members
 * that use them. Both clients poll in 100 ms steps until a text shows up in the received buffer
 * with carriage returns removed, the deadline passes, or the peer ends the stream.
 */
#pragma once
// Small telnet (libtelnet) and ssh (libssh) clients for the end-to-end tests: connect, type, and read
// until a text appears.

#include <arpa/inet.h>
#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh/libssh.h>
#include <libtelnet.h>

namespace devicesim::test {

inline int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes carriage returns so that texts compare with plain line feeds.
inline std::string WithoutCR(const std::string& text) {
    std::string out;
    // Every '\r' is dropped, not only one before '\n', so "a\r\rb" becomes "ab".
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// Both directions go through libtelnet callbacks; mReceived keeps growing until Clear, so
// ReadUntil also finds text that arrived before the call.
class TelnetClient {
public:
    explicit TelnetClient(int port) : mFd(ConnectLoopback(port)) {
        // Each row is an option, what this side agrees to, and what it asks of the server: the
        // server may echo but this side will not, both suppress go-ahead, and NAWS is offered only
        // one way. The {-1, 0, 0} row ends the table for libtelnet.
        static const telnet_telopt_t options[] = {
            {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
            {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
            {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
            {-1, 0, 0},
        };
        // This object is the user pointer that Event casts back, so it must stay at this address
        // while mTelnet lives. The telnet state is created even when the connect failed; Connected
        // reports that case.
        mTelnet = telnet_init(options, Event, 0, this);
    }
    // Either member may be unset: mTelnet when telnet_init failed, mFd when the connect failed.
    ~TelnetClient() {
        if (mTelnet) telnet_free(mTelnet);
        if (mFd >= 0) ::close(mFd);
    }
    // Reflects only the connect in the constructor; it stays true after the server closes.
    bool Connected() const { return mFd >= 0; }
    // Set once the server sent WILL ECHO and never reset, not even by a later WONT.
    bool ServerWillEcho() const { return mWillEcho; }
    // Sends raw bytes (line ends included) through the telnet layer.
    void Send(const std::string& bytes) { telnet_send(mTelnet, bytes.data(), bytes.size()); }
    // Reads until `text` appears (true) or the time runs out or the server closes (false).
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (WithoutCR(mReceived).find(text) == std::string::npos) {
            if (mClosed || std::chrono::steady_clock::now() > deadline) return false;
            Pump(100);
        }
        return true;
    }
    // Reads until the server closes the connection.
    bool ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!mClosed && std::chrono::steady_clock::now() < deadline) Pump(100);
        return mClosed;
    }
    std::string Text() const { return WithoutCR(mReceived); }
    // A following ReadUntil then sees only newer output.
    void Clear() { mReceived.clear(); }

private:
    // libtelnet calls this from inside telnet_send and telnet_recv, so all socket writes and
    // buffer appends happen during Send and Pump, on the caller's thread.
    static void Event(telnet_t*, telnet_event_t* event, void* user) {
        auto* self = static_cast<TelnetClient*>(user);
        switch (event->type) {
            case TELNET_EV_DATA: self->mReceived.append(event->data.buffer, event->data.size); break;
            // Loops over partial sends until the encoded buffer is written; MSG_NOSIGNAL turns a
            // closed peer into an error return instead of SIGPIPE, and on error the rest of the
            // buffer is dropped without setting mClosed.
            case TELNET_EV_SEND: {
                size_t done = 0;
                while (done < event->data.size) {
                    ssize_t n = ::send(self->mFd, event->data.buffer + done, event->data.size - done, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    done += static_cast<size_t>(n);
                }
                break;
            }
            case TELNET_EV_WILL:
                if (event->neg.telopt == TELNET_TELOPT_ECHO) self->mWillEcho = true;
                break;
            default: break;
        }
    }
    // Waits up to ms milliseconds and does one read of at most 4096 bytes; a time-out or poll
    // error changes nothing, while recv answering 0 (orderly close) or an error sets mClosed for
    // good.
    void Pump(int ms) {
        pollfd p{mFd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return;
        char buffer[4096];
        ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            mClosed = true;
            return;
        }
        telnet_recv(mTelnet, buffer, static_cast<size_t>(n));
    }

    int mFd = -1;
    telnet_t* mTelnet = nullptr;
    std::string mReceived;
    bool mClosed = false;
    bool mWillEcho = false;
};

// Logs in with a password and opens one interactive shell channel with a pty.
class SshClient {
public:
    // The channel is closed and freed before the session that owns it; either pointer may be null
    // after a failed or skipped Connect.
    ~SshClient() {
        if (mChannel) {
            ssh_channel_close(mChannel);
            ssh_channel_free(mChannel);
        }
        if (mSession) {
            ssh_disconnect(mSession);
            ssh_free(mSession);
        }
    }
    // Logs in and opens a shell; `legacy` offers only the algorithms of old devices (`kex` and
    // `cipher` narrow them further when given).
    bool Connect(int port, const std::string& user, const std::string& password, bool legacy, std::string& error,
                 const char* kex = "diffie-hellman-group14-sha1,diffie-hellman-group1-sha1",
                 const char* cipher = "aes128-cbc,3des-cbc") {
        // On a failed step mSession, and perhaps mChannel, stay set for the destructor to release,
        // and error gets the step name plus libssh's message, such as "auth: ...".
        mSession = ssh_new();
        bool no = false;
        // Turning config processing off keeps the user's ssh config files from changing host, port
        // or algorithms.
        ssh_options_set(mSession, SSH_OPTIONS_PROCESS_CONFIG, &no);
        ssh_options_set(mSession, SSH_OPTIONS_HOST, "127.0.0.1");
        unsigned int p = static_cast<unsigned int>(port);
        ssh_options_set(mSession, SSH_OPTIONS_PORT, &p);
        ssh_options_set(mSession, SSH_OPTIONS_USER, user.c_str());
        // Pointing known hosts at /dev/null means no user known-hosts file is read or written.
        ssh_options_set(mSession, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
        // SSH_OPTIONS_TIMEOUT takes seconds, so blocking libssh calls wait up to 20 s.
        long timeout = 20;
        ssh_options_set(mSession, SSH_OPTIONS_TIMEOUT, &timeout);
        // Only legacy narrows the algorithms: key exchange and ciphers from the arguments,
        // hmac-sha1 both ways and ssh-rsa host keys; otherwise libssh defaults apply. With kex
        // "diffie-hellman-group1-sha1" only that exchange is offered.
        if (legacy) {
            ssh_options_set(mSession, SSH_OPTIONS_KEY_EXCHANGE, kex);
            ssh_options_set(mSession, SSH_OPTIONS_CIPHERS_C_S, cipher);
            ssh_options_set(mSession, SSH_OPTIONS_CIPHERS_S_C, cipher);
            ssh_options_set(mSession, SSH_OPTIONS_HMAC_C_S, "hmac-sha1");
            ssh_options_set(mSession, SSH_OPTIONS_HMAC_S_C, "hmac-sha1");
            ssh_options_set(mSession, SSH_OPTIONS_HOSTKEYS, "ssh-rsa");
        }
        if (ssh_connect(mSession) != SSH_OK) {
            error = std::string("connect: ") + ssh_get_error(mSession);
            return false;
        }
        if (ssh_userauth_password(mSession, nullptr, password.c_str()) != SSH_AUTH_SUCCESS) {
            error = std::string("auth: ") + ssh_get_error(mSession);
            return false;
        }
        mChannel = ssh_channel_new(mSession);
        // Session, pty and shell must be requested in this order; the || chain stops at the first
        // failure.
        if (!mChannel || ssh_channel_open_session(mChannel) != SSH_OK ||
            ssh_channel_request_pty(mChannel) != SSH_OK || ssh_channel_request_shell(mChannel) != SSH_OK) {
            error = std::string("channel: ") + ssh_get_error(mSession);
            return false;
        }
        return true;
    }
    // Both getters read the algorithms negotiated by a successful Connect.
    std::string CipherIn() const { return ssh_get_cipher_in(mSession); }
    std::string Kex() const { return ssh_get_kex_algo(mSession); }
    void Send(const std::string& bytes) { ssh_channel_write(mChannel, bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // Same loop as the telnet client, but the stream counts as over when Eof() turns true.
    bool ReadUntil(const std::string& text, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (WithoutCR(mReceived).find(text) == std::string::npos) {
            if (Eof() || std::chrono::steady_clock::now() > deadline) return false;
            Pump();
        }
        return true;
    }
    bool ReadUntilClosed(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!Eof() && std::chrono::steady_clock::now() < deadline) Pump();
        return Eof();
    }
    std::string Text() const { return WithoutCR(mReceived); }

private:
    // Over when the server sent EOF or the channel is no longer open.
    bool Eof() const { return ssh_channel_is_eof(mChannel) || !ssh_channel_is_open(mChannel); }
    void Pump() {
        char buffer[4096];
        // A zero answer means a time-out or the end of the stream; Eof() tells them apart.
        int n = ssh_channel_read_timeout(mChannel, buffer, sizeof buffer, 0, 100);
        // Negative error counts are ignored; the caller's deadline still bounds the loop.
        if (n > 0) mReceived.append(buffer, static_cast<size_t>(n));
    }

    ssh_session mSession = nullptr;
    ssh_channel mChannel = nullptr;
    std::string mReceived;
};

}  // namespace devicesim::test
