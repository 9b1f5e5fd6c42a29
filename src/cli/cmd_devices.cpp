// Device commands on the device file: devices, deploy, config, counters, rollback, log.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/cli.h"
#include "cli/json.h"
#include "devices/aclthreads.h"
#include "devices/deploylog.h"
#include "devices/deploypreview.h"
#include "devices/devicekind.h"
#include "devices/deviceops.h"
#include "devices/ovexrouter.h"
#include "devices/programpath.h"
#include "devices/routerfile.h"
#include "model/acllist.h"
#include "support/cperror.h"
#include "support/cpfile.h"

namespace cli {

std::string DeviceFilePath(const Args& args)
{
    // --devices, when present, replaces the router.ini that ProgramPath locates in the data
    // folder.
    return args.Has("--devices") ? args.Get("--devices") : ProgramPath("router.ini");
}

bool LoadDevices(const Args& args, OvexRouter& root)
{
    const std::string path = DeviceFilePath(args);
    // A nonzero return from LoadRouterFile is an error code, which ErrorText turns into the
    // message.
    if (const int code = LoadRouterFile(root, path.c_str())) {
        Fail(path, ErrorText(code));
        return false;
    }
    return true;
}

namespace {

// The terminal side of device operations: credentials from the options or the environment,
// questions on the terminal, results to standard output or -o FILE, each device's log printed
// as it grows.
class TerminalHost : public OperationHost {
public:
    TerminalHost(const Args& args, OvexRouter& root) : mArgs(args), mRoot(root)
    {
        // Each credential comes from its option when that is present on the command line, even if
        // it is empty. Otherwise it comes from the environment variable, and it stays unset when
        // neither exists.
        auto pick = [&](const char* option, const char* variable) -> std::optional<std::string> {
            if (args.Has(option)) return args.Get(option);
            if (const char* value = std::getenv(variable)) return std::string(value);
            return std::nullopt;
        };
        mCredentials.mLogin = pick("--login", "OVEX_LOGIN");
        mCredentials.mPassword = pick("--password", "OVEX_PASSWORD");
        mCredentials.mEnablePassword = pick("--enable", "OVEX_ENABLE_PASSWORD");
    }

    OvexCredentials OperatorCredentials() const override { return mCredentials; }

    void ShowError(const char* text, const char* caption) override
    {
        // Every hook that prints takes this mutex, so messages, prompts and device log lines do
        // not interleave.
        std::lock_guard<std::mutex> lock(mOutput);
        std::cerr << "ovexctl: " << caption << ": " << text << '\n';
    }

    bool ChooseAlternateInterface(const OvexRouter& record, const std::string& missing,
                                  const std::vector<std::string>& deviceInterfaces, std::string& chosen) override
    {
        std::lock_guard<std::mutex> lock(mOutput);
        // With no terminal to ask, the substitution is declined.
        if (!isatty(STDIN_FILENO)) {
            std::cerr << "ovexctl: " << record.Address() << ": interface " << missing
                      << " was not found on the device (no terminal to ask for another)\n";
            return false;
        }
        std::cerr << "\nInterface " << missing << " was not found on " << record.TreeLabel() << ".\n";
        for (size_t i = 0; i < deviceInterfaces.size(); ++i) std::cerr << "  " << i + 1 << ") " << deviceInterfaces[i] << '\n';
        for (;;) {
            std::cerr << "Number of the interface to use instead, or empty to cancel: " << std::flush;
            std::string answer;
            if (!std::getline(std::cin, answer) || answer.empty()) return false;
            char* end = nullptr;
            // The choices are numbered from 1 as listed. With three interfaces, "2" picks
            // deviceInterfaces[1], while "4", "0" or "2x" asks again. Only an empty line or end of
            // input cancels.
            const unsigned long n = std::strtoul(answer.c_str(), &end, 10);
            if (*end == '\0' && n >= 1 && n <= deviceInterfaces.size()) {
                chosen = deviceInterfaces[n - 1];
                return true;
            }
        }
    }

    void SaveDeviceFile() override
    {
        std::lock_guard<std::mutex> lock(mOutput);
        const std::string path = DeviceFilePath(mArgs);
        // A failed save is only reported. The operation carries on.
        if (const int code = SaveRouterFile(mRoot, path.c_str())) std::cerr << "ovexctl: " << path << ": " << ErrorText(code) << '\n';
    }

    // Shown and saved text both go to the same place: -o FILE, standard output, or the held JSON
    // result.
    void ShowText(std::string_view text, const char*, std::string_view, std::string_view) override { Deliver(text); }
    void SaveText(std::string_view text, std::string_view, std::string_view) override { Deliver(text); }

    // On the thread that ticks the scheduler, after the completion applied any interface
    // substitution to the record and saved the device file.
    void OperationFinished(OvexRouter& record, const OperationResult& result) override
    {
        // Only deployments are recorded here. config and counters judge success by Delivered
        // instead.
        if (result.mKind != OperationKind::Deployment) return;
        // mFailed is atomic, so it is set before the lock is taken and Failed reads it without
        // one.
        if (!result.mSuccess) mFailed = true;
        std::lock_guard<std::mutex> lock(mOutput);
        mFinished[&record] = result.mSuccess;
    }

    bool Failed() const { return mFailed; }
    bool Delivered() const { return mDelivered; }
    bool Succeeded(OvexRouter* record) const
    {
        std::lock_guard<std::mutex> lock(mOutput);
        // A device with no recorded deployment result counts as not succeeded.
        auto it = mFinished.find(record);
        return it != mFinished.end() && it->second;
    }

    // Prints what each device's log gained since the last call, line by line, prefixed with the
    // device's address (or appends it to DIR/ADDRESS.log with --log-dir).
    void FlushLogs(const std::vector<OvexRouter*>& devices)
    {
        std::lock_guard<std::mutex> lock(mOutput);
        for (OvexRouter* r : devices) {
            // Log positions keep counting once the log drops old text, so nothing is printed twice
            // and nothing stops being printed however long the log grows.
            uint64_t& printed = mPrinted[r];
            // The slice covers the log text from printed onward, as far as the log still holds it,
            // with its start and end positions.
            const OvexRouterCache::LogSlice slice = r->LogSince(printed);
            std::string fresh = slice.mText;
            if (slice.mStart > printed) {
                // The log kept only its newest 64 KiB since the last look: say so, and start at a
                // whole line.
                const size_t lineStart = fresh.find('\n');
                // Example: printed is 1000, the slice starts at 5000, and its first newline is at
                // index 30. Then 4000 + 31 = 4031 characters are reported as dropped, and printing
                // resumes after that newline. A slice without a newline is dropped whole.
                const uint64_t skipped = slice.mStart - printed + (lineStart == std::string::npos ? fresh.size() : lineStart + 1);
                fresh.erase(0, lineStart == std::string::npos ? fresh.size() : lineStart + 1);
                fresh.insert(0, "[" + std::to_string(skipped) + " characters of the log were dropped]\n");
            }
            // The position advances even when nothing is printed, so the dropped partial line is
            // not looked at again.
            printed = slice.mEnd;
            if (fresh.empty()) continue;
            // With --log-dir the text is appended unchanged to one file per device address. If the
            // file cannot be opened, that text is not retried, because the position has already
            // moved.
            if (mArgs.Has("--log-dir")) {
                const std::string path = mArgs.Get("--log-dir") + "/" + r->Address() + ".log";
                FILE* f = std::fopen(path.c_str(), "ab");
                if (f) {
                    std::fwrite(fresh.data(), 1, fresh.size(), f);
                    std::fclose(f);
                }
                continue;
            }
            std::istringstream lines(fresh);
            for (std::string line; std::getline(lines, line);) {
                // A trailing carriage return from CRLF device output is removed, so each prefixed
                // line ends cleanly.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::cerr << r->Address() << ": " << line << '\n';
            }
        }
    }

    // With --json the retrieved text is kept for the result instead of being written at once.
    const std::optional<std::string>& Retrieved() const { return mRetrieved; }

private:
    void Deliver(std::string_view text)
    {
        // Retrieve checks this flag to tell whether any text arrived.
        mDelivered = true;
        std::lock_guard<std::mutex> lock(mOutput);
        // With --json the text is held for the result. Otherwise it is written at once, and a
        // later delivery writes the whole output again.
        if (JsonWanted(mArgs))
            mRetrieved = std::string(text);
        else
            WriteOutput(mArgs, std::string(text));
    }

    const Args& mArgs;
    OvexRouter& mRoot;
    OvexCredentials mCredentials;
    // The mutex is mutable so that the const Succeeded can lock it.
    mutable std::mutex mOutput;
    std::atomic<bool> mFailed{false};
    std::atomic<bool> mDelivered{false};
    // Both maps are keyed by record pointer. The records live in the command's root tree, which is
    // declared before the host and so outlives it.
    std::map<OvexRouter*, bool> mFinished;
    std::map<OvexRouter*, uint64_t> mPrinted;
    std::optional<std::string> mRetrieved;
};

// {"command": NAME, "results": [...]}: the per-device results of a device command.
Json ResultsJson(const char* command, Json results)
{
    return Json{{"command", command}, {"results", std::move(results)}};
}

Json DeviceResult(const OvexRouter& record, bool success)
{
    return Json{{"description", record.Description()}, {"address", record.Address()}, {"success", success}};
}

// The devices named by --device (description or address) or every device with --checked-all, in
// tree order.
int SelectDevices(const Args& args, OvexRouter& root, std::vector<OvexRouter*>& out, const std::string& command)
{
    // Exactly one of --device and --checked-all must be given: both or neither is a usage error.
    const bool all = args.Has("--checked-all");
    auto it = args.options.find("--device");
    const std::vector<std::string> wanted = it == args.options.end() ? std::vector<std::string>() : it->second;
    if (all == !wanted.empty())
        return UsageError(command, "name devices with --device DESCRIPTION|ADDRESS, or give --checked-all");
    // The whole tree is walked in order and junctions are skipped. A device is taken when any
    // wanted name equals its description or address, so one name can select several devices, and a
    // device named twice is taken once.
    for (OvexRouter* r = root.NextInSubtree(&root); r; r = root.NextInSubtree(r)) {
        if (!r->IsDevice()) continue;
        bool take = all;
        for (const auto& w : wanted) take |= w == r->Description() || w == r->Address();
        if (take) out.push_back(r);
    }
    // Each wanted name must match a selected device. For example, "--device a --device b" where
    // only a exists fails naming 'b'.
    for (const auto& w : wanted) {
        bool found = false;
        for (OvexRouter* r : out) found |= w == r->Description() || w == r->Address();
        if (!found) return Fail(DeviceFilePath(args), "no device named '" + w + "'");
    }
    // This is reached with --checked-all on a tree that holds no devices.
    if (out.empty()) return Fail(DeviceFilePath(args), "there are no devices");
    return kOk;
}

// Runs the scheduler until every queued operation has completed, printing the device logs.
void RunOperations(AclThreads& threads, TerminalHost& host, const std::vector<OvexRouter*>& devices)
{
    // The scheduler ticks every 100 ms. The logs are flushed after each tick and once more after
    // the loop, so text from the last tick is still printed.
    while (threads.HasWork()) {
        threads.Tick();
        host.FlushLogs(devices);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    host.FlushLogs(devices);
}

// What each device's driver would send, worked out without connecting to any device.
int ShowDeployCommands(const Args& args, const std::vector<OvexRouter*>& devices, const ACLList* inbound,
                       const ACLList* outbound)
{
    // Without --json, one text preview covers all devices. With it, each device is previewed
    // separately.
    if (!JsonWanted(args)) {
        const std::vector<const OvexRouter*> records(devices.begin(), devices.end());
        return WriteOutput(args, DeployPreviewText(records, inbound, outbound)) ? kOk : kFailed;
    }
    Json previews = Json::array();
    for (const OvexRouter* r : devices) {
        const DeployPreview preview = PreviewDeployment(*r, inbound, outbound);
        Json sessions = Json::array();
        for (const DeploySession& session : preview.mSessions)
            sessions.push_back(Json{{"title", session.mTitle}, {"commands", session.mCommands}});
        const char* kind = DeviceKindLabel(r->Kind());
        // A missing kind label or an empty error becomes JSON null.
        previews.push_back(Json{{"description", r->Description()},
                                {"address", r->Address()},
                                {"kindLabel", kind ? Json(kind) : Json()},
                                {"error", preview.mError.empty() ? Json() : Json(preview.mError)},
                                {"notes", preview.mNotes},
                                {"sessions", std::move(sessions)}});
    }
    return WriteJson(args, Json{{"command", "deploy"}, {"previews", std::move(previews)}}) ? kOk : kFailed;
}

int Deploy(const Args& args)
{
    // At least one list is required. A list option that is not given leaves its pointer null, and
    // the preview and deploy calls receive it that way.
    if (!args.Has("--in") && !args.Has("--out")) return UsageError("deploy", "give --in IN.acl, --out OUT.acl or both");
    std::unique_ptr<ACLList> inbound, outbound;
    // Both options share one loading path. list points at the unique_ptr to fill.
    for (auto [option, list] : {std::pair{"--in", &inbound}, std::pair{"--out", &outbound}}) {
        if (!args.Has(option)) continue;
        *list = std::make_unique<ACLList>();
        if (!LoadAcl(args.Get(option), **list)) return kFailed;
    }
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    std::vector<OvexRouter*> devices;
    if (const int status = SelectDevices(args, root, devices, "deploy")) return status;
    // --show-commands returns before any host or scheduler exists, so no device is contacted.
    if (args.Has("--show-commands")) return ShowDeployCommands(args, devices, inbound.get(), outbound.get());
    TerminalHost host(args, root);
    AclThreads threads;
    // The count of devices that could not be prepared is added to the failures. On top of that,
    // each selected device without a successful finished deployment adds one.
    const int unprepared = DeployToCheckedDevices(threads, host, devices, inbound.get(), outbound.get());
    RunOperations(threads, host, devices);
    size_t failed = size_t(unprepared);
    for (OvexRouter* r : devices) failed += host.Succeeded(r) ? 0 : 1;
    // The JSON is written before the failure check, so the results appear even when the exit
    // status is 1.
    if (JsonWanted(args)) {
        Json results = Json::array();
        for (OvexRouter* r : devices) results.push_back(DeviceResult(*r, host.Succeeded(r)));
        if (!WriteJson(args, ResultsJson("deploy", std::move(results)))) return kFailed;
    }
    if (failed)
        return Fail("deploy", std::to_string(failed) + " of " + std::to_string(devices.size()) +
                                  " deployments failed (see the device logs)");
    return kOk;
}

int Retrieve(const Args& args, bool counters)
{
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    std::vector<OvexRouter*> devices;
    // The DEVICE operand becomes the only --device value, so SelectDevices matches it by
    // description or address. Any --device on the command line is replaced.
    Args selection = args;
    selection.options["--device"] = {args.positional[0]};
    if (const int status = SelectDevices(selection, root, devices, counters ? "counters" : "config")) return status;
    // A name that matches several devices selects them all, but only the first in tree order is
    // used.
    devices.resize(1);
    TerminalHost host(args, root);
    AclThreads threads;
    // This queues one retrieval. Its text comes back through ShowText or SaveText, which set
    // Delivered.
    const bool queued = counters ? ShowCounters(threads, host, devices[0], false)
                                 : ShowConfiguration(threads, host, devices[0], false);
    if (!queued) return Fail(devices[0]->Address(), "the operation could not be started");
    RunOperations(threads, host, devices);
    if (JsonWanted(args)) {
        // For config and counters, success means that some text was delivered.
        Json result = DeviceResult(*devices[0], host.Delivered());
        result["text"] = host.Retrieved() ? Json(*host.Retrieved()) : Json(nullptr);
        if (!WriteJson(args, ResultsJson(counters ? "counters" : "config", Json::array({result})))) return kFailed;
    }
    if (!host.Delivered())
        return Fail(devices[0]->Address(), counters ? "the access-list counters could not be retrieved"
                                                    : "the configuration could not be retrieved");
    return kOk;
}

int Config(const Args& args)
{
    return Retrieve(args, false);
}

int Counters(const Args& args)
{
    return Retrieve(args, true);
}

int Rollback(const Args& args)
{
    const bool byCount = args.Has("--count");
    // Exactly one of --count and --minutes must be given.
    if (byCount == args.Has("--minutes")) return UsageError("rollback", "give --count N or --minutes M");
    char* end = nullptr;
    const std::string amountText = args.Get(byCount ? "--count" : "--minutes");
    const unsigned long amount = std::strtoul(amountText.c_str(), &end, 10);
    // The value must be digits only, nonzero for --count, and at most 0xFFFFFFFF / 60 = 71582788.
    // That is the largest amount whose product with 60 still fits in 32 bits. "--minutes 0"
    // passes, while "--count 0" or "12x" is rejected.
    if (amountText.empty() || *end || (byCount && amount == 0) || amount > 0xFFFFFFFFul / 60)
        return UsageError("rollback", "Not a valid number");
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    std::vector<OvexRouter*> devices;
    Args selection = args;
    selection.options["--device"] = {args.positional[0]};
    if (const int status = SelectDevices(selection, root, devices, "rollback")) return status;
    devices.resize(1);
    TerminalHost host(args, root);
    AclThreads threads;
    const uint32_t value = byCount ? uint32_t(amount) : RollbackSeconds(0, 0, uint32_t(amount));
    // A nonzero return means the requested rollback is unavailable. If nothing was queued,
    // RunOperations ends at once.
    const int unavailable = RollbackDevice(threads, host, *devices[0], byCount, value);
    RunOperations(threads, host, devices);
    if (JsonWanted(args)) {
        // Success requires both an available rollback and no failed deployment.
        Json result = DeviceResult(*devices[0], !unavailable && !host.Failed());
        result["available"] = !unavailable;
        if (!WriteJson(args, ResultsJson("rollback", Json::array({result})))) return kFailed;
    }
    if (unavailable) return Fail(devices[0]->Address(), "The requested rollback was not available");
    if (host.Failed()) return Fail("rollback", "the deployment failed (see the device log)");
    return kOk;
}

int Devices(const Args& args)
{
    OvexRouter root;
    if (!LoadDevices(args, root)) return kFailed;
    if (JsonWanted(args)) {
        Json records = Json::array();
        // The records start at the root's direct children. Their nesting is left to RecordJson.
        for (const OvexRouter* c = root.FirstChild(); c; c = c->NextSibling()) records.push_back(RecordJson(*c));
        return WriteJson(args, Json{{"file", DeviceFilePath(args)}, {"records", std::move(records)}}) ? kOk : kFailed;
    }
    std::ostringstream out;
    // The tree, indented by depth; devices with their kind, address and interfaces.
    for (OvexRouter* r = root.NextInSubtree(&root); r; r = root.NextInSubtree(r)) {
        size_t depth = 0;
        // Depth counts the ancestors below the root, so top-level records get no indent and each
        // level down adds two spaces.
        for (const OvexRouter* p = r->Parent(); p && p != &root; p = p->Parent()) ++depth;
        out << std::string(2 * depth, ' ') << r->Description();
        if (r->IsDevice()) {
            out << "  [" << DeviceKindLabel(r->Kind()) << "] " << r->Address();
            if (!r->Interfaces().empty()) out << "  interfaces: " << r->Interfaces();
        } else {
            out << '/';
        }
        out << '\n';
    }
    return WriteOutput(args, out.str()) ? kOk : kFailed;
}

int DeployLog(const Args& args)
{
    std::string text;
    const std::string path = ProgramPath("deploy_log.txt");
    // A missing or unreadable log file gives this message.
    if (!cpReadFile(path.c_str(), text)) return Fail("", "There were no deployments listed!");
    if (JsonWanted(args)) {
        Json deployments = Json::array();
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find_first_not_of("\r") != std::string::npos) deployments.push_back(DeployLogLineJson(line));
        return WriteJson(args, Json{{"file", path}, {"deployments", std::move(deployments)}}) ? kOk : kFailed;
    }
    return WriteOutput(args, text) ? kOk : kFailed;
}

}  // namespace

void RegisterDeviceCommands(std::vector<Command>& out)
{
    // devices takes no operands. It has its own handler and also carries the tree-changing
    // subcommands.
    out.push_back({"devices", "show or change the device tree",
                   "Usage: ovexctl devices [--devices FILE] [--json] [-o FILE]\n"
                   "       ovexctl devices add|add-junction|edit|remove|move ... (see 'ovexctl devices add -h')\n"
                   "Prints the device tree of router.ini in the data folder (OVEX_HOME, else the\n"
                   "program's folder) or of FILE: junctions end in '/', devices show their kind,\n"
                   "address and interfaces. The subcommands add, change, remove and move records.\n"
                   "--json: {\"file\", \"records\": [RECORD]}; a RECORD is {\"description\", \"junction\",\n"
                   "\"children\": [RECORD]}, a device's also \"kind\" (as for 'devices add'), \"kindLabel\",\n"
                   "\"address\", \"interfaces\" (a list), \"ownCredentials\" and with them \"login\". Never a\n"
                   "password.\n",
                   {{"--devices", true}, {"-o", true}, {"--json", false}}, 0, 0, Devices, DeviceTreeCommands()});
    const std::string credentials =
        "Credentials for devices without their own come from --login, --password and --enable, or\n"
        "from the environment variables OVEX_LOGIN, OVEX_PASSWORD and OVEX_ENABLE_PASSWORD.\n";
    // with appends these common options to each device command's own. config, counters and
    // rollback take one DEVICE operand, and deploy takes none.
    const std::vector<OptionSpec> common = {{"--devices", true}, {"--login", true}, {"--password", true},
                                            {"--enable", true}, {"--log-dir", true}, {"--json", false}};
    const std::string results =
        "--json: {\"command\", \"results\": [{\"description\", \"address\", \"success\"...}]} on standard\n"
        "output, one result per device; the device logs still go to standard error.\n";
    auto with = [&](std::vector<OptionSpec> extra) {
        extra.insert(extra.end(), common.begin(), common.end());
        return extra;
    };
    // The usage strings are static so that the c_str pointers stored in each Command stay valid
    // after this function returns.
    static const std::string deployUsage =
        "Usage: ovexctl deploy [--in IN.acl] [--out OUT.acl] (--device DESCRIPTION|ADDRESS ... | --checked-all)\n"
        "                      [--devices FILE] [--log-dir DIR] [--json] [--show-commands] [-o FILE]\n"
        "Replaces the access lists on the devices with the given inbound and outbound lists,\n"
        "at most ten devices at a time. Each device's log is printed as it runs (or appended to\n"
        "DIR/ADDRESS.log). Exit status 1 when any device failed.\n" + credentials + results +
        "--show-commands: connects to nothing and prints, per device, the commands each session of\n"
        "its driver would send (to -o FILE when given), with notes on what the device's answers\n"
        "decide at deploy time (Cisco list names, shown as {IN-LIST} and the like; the objects a\n"
        "NetScreen already holds). Exit status 0. With --json: {\"command\", \"previews\":\n"
        "[{\"description\", \"address\", \"kindLabel\", \"error\" (why nothing would be sent, or\n"
        "null), \"notes\", \"sessions\": [{\"title\", \"commands\"}]}]}.\n";
    static const std::string configUsage =
        "Usage: ovexctl config DEVICE [-o FILE] [--devices FILE] [--json]\n"
        "Retrieves the running configuration of the device (its description or address).\n" + credentials +
        results + "A result also holds \"text\": the configuration, or null.\n";
    static const std::string countersUsage =
        "Usage: ovexctl counters DEVICE [-o FILE] [--devices FILE] [--json]\n"
        "Retrieves the access lists of the device with their hit counters.\n" + credentials + results +
        "A result also holds \"text\": the lists with their counters, or null.\n";
    static const std::string rollbackUsage =
        "Usage: ovexctl rollback DEVICE (--count N | --minutes M) [--devices FILE] [--json]\n"
        "Deploys again the lists the device had N deployments ago, or before the last M minutes.\n" +
        credentials + results + "A result also holds \"available\": whether such earlier lists exist.\n";
    out.push_back({"deploy", "deploy lists to devices", deployUsage.c_str(),
                   with({{"--in", true}, {"--out", true}, {"--device", true, true}, {"--checked-all", false},
                         {"--show-commands", false}, {"-o", true}}),
                   0, 0,
                   Deploy});
    out.push_back({"config", "retrieve a device's configuration", configUsage.c_str(), with({{"-o", true}}), 1, 1,
                   Config});
    out.push_back({"counters", "retrieve a device's access-list counters", countersUsage.c_str(),
                   with({{"-o", true}}), 1, 1, Counters});
    out.push_back({"rollback", "deploy a device's earlier lists again", rollbackUsage.c_str(),
                   with({{"--count", true}, {"--minutes", true}}), 1, 1, Rollback});
    out.push_back({"log", "show the deployment log",
                   "Usage: ovexctl log [--json] [-o FILE]\n"
                   "Prints deploy_log.txt of the data folder: one line per finished deployment.\n"
                   "--json: {\"file\", \"deployments\": [{\"time\", \"address\", \"success\", \"inbound\",\n"
                   "\"outbound\" (entry counts, null when no list went), \"durationMs\", \"text\"}]}; a line\n"
                   "of another form gives only \"text\".\n",
                   {{"-o", true}, {"--json", false}}, 0, 0, DeployLog});
}

}  // namespace cli
