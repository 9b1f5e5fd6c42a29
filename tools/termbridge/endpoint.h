#pragma once
// Where a session goes: the host line sent by the program, and the TCP connection to the device.

#include <cstdint>
#include <string>
#include <string_view>

struct Endpoint {
    std::string host;  // name or address, without brackets
    uint16_t port = 0;
};

// Reads "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address (two or more colons) has no
// port. Without a port the default is used. False with a message for the operator otherwise.
bool ParseHostLine(std::string_view line, uint16_t defaultPort, Endpoint& out, std::string& error);

// Connects to the first address of the host that answers within the time allowed. Returns a
// blocking descriptor, or -1 with a message for the operator ("Unknown host ...", "... refused").
int ConnectToDevice(const Endpoint& device, int timeoutMs, std::string& error);

// The text of an errno value, safe to use from several threads.
std::string ErrorText(int err);
