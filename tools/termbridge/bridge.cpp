/*
 * Serves one loopback connection from the program. It reads header lines naming the transport and
 * the device address, plus a login and password for ssh, then connects to the device and hands
 * over to the telnet or ssh relay. ClientLink buffers what it receives, so ReadLine returns single
 * lines and TakeAhead passes on any bytes that came in behind them. Once the header is read, a
 * failure is reported as an "Error: " line followed by Finish, which half-closes the connection
 * and drains it before closing.
 */
#include "bridge.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A partial line that grows past this many bytes without a line feed ends the header read.
constexpr size_t kMaxHeaderLine = 1024;
// One deadline covers all the header lines together, not each line.
constexpr auto kHeaderAllowance = std::chrono::seconds(30);
constexpr auto kFinishAllowance = std::chrono::seconds(2);

// The value is clamped to zero so that poll never receives a negative timeout, which would mean
// waiting without end.
int MillisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

ClientLink::~ClientLink() {
    if (mFd >= 0)
        close(mFd);
}

bool ClientLink::ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        size_t lf = mAhead.find('\n');
        if (lf != std::string::npos) {
            line.assign(mAhead, 0, lf);
            mAhead.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return true;
        }
        if (mAhead.size() > kMaxHeaderLine)
            return false;
        int left = MillisecondsLeft(deadline);
        if (left == 0)
            return false;
        pollfd pfd{mFd, POLLIN, 0};
        // poll waits at most until the deadline; a timeout, a poll error, or a close with no data
        // returns false.
        int ready = poll(&pfd, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[512];
        ssize_t got = recv(mFd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        // Bytes after the line feed stay in mAhead for the next ReadLine or for TakeAhead.
        mAhead.append(buffer, static_cast<size_t>(got));
    }
}

std::string ClientLink::TakeAhead() {
    std::string ahead;
    ahead.swap(mAhead);
    return ahead;
}

// Loops over partial sends; MSG_NOSIGNAL turns a closed peer into an error return instead of a
// SIGPIPE.
bool ClientLink::Write(const char* data, size_t length) {
    while (length > 0) {
        ssize_t sent = send(mFd, data, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

void ClientLink::SendError(std::string_view message) {
    std::string line = "Error: ";
    line += message;
    line += "\r\n";
    Write(line);
}

void ClientLink::Finish() {
    if (mFd < 0)
        return;
    // After the half-close, whatever the program still sends is read and discarded for up to two
    // seconds, stopping at its close, an error or the time limit.
    shutdown(mFd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + kFinishAllowance;
    for (;;) {
        int left = MillisecondsLeft(deadline);
        if (left == 0)
            break;
        pollfd pfd{mFd, POLLIN, 0};
        int ready = poll(&pfd, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        ssize_t got = recv(mFd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
    }
    close(mFd);
    // Setting -1 keeps the destructor from closing the descriptor again.
    mFd = -1;
}

void ServeSession(int fd, const BridgeSettings& settings) {
    // The ClientLink owns fd from here on and closes it on every return path.
    ClientLink client(fd);
    const auto deadline = std::chrono::steady_clock::now() + kHeaderAllowance;
    std::string transport;
    std::string hostLine;
    // If the header is incomplete or late, the connection is closed without an error line.
    if (!client.ReadLine(transport, deadline) || !client.ReadLine(hostLine, deadline))
        return;
    const bool telnet = transport == "telnet";
    if (!telnet && transport != "ssh") {
        client.SendError("Unknown transport \"" + transport + "\" (expected telnet or ssh)");
        client.Finish();
        return;
    }
    std::string login;
    std::string password;
    if (!telnet && (!client.ReadLine(login, deadline) || !client.ReadLine(password, deadline)))
        return;

    Endpoint endpoint;
    std::string error;
    // The port defaults to 23 for telnet and 22 for ssh when the host line gives none.
    if (!ParseHostLine(hostLine, telnet ? 23 : 22, endpoint, error)) {
        client.SendError(error);
        client.Finish();
        return;
    }
    int device = ConnectToDevice(endpoint, settings.connectTimeoutMs, error);
    if (device < 0) {
        client.SendError(error);
        client.Finish();
        return;
    }
    if (telnet)
        RunTelnet(client, device);
    else
        RunSsh(client, device, endpoint, login, password, settings);
}
