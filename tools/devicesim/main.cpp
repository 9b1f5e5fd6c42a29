// devicesim: a simulated router or firewall on loopback telnet and ssh ports, for tests and demos.
//   devicesim --kind ios|pix|junos|screenos [--telnet-port N] [--ssh-port M] --state FILE
//             [--user U --password P --enable E] [--hostname H] [--legacy-ssh]
//             [--refuse COMMAND]... [--hang COMMAND]...
// Prints "telnet PORT" and "ssh PORT" (one line each) once it listens; stops on SIGTERM or SIGINT.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <libssh/libssh.h>

#include "device.h"
#include "servers.h"
#include "text.h"

namespace {

int gStopPipe[2] = {-1, -1};

// Only the async-signal-safe write() runs in the handler: it puts one byte into the write end of
// the stop pipe, whose read end main passes to running.Run.
void OnSignal(int) {
    char c = 1;
    ssize_t ignored = ::write(gStopPipe[1], &c, 1);
    (void)ignored;
}

// Prints the optional message and the usage text to stderr and returns exit status 2, so callers
// can write "return Usage(...)". The --help path ignores that value and exits with 0.
int Usage(const char* message) {
    if (message) std::fprintf(stderr, "devicesim: %s\n", message);
    std::fprintf(stderr,
                 "usage: devicesim --kind ios|pix|junos|screenos [--telnet-port N] [--ssh-port M] --state FILE\n"
                 "                 [--user U --password P --enable E] [--hostname H] [--legacy-ssh]\n"
                 "                 [--refuse COMMAND]... [--hang COMMAND]...\n");
    return 2;
}

// ParseUnsigned caps the value at 65535, so every accepted port fits an int. On failure, port
// keeps its previous value.
bool Port(const char* text, int& port) {
    uint64_t value = 0;
    if (!devicesim::ParseUnsigned(text, 65535, value)) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    devicesim::DeviceOptions device;
    devicesim::ServerOptions servers;
    bool haveKind = false;
    // Every option except -h/--help and --legacy-ssh consumes the following argument. Repeating an
    // option overwrites the earlier value, except --refuse and --hang, which accumulate one
    // command per use.
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "-h" || option == "--help") {
            Usage(nullptr);
            return 0;
        }
        if (option == "--legacy-ssh") {
            servers.legacySsh = true;
            continue;
        }
        // For example, "devicesim --kind" stops here with "missing value after --kind".
        if (i + 1 >= argc) return Usage(("missing value after " + option).c_str());
        const char* value = argv[++i];
        if (option == "--kind") {
            if (!devicesim::ParseKind(value, device.kind)) return Usage("unknown --kind");
            haveKind = true;
        } else if (option == "--telnet-port") {
            if (!Port(value, servers.telnetPort)) return Usage("bad --telnet-port");
        } else if (option == "--ssh-port") {
            if (!Port(value, servers.sshPort)) return Usage("bad --ssh-port");
        } else if (option == "--state") {
            device.statePath = value;
        } else if (option == "--user") {
            device.user = value;
        } else if (option == "--password") {
            device.password = value;
        } else if (option == "--enable") {
            device.enable = value;
        } else if (option == "--hostname") {
            device.hostname = value;
        } else if (option == "--refuse") {
            device.refuse.emplace_back(value);
        } else if (option == "--hang") {
            device.hang.emplace_back(value);
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    if (!haveKind) return Usage("--kind is required");
    if (device.statePath.empty()) return Usage("--state is required");
    // When both ports are still negative, both are set to 0. The ports actually listened on are
    // read back from running after Start and printed.
    if (servers.telnetPort < 0 && servers.sshPort < 0) servers.telnetPort = servers.sshPort = 0;
    // The host key sits next to the state file; for example, --state /tmp/r1 gives
    // /tmp/r1.hostkey.
    servers.hostKeyPath = device.statePath + ".hostkey";

    std::unique_ptr<devicesim::Device> sim = devicesim::CreateDevice(device);
    std::string error;
    std::vector<std::string> warnings;
    // A failed Load exits with status 1 before anything listens. Warnings are not fatal; each is
    // printed prefixed with the state path.
    if (!sim->Load(error, warnings)) {
        std::fprintf(stderr, "devicesim: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& w : warnings)
        std::fprintf(stderr, "devicesim: %s: %s\n", device.statePath.c_str(), w.c_str());

    // The pipe is created before the handlers are installed, so a signal never finds the
    // descriptors still at -1. O_CLOEXEC keeps them out of any exec'd process.
    if (::pipe2(gStopPipe, O_CLOEXEC) != 0) {
        std::perror("devicesim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // With SIGPIPE ignored, writing to a client that has disconnected returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // ssh_init runs before any Servers object exists, and ssh_finalize runs only after it has been
    // destroyed.
    ssh_init();
    int status = 0;
    {
        // The block scope destroys the servers before the device state is saved below.
        devicesim::Servers running(*sim, servers);
        if (!running.Start(error)) {
            std::fprintf(stderr, "devicesim: %s\n", error.c_str());
            status = 1;
        } else {
            // The port lines are printed only after Start succeeds, and stdout is flushed so a
            // parent reading through a pipe sees them at once.
            if (running.TelnetPort() >= 0) std::printf("telnet %d\n", running.TelnetPort());
            if (running.SshPort() >= 0) std::printf("ssh %d\n", running.SshPort());
            std::fflush(stdout);
            running.Run(gStopPipe[0]);
        }
    }
    {
        // Save runs under the device mutex. A failed save makes the exit status 1 even when the
        // servers ran normally.
        std::lock_guard lock(sim->Mutex());
        if (!sim->Save()) {
            std::fprintf(stderr, "devicesim: %s\n", sim->LastSaveError().c_str());
            status = 1;
        }
    }
    ssh_finalize();
    ::close(gStopPipe[0]);
    ::close(gStopPipe[1]);
    return status;
}
