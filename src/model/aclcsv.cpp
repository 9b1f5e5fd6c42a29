/*
 * Turns an access list into comma-separated rows. ExportCsv expands a copy of the list so that
 * every row is a literal rule, CsvLine formats one entry into fifteen fields in the header's
 * order, and JoinCsvLines or WriteCsv put CR LF between rows. ExportCsvFile chains these into one
 * file write.
 */
#include "model/aclcsv.h"

#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <ostream>

#include "model/acltext.h"
#include "support/cpfile.h"

const char* const kCsvHeader =
    "Access,Protocol,Source Address/CIDR,Source Port Minimum,Source Port Maximum,"
    "Target Address/CIDR,Target Port Minimum,Target Port Maximum,ICMP Options,TCP Established,"
    "Log,Reflect,Evaluate Reflect,Expiration,Notes";

namespace {

void AppendNumber(std::string& out, uint32_t value)
{
    // A uint32_t has at most ten decimal digits, so sixteen chars always hold it and to_chars
    // cannot fail here.
    char digits[16];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// Minimum and maximum columns of one port range; both empty for any port.
void AppendPorts(std::string& out, uint32_t low, uint32_t high)
{
    // The full range CP_MIN_PORT to CP_MAX_PORT is written as two empty columns; any narrower
    // range, even a single port such as 80 to 80, is written as both numbers.
    if (low == CP_MIN_PORT && high == CP_MAX_PORT) {
        out += ",,";
        return;
    }
    out += ',';
    AppendNumber(out, low);
    out += ',';
    AppendNumber(out, high);
}

}  // namespace

std::string CsvLine(const ACLEntry& entry)
{
    std::string line;
    line.reserve(128);
    line += ActionText(entry.mAction);
    line += ',';
    line += ProtocolText(entry.mProtocol);
    line += ',';
    line += AddressBlockText(entry.mSourceAddress, entry.mSourceCIDR);
    AppendPorts(line, entry.mSourcePort1, entry.mSourcePort2);
    line += ',';
    line += AddressBlockText(entry.mTargetAddress, entry.mTargetCIDR);
    AppendPorts(line, entry.mTargetPort1, entry.mTargetPort2);
    line += ',';
    // The ICMP column is filled only for ICMP and ICMPv6; every other protocol leaves it empty but
    // keeps the comma so the columns stay aligned.
    if (entry.mProtocol == kProtoICMP || entry.mProtocol == kProtoICMPv6)
        line += IcmpText(entry.mProtocol == kProtoICMPv6, entry.mICMPType, entry.mICMPCode);
    line += ',';
    if (entry.mProtocol == kProtoTCP && entry.mTCPEstablished) line += "established";
    line += ',';
    if (entry.mLog) line += " log";
    line += ',';
    if (entry.mReflect) line += " reflect";
    line += ',';
    if (entry.mEvaluate) line += " evaluate";
    line += ',';
    if (entry.mExpiration != 0) AppendNumber(line, entry.mExpiration);
    line += ',';
    // strnlen with kNoteSize bounds the read, so a note that fills the whole buffer without a
    // terminator is still read safely.
    const size_t noteLength = strnlen(entry.mNotes, kNoteSize);
    if (noteLength != 0) {
        line += '"';
        line.append(entry.mNotes, noteLength);
        line += '"';
    }
    return line;
}

bool ExportCsv(std::vector<std::string>& lines, const ACLList& list)
{
    ACLList copy;
    // The four steps short-circuit, so expansion stops at the first failure and the caller's list
    // is never touched.
    if (!copy.CopyFrom(list) || !copy.ExpandSublists() || !copy.ExpandNetworks() || !copy.ExpandServices())
        return false;
    try {
        // Rows are built in a separate vector first, so an allocation failure leaves `lines`
        // exactly as it was.
        std::vector<std::string> added;
        added.reserve(copy.Count() + 1);
        added.emplace_back(kCsvHeader);
        for (const ACLEntry* e = copy.mHead; e; e = e->mNext) added.push_back(CsvLine(*e));
        // Reserving before the move means the moves into `lines` need no further allocation once
        // this succeeds.
        lines.reserve(lines.size() + added.size());
        std::move(added.begin(), added.end(), std::back_inserter(lines));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::string JoinCsvLines(const std::vector<std::string>& lines)
{
    size_t size = 0;
    // Counts two extra bytes for every line, one pair more than is written, so the single reserve
    // always suffices.
    for (const auto& line : lines) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += "\r\n";
        text += lines[i];
    }
    return text;
}

bool WriteCsv(std::ostream& out, const std::vector<std::string>& lines)
{
    // The loop stops at the first stream failure, and the result reports that state. An empty
    // vector writes nothing and returns the stream's prior state.
    for (size_t i = 0; i < lines.size() && out; ++i) {
        if (i) out.write("\r\n", 2);
        out.write(lines[i].data(), std::streamsize(lines[i].size()));
    }
    return bool(out);
}

bool ExportCsvFile(const char* path, const ACLList& list)
{
    std::vector<std::string> lines;
    // A null path or a failed export returns false before anything is written.
    if (!path || !ExportCsv(lines, list)) return false;
    const std::string text = JoinCsvLines(lines);
    return cpWriteFile(path, text.data(), text.size(), true);
}
