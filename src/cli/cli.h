#pragma once
// Shared plumbing of the ovexctl commands: argument parsing, messages, exit codes, list files.

#include <map>
#include <string>
#include <vector>

class ACLList;
class OvexRouter;

namespace cli {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2 };

struct OptionSpec {
    const char* name;   // "--version", "-o"
    bool takesValue;
    bool repeatable = false;
};

struct Args {
    std::vector<std::string> positional;
    std::map<std::string, std::vector<std::string>> options;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    std::string Get(const std::string& name, const std::string& fallback = std::string()) const;
};

struct Command {
    const char* name;
    const char* summary;
    const char* usage;      // full help text, printed by "ovexctl COMMAND -h"
    std::vector<OptionSpec> options;
    size_t minPositional;
    size_t maxPositional;
    int (*run)(const Args& args);
    // "devices add" and the like: chosen by the first operand, each with its own options and help.
    std::vector<Command> subcommands = {};
};

// All commands, in the order "ovexctl -h" lists them.
const std::vector<Command>& Commands();
void RegisterListCommands(std::vector<Command>& out);
void RegisterAlgorithmCommands(std::vector<Command>& out);
void RegisterDeviceCommands(std::vector<Command>& out);
// The subcommands of "devices" that change the device tree.
std::vector<Command> DeviceTreeCommands();

// router.ini of the data folder, or --devices FILE.
std::string DeviceFilePath(const Args& args);
// Loads the device file into root; on failure prints the reason and returns false.
bool LoadDevices(const Args& args, OvexRouter& root);
// Exact-meaning commands; also extends analyze, simplify and merge, so it registers last.
void RegisterExactCommands(std::vector<Command>& out);

// "ovexctl: SUBJECT: reason" on standard error; returns kFailed.
int Fail(const std::string& subject, const std::string& reason);
// A usage error: the reason and a pointer to the command's help; returns kUsage.
int UsageError(const std::string& command, const std::string& reason);

// Loads a .ACL file; on failure prints the reason and returns false.
bool LoadAcl(const std::string& path, ACLList& list);
// Saves in the version of --version (710 unless given); on failure prints the reason.
bool SaveAcl(const std::string& path, ACLList& list, const Args& args);
// The --version value as a file version, or 0 when it is not one.
unsigned FileVersion(const Args& args);
// Writes text to -o FILE (through a temporary file) or to standard output.
bool WriteOutput(const Args& args, const std::string& text);

// True while standard error is a terminal (progress is shown only then).
bool ProgressWanted();

}  // namespace cli
