#pragma once
// Reads one access list out of saved Cisco IOS or PIX configuration text and turns it into plain
// entries. Whatever cannot be converted is recorded in a conversion log for the operator.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/acllist.h"
#include "support/cpstringarray.h"

// The log handed back by ConvertAccessListLines is cut to this many characters.
constexpr size_t kConvertLogLimit = 15000;

// One conversion attempt in one dialect. The entries it converts are its own list; every error and
// warning becomes one formatted record of its log. Each attempt uses a fresh object.
class Convert : public ACLList {
public:
    explicit Convert(bool pix);
    ~Convert() override;
    Convert(const Convert&) = delete;
    Convert& operator=(const Convert&) = delete;

    // Converts the list called `name` out of the configuration lines, in this object's dialect.
    // A line ends at its first NUL.
    void ParseList(const cpStringArray& lines, std::string_view name);
    void ParseList(std::span<const std::string_view> lines, std::string_view name);

    // Converts one entry text on its own ("permit tcp any any eq 80"), as if it were the next
    // input line; true when it made an entry, which is appended to this list. Like a line of a
    // configuration, the text ends at its first NUL.
    bool ConvertEntryText(std::string_view text);

    bool IsPix() const { return mPix != 0; }
    int32_t ErrorCount() const { return mErrorCount; }
    int32_t WarningCount() const { return mWarningCount; }
    uint32_t InputLineNumber() const { return mInputLineNumber; }
    uint32_t OutputLineNumber() const { return mOutputLineNumber; }
    const std::optional<std::string>& PendingRemark() const { return mPendingRemark; }
    const cpStringArray& Log() const { return mLog; }
    // The records joined without separator, cut to at most `limit` characters.
    std::string LogText(size_t limit = kConvertLogLimit) const;

private:
    enum class Side { Source, Target };
    struct Address {
        bool fresh = false;   // the entry keeps its default block
        uint32_t ipv4 = 0;
        int prefix = 0;       // IPv4 prefix length
    };

    // One or two port ranges: "neq" is held as the ranges below and above the port.
    struct PortRanges {
        uint32_t low[2] = {CP_MIN_PORT, CP_MIN_PORT};
        uint32_t high[2] = {CP_MAX_PORT, CP_MAX_PORT};
        int count = 1;
    };

    // The number of entries the text made (appended to the list).
    size_t ConvertText(std::string_view text);
    void TakeRemark(std::string_view text, std::string_view keyword);
    bool ReadAddress(size_t& i, Side side, bool alternatives, bool quiet, Address& out);
    bool CheckMask(std::string_view word, bool wildcardForm, int& prefix);
    bool ReadPorts(size_t& i, uint8_t protocol, PortRanges& out);
    bool ReadPortValue(std::string_view word, uint32_t& port) const;
    void ReadIcmp(size_t& i, ACLEntry& entry);
    bool ReadOptions(size_t i, ACLEntry& entry);

    void AddRecord(std::string_view message);
    void Error(std::string_view message);
    void Warning(std::string_view message);

    std::optional<std::string> mPendingRemark;
    int32_t mErrorCount = 0;
    int32_t mWarningCount = 0;
    cpStringArray mLog;
    std::string_view mCurrentLine;          // borrowed: the input line being converted
    uint32_t mInputLineNumber = 0;          // 1-based; every line of the text counts
    uint32_t mOutputLineNumber = 0;         // entries made so far
    uint8_t mPix = 0;
    uint8_t mExtendedHeader = 0;            // the named extended header of the list was seen
    std::vector<std::string_view> mWords;   // words of the entry text being converted
};

// Reads a configuration file as lines: "\r\n" and then a lone "\r" become "\n", and the text is
// split at every "\n". False when the file cannot be read.
bool ReadConfigurationLines(const char* path, cpStringArray& lines);
// The same split of a text already in memory, without copying: the lines are views into `text`,
// each cut at its first NUL.
std::vector<std::string_view> SplitConfigurationText(std::string_view text);

// Empties `names` and appends every access-list name the configuration defines, in order of first
// appearance, without duplicates. Always true; an unreadable file gives no names.
bool FindAccessListNames(const char* path, cpStringArray& names);
bool FindAccessListNames(const cpStringArray& lines, cpStringArray& names);

// Converts the list called `listName` (IOS or PIX, whichever suits the text better) and replaces
// every entry of `destination` by the result, even when it is empty. When `log` is given it receives
// the conversion log cut to kConvertLogLimit characters, or nothing when the log is empty.
// The file form returns false, changing nothing, when the file cannot be read; otherwise true.
bool ConvertAccessListFile(const char* path, const char* listName, ACLList& destination,
                           std::optional<std::string>* log = nullptr);
bool ConvertAccessListLines(const cpStringArray& lines, const char* listName, ACLList& destination,
                            std::optional<std::string>* log = nullptr);
