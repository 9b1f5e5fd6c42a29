/*
 * Runs the simulator binary as a child process with its standard output on a pipe, and collects
 * lines of the form "name number" into a port map. Start spawns the child and reads its output
 * until the ports it expects have appeared; Port looks them up afterwards. Stop signals and reaps
 * the child, and the destructor kills one still running. The pipe stays open after Start, though
 * only Start reads it.
 */
#pragma once
// Starts the devicesim program for end-to-end tests and reads the ports it prints.

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawn so the child gets the test's environment.
extern char** environ;

namespace devicesim::test {

inline std::string SimulatorPath() {
    // OVEX_BINARY_DIR must expand to a C string; the binary sits in its bin folder.
    return std::string(OVEX_BINARY_DIR) + "/bin/devicesim";
}

class SimulatorProcess {
public:
    // Starts the program with `arguments` and waits (up to `wait`) for its port lines.
    bool Start(const std::vector<std::string>& arguments, std::chrono::seconds wait = std::chrono::seconds(60)) {
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the child except the copy dup2 makes on descriptor
        // 1, which does not carry the flag.
        if (::pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> all = {SimulatorPath()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // argv points into the strings of all, which must outlive posix_spawn; data() gives the
        // writable char* it wants.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            mPid = -1;
            return false;
        }
        mOut = out[0];
        auto deadline = std::chrono::steady_clock::now() + wait;
        std::string text;
        // Output is accumulated and reparsed whole after each read, since a port line may arrive
        // split across reads.
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{mOut, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char buffer[256];
            ssize_t n = ::read(mOut, buffer, sizeof buffer);
            // End of stream before the ports appear fails Start, but mPid stays set, so Stop or
            // the destructor still ends the child.
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
            ParsePorts(text);
            // Both ports are awaited when neither option is given, otherwise only the named ones:
            // {"--ssh-port", "0"} waits for an "ssh" line alone.
            bool telnetWanted = Has(arguments, "--telnet-port") || !Has(arguments, "--ssh-port");
            bool sshWanted = Has(arguments, "--ssh-port") || !Has(arguments, "--telnet-port");
            if ((!telnetWanted || mPorts.count("telnet")) && (!sshWanted || mPorts.count("ssh"))) return true;
        }
        return false;
    }

    int Port(const std::string& transport) const {
        auto found = mPorts.find(transport);
        return found == mPorts.end() ? -1 : found->second;
    }

    // Sends SIGTERM and answers the exit status (-1 when it did not end normally in time).
    int Stop(int signal = SIGTERM) {
        if (mPid <= 0) return -1;
        ::kill(mPid, signal);
        int status = 0;
        // Checks every 100 ms up to 300 times, about 30 seconds, then sends SIGKILL and waits
        // without limit; death by a signal also answers -1.
        for (int i = 0; i < 300; ++i) {
            pid_t done = ::waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                mPid = -1;
                if (mOut >= 0) ::close(mOut);
                mOut = -1;
                if (WIFEXITED(status)) return WEXITSTATUS(status);
                return -1;
            }
            ::usleep(100000);
        }
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, &status, 0);
        mPid = -1;
        return -1;
    }

    ~SimulatorProcess() {
        if (mPid > 0) Stop(SIGKILL);
        if (mOut >= 0) ::close(mOut);
    }

private:
    static bool Has(const std::vector<std::string>& arguments, const std::string& option) {
        for (const std::string& a : arguments)
            if (a == option) return true;
        return false;
    }
    // Only complete lines count; a line with a space sets the word before it to atoi of the rest:
    // "telnet 2323" maps telnet to 2323, a later line for the same name overwrites it, and a
    // non-number gives 0.
    void ParsePorts(const std::string& text) {
        size_t start = 0;
        while (true) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) break;
            std::string line = text.substr(start, end - start);
            size_t blank = line.find(' ');
            if (blank != std::string::npos) mPorts[line.substr(0, blank)] = std::atoi(line.c_str() + blank + 1);
            start = end + 1;
        }
    }

    pid_t mPid = -1;
    int mOut = -1;
    std::map<std::string, int> mPorts;
};

}  // namespace devicesim::test
