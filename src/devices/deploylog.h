#pragma once
// The two traces of every deployment: one line in deploy_log.txt when it has ended, and, before it
// is even queued, the requested lists in the rollback history history0 (newest) .. history100
// (oldest) in the data folder. A rollback (deviceops.h) picks lists out of the history with
// FindRollbackLists and deploys them again.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

class ACLList;
class OvexRouter;

constexpr const char* kDeployLogName = "deploy_log.txt";
constexpr const char* kDeployLogSaveName = "log_deploy.txt";
constexpr const char* kDeployLogTitle = "Deployment log";
constexpr const char* kNoDeploymentsMessage = "There were no deployments listed!";
constexpr const char* kRollbackErrorCaption = "Rollback Error";
constexpr const char* kRollbackNotAvailable = "The requested rollback was not available";
constexpr const char* kRollbackSomeNotAvailable =
    "At least one requested rollback was not available\r\nPlease see the log window for more details";

// history0 .. history100; the rollback walk reads history0 .. history99.
constexpr unsigned kHistoryFiles = 101;
constexpr unsigned kHistoryWalk = 100;
// The most a history header may announce.
constexpr uint32_t kMaxHistoryHeader = 100000;

// ---- deployment log ----

// "Thu Mar 06 14:02:11 2008": the local time in English whatever the process locale.
std::string DeployLogTime(std::time_t when);
// One log line with its "\r\n". A count that is absent is written "no".
std::string DeployLogLine(std::time_t endTime, std::string_view address, bool success,
                          std::optional<size_t> inboundCount, std::optional<size_t> outboundCount,
                          unsigned long durationMs);
// Appends the line of one deployment to deploy_log.txt with a single write, flushed to disk.
// Nothing is written when the file cannot be opened. Safe from several worker threads at once.
bool AppendDeployLog(const OvexRouter& record, bool success, const ACLList* inbound,
                     const ACLList* outbound, std::time_t endTime, unsigned long durationMs);
// The whole log, or nothing when it cannot be read.
std::optional<std::string> ReadDeployLog();

// ---- rollback history ----

// The full path of history n.
std::string HistoryPath(unsigned n);

// The five header items of a history file.
struct HistoryHeader {
    std::string mAddress;
    std::string mInterfaces;
    std::string mTime;       // seconds since 1970 in decimal, as recorded
    std::string mInbound;    // "in" when the file holds an inbound list
    std::string mOutbound;   // "out" when it holds an outbound list

    bool HasInbound() const { return mInbound == "in"; }
    bool HasOutbound() const { return mOutbound == "out"; }
    // The file was recorded for a device with this address and interface text.
    bool BelongsTo(std::string_view address, std::string_view interfaces) const
    {
        return mAddress == address && mInterfaces == interfaces;
    }
};

// The bytes of a history file: the header, then the inbound and the outbound image (version 6.00)
// of the lists given. Empty when an image could not be built.
std::string BuildHistoryFile(std::string_view address, std::string_view interfaces, std::time_t when,
                             const ACLList* inbound, const ACLList* outbound);

// Shifts the history by one (history99 overwrites history100) and writes the lists, as requested
// for this device now, to history0. False when history0 could not be written; the deployment goes
// on regardless.
bool RecordDeployment(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound);

// Whether the lists a device had bound before the program first deployed to it are kept: a history
// file (history0 .. history99) of this address and interface text recorded at time 0.
bool HasPriorLists(std::string_view address, std::string_view interfaces);
// Whether the deployment log holds a deployment to this address that succeeded.
bool EverDeployedTo(std::string_view address);
// Keeps the lists a device had bound before the program first deployed to it, as a history file
// recorded at time 0 and dated the epoch (they were in force from before anything was recorded,
// so a rollback by time that reaches back past the deployment finds them too). It goes just after
// the device's newest file, the deployment that read them; older files move one place on. False
// when the device has no history file or nothing could be written.
bool RecordPriorLists(const OvexRouter& record, const ACLList* inbound, const ACLList* outbound);

// The header of an open history file, or nothing when it is not well formed. The stream is left
// just after the header.
std::optional<HistoryHeader> ReadHistoryHeader(std::istream& in);
// The same on the bytes of a file; `headerEnd` receives the offset of the first list image.
std::optional<HistoryHeader> ReadHistoryHeader(const uint8_t* data, size_t size, size_t* headerEnd = nullptr);

// What one history file gives a rollback: a list it holds is read into `inbound` or `outbound`
// when that pointer is given (the list should be fresh). Nothing is read from a file that is not
// well formed or was recorded for another address or interface text. Each flag tells whether that
// list was read completely; a list that fails to read is left empty.
struct HistoryLists {
    bool mBelongs = false;
    bool mInbound = false;
    bool mOutbound = false;
};
HistoryLists ReadHistoryLists(const uint8_t* data, size_t size, std::string_view address,
                              std::string_view interfaces, ACLList* inbound, ACLList* outbound);

// The lists a rollback of one device deploys: by a number of its configurations (byCount) or to
// how it stood `amount` seconds ago, read into the fresh lists given. Logs to the device why
// nothing or only one list was found. mBelongs is set when any list was found.
HistoryLists FindRollbackLists(OvexRouter& record, bool byCount, uint32_t amount, ACLList& inbound,
                               ACLList& outbound);
// The four-byte length and the serialised items of a header; empty when it cannot be built.
std::string SerializeHistoryHeader(const HistoryHeader& header);
// Moves the history files of a device from one interface text to another (after the operator
// replaced a missing interface), keeping their modification times. The number of files moved.
int RetagHistory(std::string_view address, std::string_view from, std::string_view to);
// ((days x 24 + hours) x 60 + minutes) x 60, saturated at the largest amount.
uint32_t RollbackSeconds(uint32_t days, uint32_t hours, uint32_t minutes);
