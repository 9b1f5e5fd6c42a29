/*
 * Runs loopback telnet and ssh servers that connect clients to sessions of a simulated device.
 * Start opens the listeners and, for ssh, the host key and the shared ssh_bind. Run polls the stop
 * descriptor and the listeners, and Accept gives each new socket its own Connection and thread.
 * Each thread runs ServeTelnet or ServeSsh, which pass client input to Session::Feed and write
 * back what it returns. Reap joins finished threads, and when stopping it shuts every open socket
 * down under the connection lock. Release clears the descriptor before the owning thread closes
 * it, so a shutdown never hits a closed or reused number.
 */
#include "servers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <libtelnet.h>

#include "session.h"

namespace devicesim {

namespace {

// Poll interval in milliseconds for the connection loops and for the SendAll backoff. It bounds
// how long a thread takes to notice mStopping.
constexpr int kPollMs = 100;
// A client that has not opened a shell within this time is dropped.
constexpr int kLoginSeconds = 60;

int Listen(int port, int& chosen, std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // SO_REUSEADDR lets a restart bind the same port while old connections are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    chosen = ntohs(address.sin_port);
    return fd;
}

// Loops until every byte is sent. EINTR retries at once, and EAGAIN waits up to kPollMs for
// writability before retrying. MSG_NOSIGNAL turns a closed peer into an error return instead of
// SIGPIPE. A zero or failed send returns false.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
            continue;
        }
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- telnet ----

// The network virtual terminal allows a carriage return only before a line feed or a NUL.
std::string NvtText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // A bare CR gets a NUL after it: "a\rb" becomes "a\r\0b", and a trailing "\r" becomes
        // "\r\0", while "\r\n" passes unchanged.
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) out += '\0';
    }
    return out;
}

// Each row gives libtelnet an option, what this side will enable and what it lets the client
// enable. The server echoes and suppresses go-ahead, refuses client echo, and accepts window size
// and terminal type from the client. The -1 row ends the table.
const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// Per-connection state handed to libtelnet as its user pointer. input collects decoded client
// bytes during telnet_recv, and failed ends the serve loop.
struct TelnetLink {
    int fd = -1;
    std::string input;
    bool failed = false;
};

// Called synchronously from telnet_recv, telnet_send and telnet_negotiate. DATA carries client
// text with telnet commands removed, and SEND carries encoded bytes for the socket.
void TelnetEvent(telnet_t*, telnet_event_t* event, void* user) {
    auto* link = static_cast<TelnetLink*>(user);
    switch (event->type) {
        case TELNET_EV_DATA: link->input.append(event->data.buffer, event->data.size); break;
        case TELNET_EV_SEND:
            if (!SendAll(link->fd, event->data.buffer, event->data.size)) link->failed = true;
            break;
        case TELNET_EV_ERROR: link->failed = true; break;
        default: break;
    }
}

// ---- ssh ----

struct SshLink {
    Device* device = nullptr;
    ssh_channel channel = nullptr;
    std::string user;
    std::string input;
    std::string command;  // an exec request instead of a shell
    // Set by a shell or exec request; it ends the login wait in ServeSsh.
    bool shell = false;
    // Set on channel EOF or close from the client.
    bool ended = false;
    int failedLogins = 0;
    // Kept in the link because libssh holds a pointer to this struct, so it must outlive the
    // channel.
    ssh_channel_callbacks_struct channelCallbacks{};
};

// Takes the device mutex because CheckLogin uses device state shared by all connection threads. A
// null user or password is checked as empty, and a success records the user name for NewSession.
int SshPassword(ssh_session, const char* user, const char* password, void* data) {
    auto* link = static_cast<SshLink*>(data);
    std::lock_guard lock(link->device->Mutex());
    if (link->device->CheckLogin(user ? user : "", password ? password : "")) {
        link->user = user ? user : "";
        return SSH_AUTH_SUCCESS;
    }
    ++link->failedLogins;
    return SSH_AUTH_DENIED;
}

// Pty and window-change requests are accepted with their sizes ignored. Returning 0 reports
// success so clients go on to request a shell.
int SshPty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) {
    return 0;
}

int SshWindowChange(ssh_session, ssh_channel, int, int, int, int, void*) {
    return 0;
}

int SshShell(ssh_session, ssh_channel, void* data) {
    static_cast<SshLink*>(data)->shell = true;
    return 0;
}

// An exec request also counts as starting the shell. ServeSsh feeds the command as one line and
// ends after its output.
int SshExec(ssh_session, ssh_channel, const char* command, void* data) {
    auto* link = static_cast<SshLink*>(data);
    link->command = command ? command : "";
    link->shell = true;
    return 0;
}

// Returning length tells libssh that every byte was consumed. The stderr flag is ignored.
int SshData(ssh_session, ssh_channel, void* data, uint32_t length, int, void* user) {
    static_cast<SshLink*>(user)->input.append(static_cast<const char*>(data), length);
    return static_cast<int>(length);
}

void SshEnd(ssh_session, ssh_channel, void* data) {
    static_cast<SshLink*>(data)->ended = true;
}

// Allows one session channel per connection; a second open request gets null, which libssh
// refuses. The channel callbacks are installed before returning, so pty, shell and data on this
// channel reach the link.
ssh_channel SshOpenSession(ssh_session session, void* data) {
    auto* link = static_cast<SshLink*>(data);
    if (link->channel) return nullptr;
    link->channel = ssh_channel_new(session);
    if (!link->channel) return nullptr;
    auto& cb = link->channelCallbacks;
    cb = {};
    cb.userdata = link;
    cb.channel_pty_request_function = SshPty;
    cb.channel_pty_window_change_function = SshWindowChange;
    cb.channel_shell_request_function = SshShell;
    cb.channel_exec_request_function = SshExec;
    cb.channel_data_function = SshData;
    cb.channel_eof_function = SshEnd;
    cb.channel_close_function = SshEnd;
    ssh_callbacks_init(&cb);
    ssh_set_channel_callbacks(link->channel, &cb);
    return link->channel;
}

// Loops over partial writes; a zero or negative result is treated as failure.
bool SshWrite(ssh_channel channel, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        int n = ssh_channel_write(channel, text.data() + done, static_cast<uint32_t>(text.size() - done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A readable file at path is used as it is, without checking its contents.
bool EnsureHostKey(const std::string& path, std::string& error) {
    if (::access(path.c_str(), R_OK) == 0) return true;
    ssh_key key = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_RSA, 2048, &key) != SSH_OK) {
        error = "cannot generate an RSA host key";
        return false;
    }
    // Written under a temporary name so that a second copy never reads half a key.
    std::string temporary = path + ".tmp" + std::to_string(::getpid());
    // No passphrase, so the key is written unencrypted. The chmod to 0600 happens before the
    // rename, so the final path never holds the key with looser permissions. Any failure removes
    // the temporary file.
    int rc = ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, temporary.c_str());
    ssh_key_free(key);
    if (rc != SSH_OK || ::chmod(temporary.c_str(), 0600) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        error = path + ": cannot write the host key";
        return false;
    }
    return true;
}

Servers::Servers(Device& device, ServerOptions options) : mDevice(device), mOptions(std::move(options)) {}

// Reap(true) joins every connection thread before the listeners close and the ssh_bind is freed,
// so no thread still uses them.
Servers::~Servers() {
    mStopping = true;
    Reap(true);
    if (mTelnetListener >= 0) ::close(mTelnetListener);
    if (mSshListener >= 0) ::close(mSshListener);
    if (mBind) ssh_bind_free(static_cast<ssh_bind>(mBind));
}

// A negative port skips that server. On failure, whatever was already opened stays in the members
// for the destructor to release.
bool Servers::Start(std::string& error) {
    if (mOptions.telnetPort >= 0) {
        mTelnetListener = Listen(mOptions.telnetPort, mTelnetPort, error);
        if (mTelnetListener < 0) return false;
    }
    if (mOptions.sshPort >= 0) {
        if (!EnsureHostKey(mOptions.hostKeyPath, error)) return false;
        ssh_bind bind = ssh_bind_new();
        if (!bind) {
            error = "ssh_bind_new failed";
            return false;
        }
        mBind = bind;
        bool no = false;
        // Stops libssh from reading system configuration files, which could change the algorithms
        // offered.
        ssh_bind_options_set(bind, SSH_BIND_OPTIONS_PROCESS_CONFIG, &no);
        if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, mOptions.hostKeyPath.c_str()) != SSH_OK) {
            error = mOptions.hostKeyPath + ": " + ssh_get_error(bind);
            return false;
        }
        // If the libssh build rejects any of these algorithm lists, Start fails with libssh's
        // message.
        if (mOptions.legacySsh) {
            const char* ciphers = "aes128-cbc,3des-cbc";
            const char* macs = "hmac-sha1";
            if (ssh_bind_options_set(bind, SSH_BIND_OPTIONS_KEY_EXCHANGE,
                                     "diffie-hellman-group1-sha1,diffie-hellman-group14-sha1") != SSH_OK ||
                ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_C_S, ciphers) != SSH_OK ||
                ssh_bind_options_set(bind, SSH_BIND_OPTIONS_CIPHERS_S_C, ciphers) != SSH_OK ||
                ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HMAC_C_S, macs) != SSH_OK ||
                ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HMAC_S_C, macs) != SSH_OK ||
                ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, "ssh-rsa") != SSH_OK) {
                error = std::string("legacy ssh algorithms: ") + ssh_get_error(bind);
                return false;
            }
        }
        mSshListener = Listen(mOptions.sshPort, mSshPort, error);
        if (mSshListener < 0) return false;
    }
    return true;
}

// The one-second timeout makes Reap run at least that often when nothing happens. poll ignores a
// listener of -1. Any event on the stop descriptor, including hangup, ends the loop, as does a
// poll error other than EINTR.
void Servers::Run(int stopFd) {
    for (;;) {
        pollfd fds[3] = {{stopFd, POLLIN, 0}, {mTelnetListener, POLLIN, 0}, {mSshListener, POLLIN, 0}};
        int n = ::poll(fds, 3, 1000);
        if (n < 0 && errno != EINTR) break;
        if (fds[0].revents) break;
        if (n > 0 && (fds[1].revents & POLLIN)) Accept(mTelnetListener, Transport::Telnet);
        if (n > 0 && (fds[2].revents & POLLIN)) Accept(mSshListener, Transport::Ssh);
        Reap(false);
    }
    mStopping = true;
    Reap(true);
}

// A failed accept is dropped silently. std::list keeps the reference captured by the thread valid
// while other entries are added or erased. fd is set before the thread starts, and finished is set
// last, so Reap joins only completed work.
void Servers::Accept(int listener, Transport transport) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    mConnections.emplace_back();
    Connection& connection = mConnections.back();
    connection.fd = fd;
    connection.thread = std::thread([this, &connection, transport] {
        if (transport == Transport::Telnet)
            ServeTelnet(connection);
        else
            ServeSsh(connection);
        connection.finished = true;
    });
}

// Holding the lock makes any shutdown already running in Reap(true) finish first. Afterwards Reap
// sees -1 and skips the socket, so it never shuts down a number that may have been reused.
void Servers::Release(Connection& connection) {
    std::lock_guard lock(connection.lock);
    connection.fd = -1;
}

// With all set, every open socket is shut down and every thread joined. Otherwise only threads
// marked finished are joined, so join returns at once.
void Servers::Reap(bool all) {
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        // Shutting the socket down wakes a thread that is blocked in the ssh key exchange.
        if (all) {
            std::lock_guard lock(it->lock);
            if (it->fd >= 0) ::shutdown(it->fd, SHUT_RDWR);
        }
        if (all || it->finished) {
            if (it->thread.joinable()) it->thread.join();
            it = mConnections.erase(it);
        } else {
            ++it;
        }
    }
}

void Servers::ServeTelnet(Connection& connection) {
    TelnetLink link;
    link.fd = connection.fd;
    // libtelnet keeps &link, which lives on this stack frame until after telnet_free.
    telnet_t* telnet = telnet_init(kTelnetOptions, TelnetEvent, 0, &link);
    if (!telnet) {
        Release(connection);
        ::close(link.fd);
        return;
    }
    std::unique_ptr<Session> session = mDevice.NewSession(Transport::Telnet);
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet, TELNET_DO, TELNET_TELOPT_NAWS);
    std::string out = NvtText(session->Start());
    telnet_send(telnet, out.data(), out.size());
    char buffer[4096];
    while (!mStopping && !link.failed && !session->Closed()) {
        pollfd p{link.fd, POLLIN, 0};
        int n = ::poll(&p, 1, kPollMs);
        if (n < 0 && errno != EINTR) break;
        // A timeout just rechecks the stop, failure and closed flags.
        if (n <= 0) continue;
        ssize_t got = ::recv(link.fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        telnet_recv(telnet, buffer, static_cast<size_t>(got));
        // One recv may hold only negotiation bytes, so input can still be empty here.
        if (!link.input.empty()) {
            out = NvtText(session->Feed(link.input));
            link.input.clear();
            telnet_send(telnet, out.data(), out.size());
        }
    }
    telnet_free(telnet);
    // Release comes before close so that Reap can no longer shut down this descriptor.
    Release(connection);
    ::shutdown(link.fd, SHUT_RDWR);
    ::close(link.fd);
}

void Servers::ServeSsh(Connection& connection) {
    int fd = connection.fd;
    ssh_session ssh = ssh_new();
    if (!ssh) {
        Release(connection);
        ::close(fd);
        return;
    }
    SshLink link;
    link.device = &mDevice;
    {
        // All connection threads share one ssh_bind, so accepting into it is serialized.
        std::lock_guard lock(mBindMutex);
        if (ssh_bind_accept_fd(static_cast<ssh_bind>(mBind), ssh, fd) != SSH_OK) {
            // The session may already own the socket; then freeing it closes the socket.
            bool owned = ssh_get_fd(ssh) == fd;
            Release(connection);
            ssh_free(ssh);
            if (!owned) ::close(fd);
            return;
        }
    }
    ssh_server_callbacks_struct callbacks{};
    callbacks.userdata = &link;
    callbacks.auth_password_function = SshPassword;
    callbacks.channel_open_request_session_function = SshOpenSession;
    ssh_callbacks_init(&callbacks);
    ssh_set_server_callbacks(ssh, &callbacks);
    ssh_set_auth_methods(ssh, SSH_AUTH_METHOD_PASSWORD);
    ssh_event event = nullptr;
    // The key exchange blocks; Reap(true) shutting down the socket makes it fail.
    if (ssh_handle_key_exchange(ssh) == SSH_OK && (event = ssh_event_new()) != nullptr &&
        ssh_event_add_session(event, ssh) == SSH_OK) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kLoginSeconds);
        // The login phase ends on a shell or exec request, three denied passwords, kLoginSeconds,
        // stop, or an event error.
        while (!mStopping && !link.shell && link.failedLogins < 3 && std::chrono::steady_clock::now() < deadline) {
            if (ssh_event_dopoll(event, kPollMs) == SSH_ERROR) break;
        }
        if (link.shell && link.channel && !mStopping) {
            std::unique_ptr<Session> session = mDevice.NewSession(Transport::Ssh, link.user);
            bool ok = SshWrite(link.channel, session->Start());
            if (!link.command.empty()) link.input = link.command + "\n";
            while (ok && !mStopping) {
                if (!link.input.empty()) {
                    std::string input;
                    // swap empties link.input before Feed, so data arriving during the next dopoll
                    // starts a fresh buffer.
                    input.swap(link.input);
                    ok = SshWrite(link.channel, session->Feed(input));
                }
                // A single command (ssh host command) ends after its output.
                if (session->Closed() || link.ended || !link.command.empty()) break;
                if (ssh_event_dopoll(event, kPollMs) == SSH_ERROR) break;
            }
            // Exit status 0 is sent, followed by EOF and close, for clients that wait for them.
            if (link.channel && ssh_channel_is_open(link.channel)) {
                ssh_channel_request_send_exit_status(link.channel, 0);
                ssh_channel_send_eof(link.channel);
                ssh_channel_close(link.channel);
            }
        }
    }
    if (event) {
        ssh_event_remove_session(event, ssh);
        ssh_event_free(event);
    }
    if (link.channel) ssh_channel_free(link.channel);
    // Release must precede ssh_free, because ssh_free closes the socket that the session owns.
    Release(connection);
    ssh_disconnect(ssh);
    ssh_free(ssh);
}

}  // namespace devicesim
