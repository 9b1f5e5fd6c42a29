#pragma once
// The telnet and ssh servers of a simulated device, on 127.0.0.1 only. Each connection gets a thread
// and a session of the device; the servers stop, closing every connection, when the stop descriptor
// becomes readable.

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "device.h"

namespace devicesim {

struct ServerOptions {
    int telnetPort = -1;  // -1: no telnet server; 0: any free port
    int sshPort = -1;
    bool legacySsh = false;     // offer only the algorithms of devices of that era
    std::string hostKeyPath;    // made with a fresh RSA key when missing
};

class Servers {
public:
    Servers(Device& device, ServerOptions options);
    ~Servers();
    Servers(const Servers&) = delete;
    Servers& operator=(const Servers&) = delete;

    bool Start(std::string& error);
    int TelnetPort() const { return mTelnetPort; }
    int SshPort() const { return mSshPort; }
    // Accepts connections until `stopFd` is readable, then closes them all.
    void Run(int stopFd);

private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> finished{false};
        std::mutex lock;  // guards fd: the stopping thread shuts it down, the owner closes it
        int fd = -1;
    };

    void Accept(int listener, Transport transport);
    void ServeTelnet(Connection& connection);
    void ServeSsh(Connection& connection);
    void Reap(bool all);
    // The connection's socket is about to be closed: stop may no longer shut it down.
    static void Release(Connection& connection);

    Device& mDevice;
    ServerOptions mOptions;
    int mTelnetListener = -1;
    int mSshListener = -1;
    int mTelnetPort = -1;
    int mSshPort = -1;
    void* mBind = nullptr;  // ssh_bind
    std::mutex mBindMutex;
    std::atomic<bool> mStopping{false};
    std::list<Connection> mConnections;
};

// Makes an RSA host key at `path` unless one is there; false with the reason when it cannot.
bool EnsureHostKey(const std::string& path, std::string& error);

}  // namespace devicesim
