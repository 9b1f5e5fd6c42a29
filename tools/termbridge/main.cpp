// termbridge: carries telnet and ssh sessions for Ovex. It listens on 127.0.0.1 (port 22231, or
// $OVEX_TERMBRIDGE_PORT) and serves every connection on its own thread: the program sends the
// transport, the device address and for ssh the login and password, one line each, and from then on
// bytes pass both ways unchanged. A copy started while the port is served exits at once; the serving
// copy exits after a minute without sessions.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bridge.h"

namespace {

constexpr uint16_t kDefaultPort = 22231;
constexpr int kDefaultIdleSeconds = 60;

std::atomic<int> gSessions{0};
std::atomic<long long> gLastEnded{0};  // steady-clock milliseconds when the last session ended

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: termbridge [--foreground] [--port N] [--idle SECONDS]\n"
                 "Carries telnet and ssh sessions for Ovex on 127.0.0.1.\n"
                 "  --foreground    stay attached to the terminal (default: go to the background\n"
                 "                  once listening)\n"
                 "  --port N        listen on port N (default $OVEX_TERMBRIDGE_PORT, else %u)\n"
                 "  --idle SECONDS  exit after this long without a session (default\n"
                 "                  $OVEX_TERMBRIDGE_IDLE, else %d)\n"
                 "ssh host keys are kept in termbridge_known_hosts in $OVEX_HOME, else next to\n"
                 "this program.\n",
                 kDefaultPort, kDefaultIdleSeconds);
}

bool ParseNumber(const char* text, long low, long high, long& value) {
    if (!text || !*text)
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || *end || v < low || v > high)
        return false;
    value = v;
    return true;
}

std::string DataFolder() {
    const char* home = std::getenv("OVEX_HOME");
    if (home && *home)
        return home;
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0)
        return ".";
    path.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The program that starts us may hold sockets of other sessions; keeping copies of them open here
// would stop those sessions from ever seeing their end.
void CloseInheritedDescriptors() {
    if (close_range(3, ~0U, 0) == 0)
        return;
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536)
        max = 65536;
    for (int fd = 3; fd < max; ++fd)
        close(fd);
}

void Daemonize() {
    pid_t pid = fork();
    if (pid < 0)
        return;  // serve from here then
    if (pid > 0)
        _exit(0);
    setsid();
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (null > 2)
            close(null);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool foreground = false;
    long port = kDefaultPort;
    long idleSeconds = kDefaultIdleSeconds;
    if (const char* env = std::getenv("OVEX_TERMBRIDGE_PORT"); env && *env && !ParseNumber(env, 1, 65535, port)) {
        std::fprintf(stderr, "termbridge: OVEX_TERMBRIDGE_PORT: not a port number: %s\n", env);
        return 2;
    }
    if (const char* env = std::getenv("OVEX_TERMBRIDGE_IDLE");
        env && *env && !ParseNumber(env, 1, 86400, idleSeconds)) {
        std::fprintf(stderr, "termbridge: OVEX_TERMBRIDGE_IDLE: not a number of seconds: %s\n", env);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (arg == "--foreground") {
            foreground = true;
        } else if (arg == "--port" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 1, 65535, port)) {
                std::fprintf(stderr, "termbridge: --port: not a port number: %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--idle" && i + 1 < argc) {
            if (!ParseNumber(argv[++i], 1, 86400, idleSeconds)) {
                std::fprintf(stderr, "termbridge: --idle: not a number of seconds: %s\n", argv[i]);
                return 2;
            }
        } else {
            Usage(stderr);
            return 2;
        }
    }

    CloseInheritedDescriptors();
    std::signal(SIGPIPE, SIG_IGN);

    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::fprintf(stderr, "termbridge: socket: %s\n", std::strerror(errno));
        return 1;
    }
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) {
        int err = errno;
        close(listener);
        if (err == EADDRINUSE)
            return 0;  // another copy serves the port
        std::fprintf(stderr, "termbridge: 127.0.0.1 port %ld: %s\n", port, std::strerror(err));
        return 1;
    }
    if (listen(listener, 64) < 0) {
        std::fprintf(stderr, "termbridge: listen: %s\n", std::strerror(errno));
        close(listener);
        return 1;
    }
    // Only now go to the background: whoever started us may connect as soon as we return.
    if (!foreground)
        Daemonize();

    ssh_init();
    BridgeSettings settings;
    settings.knownHostsPath = DataFolder() + "/termbridge_known_hosts";
    gLastEnded = NowMs();
    const long long idleMs = idleSeconds * 1000;

    for (;;) {
        pollfd pfd{listener, POLLIN, 0};
        int ready = poll(&pfd, 1, 500);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                int flags = fcntl(fd, F_GETFL, 0);
                fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
                ++gSessions;
                try {
                    std::thread([fd, &settings] {
                        ServeSession(fd, settings);
                        gLastEnded = NowMs();
                        --gSessions;
                    }).detach();
                } catch (const std::system_error&) {
                    // No thread to be had right now: refuse this one, keep serving the others.
                    close(fd);
                    gLastEnded = NowMs();
                    --gSessions;
                }
            }
            continue;
        }
        if (gSessions == 0 && NowMs() - gLastEnded >= idleMs)
            break;
    }
    close(listener);
    ssh_finalize();
    return 0;
}
