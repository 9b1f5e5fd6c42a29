#pragma once
// One session of the helper: the program's loopback connection, its header lines, and the relay to
// the device over telnet or ssh.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "endpoint.h"

struct BridgeSettings {
    std::string knownHostsPath;  // trust-on-first-use ssh host keys
    int connectTimeoutMs = 8000; // below the program's ten idle seconds, so it sees the error line
};

// The program's side of a session. Owns the descriptor.
class ClientLink {
public:
    explicit ClientLink(int fd) : mFd(fd) {}
    ~ClientLink();
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    int Fd() const { return mFd; }
    // One header line without its line feed (a carriage return before it is dropped too). False when
    // the program closed, the line is absurdly long, or nothing came in time.
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point deadline);
    // Bytes that arrived behind the header lines: the first keystrokes for the device.
    std::string TakeAhead();
    bool Write(const char* data, size_t length);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }
    // Writes "Error: <message>" as a line of device output.
    void SendError(std::string_view message);
    // Ends the session gracefully: no more output, then wait briefly for the program to close its
    // side, so that nothing still in flight turns into a reset that could swallow the last output.
    void Finish();

private:
    int mFd;
    std::string mAhead;
};

// Serves one accepted connection from start to end.
void ServeSession(int fd, const BridgeSettings& settings);

// Relays between the program and a device reached by telnet; returns when either side closes.
void RunTelnet(ClientLink& client, int device);
// Opens an ssh shell over the connected socket (libssh takes it over) and relays; errors reaching
// or logging into the device are written to the program as "Error: " lines.
void RunSsh(ClientLink& client, int device, const Endpoint& endpoint, const std::string& login,
            const std::string& password, const BridgeSettings& settings);
