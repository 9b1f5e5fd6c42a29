/*
 * Turns the host line sent by the program into a host and a port, and opens a TCP connection to
 * that device. ParseHostLine accepts "host", "host:port", "[v6]" and "[v6]:port", and fills in the
 * default port when none is given. ConnectToDevice resolves the host and tries each resolved
 * address in turn, using a non-blocking connect bounded by one shared deadline. It returns the
 * first connected socket, set back to blocking with TCP_NODELAY and keepalive on, or -1 with a
 * readable reason.
 */
#include "endpoint.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// All-blank text gives an empty view; the result points into the argument.
std::string_view Trim(std::string_view text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// The five-digit limit keeps the value small before the range check; 0 and anything above 65535
// are refused.
bool ParsePort(std::string_view text, uint16_t& port) {
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < 1 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

// The system's message for an errno value.
std::string ErrorText(int err) { return std::system_category().message(err); }

bool ParseHostLine(std::string_view line, uint16_t defaultPort, Endpoint& out, std::string& error) {
    std::string_view text = Trim(line);
    // out is reset first, so a failed parse leaves an empty host with the default port.
    out = Endpoint{};
    out.port = defaultPort;
    std::string_view host = text;
    std::string_view port;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos) {
            error = "Bad device address " + std::string(text) + ": missing ]";
            return false;
        }
        // The brackets are stripped, so "[::1]:22" gives host ::1 and port 22.
        host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            // Anything after ] other than ":port" is refused.
            if (rest.front() != ':') {
                error = "Bad device address " + std::string(text);
                return false;
            }
            port = rest.substr(1);
            hasPort = true;
        }
    } else {
        size_t colon = text.find(':');
        // A colon separates a port only when it is the only colon: "r1:2323" splits, while a bare
        // IPv6 address such as "fe80::1" stays whole and takes the default port.
        if (colon != std::string_view::npos && text.find(':', colon + 1) == std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
        }
    }
    // An empty host, as in ":23" or "[]", is refused.
    if (host.empty()) {
        error = text.empty() ? "No device address given" : "Bad device address " + std::string(text);
        return false;
    }
    if (hasPort && !ParsePort(port, out.port)) {
        error = "Bad port number in device address " + std::string(text);
        return false;
    }
    out.host = std::string(host);
    return true;
}

int ConnectToDevice(const Endpoint& device, int timeoutMs, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV treats the port string as a number, so no service lookup is made.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(device.port);
    int rc = getaddrinfo(device.host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0 || !found) {
        error = "Unknown host " + device.host;
        // EAI_AGAIN marks a temporary lookup failure, so a retry may succeed.
        if (rc == EAI_AGAIN)
            error += " (name lookup failed for now, try again)";
        if (found)
            freeaddrinfo(found);
        return -1;
    }

    using Clock = std::chrono::steady_clock;
    // One deadline is shared by all addresses, so a slow first address leaves less time for the
    // next ones.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int lastError = 0;
    int result = -1;
    for (addrinfo* ai = found; ai && result < 0; ai = ai->ai_next) {
        // The socket is non-blocking so that connect returns EINPROGRESS and poll can bound the
        // wait.
        int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int err = 0;
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) < 0) {
            err = errno;
            if (err == EINPROGRESS) {
                // Preset to ETIMEDOUT, so running out of time, or a poll that fails or times out,
                // is reported as "no answer".
                err = ETIMEDOUT;
                for (;;) {
                    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                    if (left.count() <= 0)
                        break;
                    pollfd pfd{fd, POLLOUT, 0};
                    int ready = poll(&pfd, 1, static_cast<int>(left.count()));
                    if (ready < 0 && errno == EINTR)
                        continue;
                    // A writable socket means the connect has finished; SO_ERROR is 0 on success,
                    // or else the reason it failed.
                    if (ready > 0) {
                        socklen_t len = sizeof err;
                        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
                            err = errno;
                    }
                    break;
                }
            }
        }
        if (err != 0) {
            lastError = err;
            close(fd);
            continue;
        }
        // The returned socket is blocking again; TCP_NODELAY sends each small write at once
        // instead of holding it back to combine it with later data.
        int flags = fcntl(fd, F_GETFL, 0);
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        result = fd;
    }
    freeaddrinfo(found);
    // Only the error of the last address tried is reported.
    if (result < 0) {
        error = "Could not connect to " + device.host + " port " + service + ": ";
        error += lastError == ETIMEDOUT ? std::string("no answer") : ErrorText(lastError);
    }
    return result;
}
