// Cisco IOS and PIX access-list lines.

#include <algorithm>
#include <cstring>

#include "devicetext/render.h"
#include "devicetext/render_detail.h"

using namespace render_detail;

namespace {

// IOS remarks are limited to 100 characters.
constexpr size_t kRemarkLength = 100;

// Source or target in IOS form: " any", or " address wildcard".
void AppendIosBlock(std::string& out, const uint8_t address[16], int32_t cidr)
{
    if (IsAnyAddress(address, cidr)) {
        out += " any";
        return;
    }
    out += ' ';
    AppendIPv4(out, address);
    out += ' ';
    AppendDotted(out, ~Netmask(IPv4Prefix(cidr)));
}

// Source or target in PIX form: " any", or " address netmask".
void AppendPixBlock(std::string& out, const uint8_t address[16], int32_t cidr)
{
    if (cidr == 96 || cidr == 0) {
        out += " any";
        return;
    }
    out += ' ';
    AppendIPv4(out, address);
    out += ' ';
    AppendDotted(out, Netmask(IPv4Prefix(cidr)));
}

// Ports count for TCP and UDP only; a device refuses them after any other protocol.
bool HasPorts(const ACLEntry& entry)
{
    return entry.mProtocol == kProtoTCP || entry.mProtocol == kProtoUDP;
}

void AppendIosPorts(std::string& out, uint32_t low, uint32_t high)
{
    if (low == CP_MIN_PORT && high == CP_MAX_PORT) return;
    out += ' ';
    AppendPortRange(out, low, high);
}

// A note's text on one command line: control characters (a line feed would end the command and let
// the rest reach the device as a command of its own) become blanks, carriage returns go.
std::string OneLine(std::string_view text, size_t limit)
{
    std::string line;
    line.reserve(std::min(text.size(), limit));
    for (char c : text) {
        if (c == '\r') continue;
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
        if (line.size() == limit) break;
    }
    return line;
}

std::string_view NoteOf(const ACLEntry& entry)
{
    return std::string_view(entry.mNotes, strnlen(entry.mNotes, kNoteSize));
}

// The remark lines of a note: one per line of the note, each cut to what IOS accepts. A piece of
// only blanks gives no line (IOS refuses a remark without text).
void AppendRemarks(RenderLines& out, const ACLEntry& entry, std::string_view prefix)
{
    const std::string_view note = NoteOf(entry);
    size_t start = 0;
    while (start <= note.size()) {
        size_t end = note.find('\n', start);
        if (end == std::string_view::npos) end = note.size();
        const std::string piece = OneLine(note.substr(start, end - start), kRemarkLength);
        if (piece.find_first_not_of(' ') != std::string::npos) {
            std::string line;
            line.reserve(prefix.size() + piece.size() + 8);
            line.append(prefix);
            line += " remark ";
            line += piece;
            out.push_back(std::move(line));
        }
        start = end + 1;
    }
}

}  // namespace

bool CiscoRenders(const ACLEntry& entry)
{
    // Dropping non-IPv4 entries removes the others, except IPv6 blocks whose length passes that
    // test: their last 32 bits are not an IPv4 address.
    return entry.mProtocol != kProtoICMPv6 && entry.IsIPv4Only();
}

std::string PortRangeText(uint32_t low, uint32_t high)
{
    std::string text;
    AppendPortRange(text, low, high);
    return text;
}

void RenderCiscoEntry(RenderLines& out, const ACLEntry& entry, std::string_view prefix, bool standard)
{
    if (!standard && entry.mEvaluate) {
        // The note names the reflexive list; it must stay one command line.
        out.push_back("evaluate " + OneLine(NoteOf(entry), kNoteSize));
        return;
    }
    if (entry.mNotes[0] != '\0') AppendRemarks(out, entry, prefix);

    const char* verb = nullptr;
    switch (entry.mAction) {
    case kActionPermit:
    case kActionRatelimit: verb = " permit "; break;   // a rate-limited packet is let through
    case kActionDeny: verb = " deny "; break;
    default: return;
    }
    std::string line;
    line.reserve(prefix.size() + 96);
    line.append(prefix);
    line += verb;
    if (standard) {
        AppendIosBlock(line, entry.mSourceAddress, entry.mSourceCIDR);
        out.push_back(std::move(line));
        return;
    }
    // IOS takes ports, "established" and ICMP types only in the tcp, udp and icmp forms; the
    // generic form with a protocol number reads addresses alone.
    switch (entry.mProtocol) {
    case kProtoAny: line += "IP"; break;
    case kProtoICMP: line += "icmp"; break;
    case kProtoTCP: line += "tcp"; break;
    case kProtoUDP: line += "udp"; break;
    default: AppendNumber(line, entry.mProtocol); break;
    }
    AppendIosBlock(line, entry.mSourceAddress, entry.mSourceCIDR);
    if (HasPorts(entry)) AppendIosPorts(line, entry.mSourcePort1, entry.mSourcePort2);
    AppendIosBlock(line, entry.mTargetAddress, entry.mTargetCIDR);
    if (HasPorts(entry)) AppendIosPorts(line, entry.mTargetPort1, entry.mTargetPort2);
    if (entry.mProtocol == kProtoICMP && entry.mICMPType != kICMPSplat) {
        if (entry.mICMPType == 0) {
            line += " Echo-reply";
        } else {
            line += ' ';
            AppendNumber(line, entry.mICMPType);
            if (entry.mICMPCode != kICMPSplat) {
                line += ' ';
                AppendNumber(line, entry.mICMPCode);
            }
        }
    }
    if (entry.mProtocol == kProtoTCP && entry.mTCPEstablished) {
        line += " established";
    } else if (entry.mLog) {
        line += " log";
    } else if (entry.mReflect) {
        line += " reflect ";
        line += OneLine(NoteOf(entry), kNoteSize);
    }
    out.push_back(std::move(line));
}

bool RenderCiscoAccessList(RenderLines& out, const ACLList* list, std::string_view name)
{
    if (!list) return true;
    ACLList storage;
    const ACLList* prepared = PrepareList(*list, storage, true);
    if (!prepared) return false;

    const std::string nameText(name);
    const bool standard = IsStandardListNumber(nameText.c_str());
    std::string prefix;
    if (standard) {
        prefix = "access-list " + nameText;
    } else {
        out.push_back("ip access-list extended " + nameText);
    }
    for (const ACLEntry* e = prepared->mHead; e; e = e->mNext)
        if (CiscoRenders(*e)) RenderCiscoEntry(out, *e, prefix, standard);
    return true;
}

void RenderPixEntry(RenderLines& out, const ACLEntry& entry, std::string_view name)
{
    if (!entry.IsIPv4Only()) return;
    if (entry.mProtocol == kProtoICMP && entry.mICMPCode != kICMPSplat) return;   // PIX cannot match a code

    const char* verb;
    switch (entry.mAction) {
    case kActionPermit:
        if (entry.mProtocol == kProtoTCP && entry.mTCPEstablished) {
            out.emplace_back("established tcp 0");
            return;
        }
        verb = " permit ";
        break;
    case kActionRatelimit: verb = " permit "; break;
    case kActionDeny: verb = " deny "; break;
    default: return;
    }

    std::string line;
    line.reserve(name.size() + 96);
    line += "access-list ";
    line.append(name);
    line += verb;
    switch (entry.mProtocol) {
    case kProtoAny: line += " ip"; break;
    case kProtoTCP: line += " tcp"; break;
    case kProtoUDP: line += " udp"; break;
    case kProtoICMP: line += " icmp"; break;   // a PIX reads an ICMP type only after "icmp"
    default: line += ' '; AppendNumber(line, entry.mProtocol); break;
    }
    AppendPixBlock(line, entry.mSourceAddress, entry.mSourceCIDR);
    line += ' ';
    if (HasPorts(entry)) AppendPortRange(line, entry.mSourcePort1, entry.mSourcePort2);
    AppendPixBlock(line, entry.mTargetAddress, entry.mTargetCIDR);
    line += ' ';
    if (HasPorts(entry)) AppendPortRange(line, entry.mTargetPort1, entry.mTargetPort2);
    if (entry.mProtocol == kProtoICMP && entry.mICMPType != kICMPSplat) {
        line += ' ';
        AppendNumber(line, entry.mICMPType);
    }
    if (entry.mLog) line += " log";
    out.push_back(std::move(line));
}

bool RenderPixAccessList(RenderLines& out, const ACLList* list, std::string_view name)
{
    if (!list) return true;
    ACLList storage;
    const ACLList* prepared = PrepareList(*list, storage, true);
    if (!prepared) return false;

    std::string header = "no access-list ";
    header.append(name);
    out.push_back(std::move(header));
    for (const ACLEntry* e = prepared->mHead; e; e = e->mNext) {
        // Reflexive TCP entries have no PIX form.
        if (e->mProtocol == kProtoTCP && (e->mReflect || e->mEvaluate)) continue;
        if (e->mProtocol == kProtoICMPv6) continue;
        RenderPixEntry(out, *e, name);
    }
    return true;
}
