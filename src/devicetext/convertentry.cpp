// Converting one entry text (the words after the list name) into an entry. Both dialects share
// this; they differ only in the normal form of a mask and in the PIX "interface" address.

#include <algorithm>
#include <bit>
#include <memory>

#include "devicetext/convert.h"
#include "devicetext/import_detail.h"
#include "model/acltext.h"
#include "support/cptext.h"

namespace {

using import_detail::IsDecimal;
using import_detail::ParseDotted;

bool Is(std::string_view word, std::string_view keyword)
{
    return cpEqualNoCase(word, keyword);
}

// The table parsers read NUL-terminated text; a word holding a NUL byte names nothing.
std::optional<std::string> TableKey(std::string_view word)
{
    // A NUL inside the word would cut it short for the C-string parsers, so such a word gets no
    // key and matches nothing.
    if (word.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(word);
}

unsigned LookupProtocol(std::string_view word)
{
    const auto key = TableKey(word);
    // Both a word holding a NUL and an unknown name yield kNoSuchProtocol, which ConvertText takes
    // to mean a standard entry.
    return key ? ParseProtocol(key->c_str()) : kNoSuchProtocol;
}

}  // namespace

bool Convert::ConvertEntryText(std::string_view text)
{
    // Cutting at the NUL keeps a text given on its own in step with a line read by ParseList,
    // which cuts lines the same way.
    text = text.substr(0, text.find('\0'));   // as far as a configuration line would reach
    ++mInputLineNumber;
    mCurrentLine = text;
    const size_t made = ConvertText(text);
    mOutputLineNumber += uint32_t(made);
    return made != 0;
}

// Converts the text and, on success, appends its entries.
size_t Convert::ConvertText(std::string_view text)
{
    // Words are views into text, which must therefore stay valid until the entries are made; runs
    // of white space separate them, so no word is empty.
    mWords.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && cpIsSpace(text[pos])) ++pos;
        const size_t start = pos;
        while (pos < text.size() && !cpIsSpace(text[pos])) ++pos;
        if (pos > start) mWords.push_back(text.substr(start, pos - start));
    }
    // A blank text makes nothing and logs nothing.
    if (mWords.empty()) return 0;

    const std::string_view action = mWords[0];
    auto entry = std::make_unique<ACLEntry>();
    if (Is(action, "permit")) {
        entry->mAction = kActionPermit;
    } else if (Is(action, "deny")) {
        entry->mAction = kActionDeny;
    } else if (Is(action, "remark")) {
        // A remark makes no entry; it only sets the note for the entries after it.
        TakeRemark(text, action);
        return 0;
    } else {
        Error("Parsing " + std::string(action) + ": Expecting permit, deny, or remark");
        return 0;
    }

    size_t i = 1;
    if (i >= mWords.size()) {
        Error("Missing or invalid address field");
        return 0;
    }
    const std::string_view protocolWord = mWords[i];
    unsigned protocol = LookupProtocol(protocolWord);
    // "any" is taken as the protocol only under a named extended header; elsewhere it falls to the
    // standard branch and is read as the source address "any".
    if (protocol == kNoSuchProtocol && mExtendedHeader && Is(protocolWord, "any")) protocol = kProtoAny;

    PortRanges sourcePorts, targetPorts;
    if (protocol != kNoSuchProtocol) {
        entry->mProtocol = uint8_t(protocol);
        ++i;
        Address source, target;
        // The extended fields come in this order: source address, source ports, target address,
        // target ports. Each reader advances i and logs its own error when it fails.
        if (!ReadAddress(i, Side::Source, true, false, source)) return 0;
        entry->SetSourceIPv4(source.ipv4, source.prefix);
        if (!ReadPorts(i, entry->mProtocol, sourcePorts)) return 0;
        if (!ReadAddress(i, Side::Target, true, false, target)) return 0;
        // A fresh target means no address word followed; the entry then keeps its default target
        // block.
        if (!target.fresh) entry->SetTargetIPv4(target.ipv4, target.prefix);
        if (!ReadPorts(i, entry->mProtocol, targetPorts)) return 0;
    } else {
        // A standard entry: the word is its source address.
        Address source;
        // The read is quiet, so a bad word is reported once, as an invalid protocol, rather than
        // also as an address error.
        if (!ReadAddress(i, Side::Source, false, true, source)) {
            Error("Invalid protocol: " + std::string(protocolWord));
            return 0;
        }
        entry->SetSourceIPv4(source.ipv4, source.prefix);
    }
    // ReadPorts did nothing for ICMP, so the type and code are read straight after the target
    // address.
    if (entry->mProtocol == kProtoICMP) ReadIcmp(i, *entry);
    if (!ReadOptions(i, *entry)) return 0;

    // The pending remark goes to every entry after it until another remark replaces it.
    if (mPendingRemark) entry->SetNotes(mPendingRemark->c_str());
    // Every combination of the source and target ranges ("neq" on both sides gives four).
    size_t made = 0;
    // Example: "neq 80" on both sides gives two source ranges and two target ranges, so four
    // entries; a plain entry has one range on each side and gives one entry.
    for (int s = 0; s < sourcePorts.count; ++s) {
        for (int t = 0; t < targetPorts.count; ++t) {
            auto copy = std::make_unique<ACLEntry>(*entry);
            copy->mSourcePort1 = sourcePorts.low[s];
            copy->mSourcePort2 = sourcePorts.high[s];
            copy->mTargetPort1 = targetPorts.low[t];
            copy->mTargetPort2 = targetPorts.high[t];
            Append(std::move(copy));
            ++made;
        }
    }
    return made;
}

void Convert::TakeRemark(std::string_view text, std::string_view keyword)
{
    // keyword is a view into text, so its offset in text shows where the remark starts; the rest
    // keeps its inner spacing.
    size_t pos = size_t(keyword.data() - text.data()) + keyword.size();
    while (pos < text.size() && cpIsSpace(text[pos])) ++pos;
    const std::string_view remark = text.substr(pos);
    // "remark end" leaves the pending note as it was.
    if (Is(remark, "end")) return;
    std::string note(remark);
    for (char& c : note) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes outside printable ASCII become spaces, so the note holds no control characters.
        if (u < 0x20 || u > 0x7E) c = ' ';
    }
    mPendingRemark = std::move(note);
}

bool Convert::ReadAddress(size_t& i, Side side, bool alternatives, bool quiet, Address& out)
{
    // out starts as the default (address 0, prefix 0, not fresh), which is what "any" and
    // "interface" leave.
    out = Address{};
    auto fail = [&](const std::string& message) {
        if (!quiet) Error(message);
        return false;
    };
    if (i >= mWords.size()) return fail("Missing or invalid address field");
    const std::string_view word = mWords[i];

    // On PIX, "interface" may be followed by "inside" or "outside", which is consumed too; the
    // address stays the default.
    if (mPix && Is(word, "interface")) {
        ++i;
        if (i < mWords.size() && (Is(mWords[i], "inside") || Is(mWords[i], "outside"))) ++i;
        return true;
    }
    if (Is(word, "any")) {
        ++i;
        return true;
    }
    if (Is(word, "host")) {
        ++i;
        if (i >= mWords.size()) return fail("Missing or invalid address field");
        const auto host = ParseDotted(mWords[i]);
        if (!host) return fail("Invalid address: " + std::string(mWords[i]));
        ++i;
        out.ipv4 = *host;
        out.prefix = 32;
        return true;
    }
    if (const auto address = ParseDotted(word)) {
        ++i;
        out.ipv4 = *address;
        out.prefix = 32;
        // A dotted address at the very end is a host in a standard entry, but an extended entry
        // needs a mask word after it, so the read fails there.
        if (i >= mWords.size()) return alternatives ? fail("Invalid mask: ") : true;
        const std::string_view mask = mWords[i];
        // In a standard entry a word that is not even dotted (an option such as "log") follows a
        // host address; it is no mask to complain about.
        if (!alternatives && !ParseDotted(mask)) return true;
        // IOS masks are read first as wildcards and PIX masks first as netmasks; the other form is
        // the fallback below.
        const bool wildcardForm = !mPix;
        int prefix = 0;
        if (CheckMask(mask, wildcardForm, prefix)) {
            ++i;
            out.prefix = prefix;
            return true;
        }
        if (!alternatives) return true;   // a host; the word stays for what follows
        if (CheckMask(mask, !wildcardForm, prefix)) {
            ++i;
            out.prefix = prefix;
            if (!quiet)
                Warning("Warning: non-CIDR mask " + std::string(mask) + " treated as CIDR " + std::to_string(prefix));
            return true;
        }
        return fail("Invalid mask: " + std::string(mask));
    }
    // On the target side a missing address is allowed and consumes nothing; the caller then keeps
    // the default target.
    if (side == Side::Target) {
        out.fresh = true;
        return true;
    }
    return fail("Missing or invalid address field");
}

bool Convert::CheckMask(std::string_view word, bool wildcardForm, int& prefix)
{
    const auto mask = ParseDotted(word);
    if (!mask) {
        // Both refusals log an error and count it, whichever caller asked.
        Error("Netmask is not in ipv4 dot notation");
        return false;
    }
    const uint32_t v = wildcardForm ? *mask : ~*mask;
    if ((v & (v + 1)) != 0) {
        Error("Netmask is not valid");
        return false;
    }
    prefix = std::popcount(~v);
    return true;
}

bool Convert::ReadPortValue(std::string_view word, uint32_t& port) const
{
    // "dnsix" is answered here directly as 195, before the general parser is consulted.
    if (Is(word, "dnsix")) {
        port = 195;
        return true;
    }
    // Plain numbers are by far the most common; the general parser handles names and the rest.
    uint64_t value = 0;
    if (IsDecimal(word)) {
        // A number past the last port is no port (it is not the last port either).
        if (word.size() > 19 || !cpDecimalInRange(word, 0, CP_MAX_PORT, &value)) return false;
        port = uint32_t(value);
        return true;
    }
    const auto key = TableKey(word);
    return key && ParsePort(key->c_str(), &port);
}

bool Convert::ReadPorts(size_t& i, uint8_t protocol, PortRanges& out)
{
    out = PortRanges{};
    uint32_t& low = out.low[0];
    uint32_t& high = out.high[0];
    // Only TCP and UDP take ports; for other protocols, and when no words remain, the default full
    // range stays and nothing is consumed.
    if (protocol != kProtoTCP && protocol != kProtoUDP) return true;
    if (i >= mWords.size()) return true;
    const std::string_view word = mWords[i];

    // The operator's value(s): false after logging when missing or not a port.
    auto value = [&](uint32_t& port) {
        if (i >= mWords.size()) {
            Error("Missing port value");
            return false;
        }
        if (!ReadPortValue(mWords[i], port)) {
            Error("Invalid port value");
            return false;
        }
        ++i;
        return true;
    };
    uint32_t p = 0;
    if (Is(word, "eq") || word == "=") {
        ++i;
        if (!value(p)) return false;
        low = high = p;
    } else if (Is(word, "lt") || word == "<") {
        ++i;
        if (!value(p)) return false;
        // "lt" the first port and "gt" the last port would leave no port at all, so both are
        // refused rather than wrapping.
        if (p == CP_MIN_PORT) {
            Error("Invalid port value");
            return false;
        }
        high = p - 1;
    } else if (Is(word, "gt") || word == ">") {
        ++i;
        if (!value(p)) return false;
        if (p == CP_MAX_PORT) {
            Error("Invalid port value");
            return false;
        }
        low = p + 1;
    } else if (Is(word, "range")) {
        ++i;
        // Both range values must be present before either is read.
        if (i + 1 >= mWords.size()) {
            Error("Missing port value");
            return false;
        }
        uint32_t q = 0;
        if (!value(p) || !value(q)) return false;
        if (p > q) {
            Error("Invalid port value");
            return false;
        }
        low = p;
        high = q;
    } else if (Is(word, "neq")) {
        // Every port but one: the ranges below and above it.
        ++i;
        if (!value(p)) return false;
        // Example: "neq 0" gives only the range above 0, while "neq 80" gives both the range below
        // 80 and the range above it.
        out.count = 0;
        if (p > CP_MIN_PORT) {
            out.low[out.count] = CP_MIN_PORT;
            out.high[out.count++] = p - 1;
        }
        if (p < CP_MAX_PORT) {
            out.low[out.count] = p + 1;
            out.high[out.count++] = CP_MAX_PORT;
        }
    } else if (ReadPortValue(word, p)) {
        // A bare port with no operator counts as an "eq" value.
        ++i;
        low = high = p;
    } else if (IsDecimal(word)) {
        // A number that is no port is an error; any other word stays in place for the next address
        // or the options.
        Error("Invalid port value");
        return false;
    }
    return true;
}

void Convert::ReadIcmp(size_t& i, ACLEntry& entry)
{
    // Without a type or a name, the entry matches every ICMP type and code.
    entry.mICMPType = kICMPSplat;
    entry.mICMPCode = kICMPSplat;
    uint64_t type = 0, code = 0;
    // A decimal type from 0 to 255 may be followed by a decimal code; any other word is tried as a
    // message name below.
    if (i < mWords.size() && cpDecimalInRange(mWords[i], 0, 255, &type)) {
        entry.mICMPType = uint16_t(type);
        ++i;
        if (i < mWords.size() && cpDecimalInRange(mWords[i], 0, 255, &code)) {
            entry.mICMPCode = uint16_t(code);
            ++i;
        }
    } else if (i < mWords.size()) {
        // The message names are all lower case; device keywords are not case-sensitive, and the
        // program's own IOS export writes "Echo-reply".
        uint16_t t = kICMPSplat, c = kICMPSplat;
        auto key = TableKey(mWords[i]);
        if (key) {
            for (char& ch : *key) ch = cpToLower(ch);
        }
        // An unknown name leaves type and code at the wildcard and the word unconsumed, so
        // ReadOptions will refuse it.
        if (key && ParseIcmp(false, key->c_str(), &t, &c)) {
            entry.mICMPType = t;
            entry.mICMPCode = c;
            ++i;
        }
    }
}

bool Convert::ReadOptions(size_t i, ACLEntry& entry)
{
    // Each remaining word must be a known option; the first other word fails the entry with an
    // error, and nothing is appended.
    for (; i < mWords.size(); ++i) {
        const std::string_view word = mWords[i];
        if (Is(word, "log") || Is(word, "log-input") || Is(word, "log-output")) {
            entry.mLog = true;
            continue;
        }
        // "established" is accepted for TCP entries only; on any other protocol it falls to the
        // error below.
        if (Is(word, "established") && entry.mProtocol == kProtoTCP) {
            entry.mTCPEstablished = true;
            continue;
        }
        Error("Cannot convert option: " + std::string(word));
        return false;
    }
    return true;
}
