/*
 * Reads and writes the access-list file image. Load7, Load6 and Load550 parse the 7.x, 6.00 and
 * 5.50 layouts into ACLEntry objects appended to an ACLList, and BuildListImage assembles a 7.x or
 * 6.00 image in a string that both SaveList overloads write out. A 6/7 record is read back by
 * ReadRecord only after ValidRecord accepts it, so both must agree with WriteRecord on every byte
 * position. Numbers are big-endian, except the object IDs held inside records, which are
 * little-endian. Each layout carries an Adler-32 checksum that the loaders compare before
 * reporting success.
 */
#include "model/aclfile.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <ostream>
#include <zlib.h>

#include "model/aclentry.h"
#include "model/acllist.h"
#include "support/cpassert.h"
#include "support/cpfile.h"

namespace {

// File magic at byte 0; the four-byte version tag follows at byte 4.
const char kMagic[4] = {'Q', 'A', 'C', 'L'};
// 7.x file header: magic, tag, block count at 8 and record size at 12; bytes 16..23 stay zero.
constexpr size_t kHeader7 = 24;
// Block header: type, ID and record count as big-endian words at 0, 4 and 8, then the list name
// from byte 12.
constexpr size_t kBlockHeader = 140;
// 6.00 header: magic, tag, name from byte 8, then checksum, record count and record-area length at
// 136, 140 and 144.
constexpr size_t kHeader6 = 148;
// 5.50 header: magic, tag, then checksum, record count and record-area length at 8, 12 and 16.
constexpr size_t kHeader550 = 20;

uint32_t Get32(const uint8_t* p)
{
    // Big-endian read: bytes 00 00 01 BB give 443.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Get16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}
uint64_t Get64(const uint8_t* p)
{
    return uint64_t(Get32(p)) << 32 | Get32(p + 4);
}
// Little-endian, used only for the object IDs kept inside a record.
uint32_t GetLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put64(uint8_t* p, uint64_t v)
{
    Put32(p, uint32_t(v >> 32));
    Put32(p + 4, uint32_t(v));
}
void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint32_t Adler(const uint8_t* data, size_t length)
{
    // adler32 with a null buffer returns the checksum's starting value, which each piece then
    // extends; an empty area yields that start value.
    uLong a = adler32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt; feed large areas in pieces.
    while (length > 0) {
        // Example: a 3 GiB area is fed as three pieces of 1 GiB.
        const uInt piece = uInt(std::min<size_t>(length, 1u << 30));
        a = adler32(a, data, piece);
        data += piece;
        length -= piece;
    }
    return uint32_t(a);
}

bool IsIcmp(uint8_t protocol)
{
    return protocol == kProtoICMP || protocol == kProtoICMPv6;
}

// Bits of record byte 37, telling which address or port fields hold an object ID instead of a
// value.
enum : uint8_t { kRefSourceNet = 1, kRefTargetNet = 2, kRefSourceSvc = 4, kRefTargetSvc = 8 };
// Bits of record byte 38.
enum : uint8_t { kOptReflect = 1, kOptEvaluate = 2, kOptLog = 4 };

// Writes one version 6/7 record into 240 zeroed bytes at `r`.
void WriteRecord(const ACLEntry& e, uint8_t* r)
{
    // Defaults that remain when a sublist record returns early: bytes 52..55 all 0xFF and both
    // upper port bounds 65535, so ValidRecord's port-range and bytes-52-to-55 checks pass for it.
    std::memset(r + 52, 0xFF, 4);
    Put16(r + 42, 0xFFFF);
    Put16(r + 46, 0xFFFF);
    // Notes occupy bytes 96..239; at most 143 characters are copied, so the zeroed buffer keeps a
    // terminator inside the field.
    std::memcpy(r + 96, e.mNotes, strnlen(e.mNotes, kMaxNoteLength));
    // A sublist reference stores only the flag at 36, the ID in bytes 0..3 and the note.
    if (e.mSublistRef) {
        r[36] = 1;
        PutLE32(r, e.mSublistID);
        return;
    }
    // With a network reference the ID takes the first four address bytes and the prefix byte stays
    // zero; without one the 16-byte block and its prefix length are stored.
    if (e.mSourceNetworkRef) {
        r[37] |= kRefSourceNet;
        PutLE32(r, e.mSourceNetworkID);
    } else {
        CP_ASSERT(e.mSourceCIDR <= 128);
        std::memcpy(r, e.mSourceAddress, 16);
        r[32] = uint8_t(e.mSourceCIDR);
    }
    if (e.mTargetNetworkRef) {
        r[37] |= kRefTargetNet;
        PutLE32(r + 16, e.mTargetNetworkID);
    } else {
        CP_ASSERT(e.mTargetCIDR <= 128);
        std::memcpy(r + 16, e.mTargetAddress, 16);
        r[33] = uint8_t(e.mTargetCIDR);
    }
    const bool except = e.mAction == kActionExcept;
    // Ports are kept only for TCP, UDP and except entries; the others get the full range 0..65535,
    // and any service reference of theirs is not stored.
    if (e.mProtocol != kProtoTCP && e.mProtocol != kProtoUDP && !except) {
        Put16(r + 40, 0);
        Put16(r + 42, 0xFFFF);
        Put16(r + 44, 0);
        Put16(r + 46, 0xFFFF);
    } else {
        // Except entries always store literal ranges, never service IDs.
        if (e.mSourceServiceRef && !except) {
            r[37] |= kRefSourceSvc;
            PutLE32(r + 40, e.mSourceServiceID);
        } else {
            Put16(r + 40, e.mSourcePort1);
            Put16(r + 42, e.mSourcePort2);
        }
        if (e.mTargetServiceRef && !except) {
            r[37] |= kRefTargetSvc;
            PutLE32(r + 44, e.mTargetServiceID);
        } else {
            Put16(r + 44, e.mTargetPort1);
            Put16(r + 46, e.mTargetPort2);
        }
    }
    if (e.mLog) r[38] |= kOptLog;
    // Evaluate records keep only addresses, ports, references, the log bit and the note; action,
    // protocol, counters and times are not written.
    if (e.mEvaluate) {
        r[38] |= kOptEvaluate;
        return;
    }
    if (e.mReflect) r[38] |= kOptReflect;
    r[34] = uint8_t(e.mAction);
    r[35] = e.mProtocol;
    // Bytes 48..55 default to 0xFF; byte 52 becomes 1 for an established-only TCP rule, and ICMP
    // rules overwrite 52..55 with type and code.
    std::memset(r + 48, 0xFF, 8);
    if (e.mProtocol == kProtoTCP && e.mTCPEstablished) r[52] = 1;
    if (IsIcmp(e.mProtocol)) {
        Put16(r + 52, e.mICMPType);
        Put16(r + 54, e.mICMPCode);
    }
    // Counters at 56 and 64, created at 76, expiration at 84, spare at 92; the gaps stay zero.
    Put64(r + 56, e.mCounters[0]);
    Put64(r + 64, e.mCounters[1]);
    Put32(r + 76, e.mCreated);
    Put32(r + 84, e.mExpiration);
    Put32(r + 92, e.mSpare);
}

// Checks a raw 6/7 record before ReadRecord runs. With strict set (main lists and sublists),
// non-TCP, non-ICMP records whose bytes 52..55 are not all 0xFF are also rejected, unless their
// action is except.
bool ValidRecord(const uint8_t* r, bool strict)
{
    // Reference bits fit in 4 bits and option bits in 3; evaluate records skip every other field
    // check.
    if (r[37] > 15 || r[38] > 7) return false;
    if (!(r[38] & kOptEvaluate)) {
        if (r[34] > 3 || r[32] > 128 || r[33] > 128) return false;
        // A port range must not be reversed, unless its bytes hold a service ID.
        if (!(r[37] & kRefSourceSvc) && Get16(r + 40) > Get16(r + 42)) return false;
        if (!(r[37] & kRefTargetSvc) && Get16(r + 44) > Get16(r + 46)) return false;
        static const uint8_t allFF[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        if (std::memcmp(r + 52, allFF, 4) != 0) {
            const uint8_t protocol = r[35];
            // Any type/code pair is accepted for ICMP.
            if (IsIcmp(protocol)) {
            } else if (protocol == kProtoTCP) {
                // TCP byte 52 must be 1 (established) or 0xFF; bytes 53..55 are not checked.
                if (r[52] != 1 && r[52] != 0xFF) return false;
            } else if (strict && r[34] != kActionExcept) {
                return false;
            }
        }
    }
    // The note field, bytes 96..239, must hold a terminator within its 144 bytes.
    return std::memchr(r + 96, 0, 144) != nullptr;
}

// Reads a validated version 6/7 record into a fresh entry.
std::unique_ptr<ACLEntry> ReadRecord(const uint8_t* r)
{
    auto e = std::make_unique<ACLEntry>();
    e->SetNotes(reinterpret_cast<const char*>(r + 96));
    // A sublist record carries only its ID and note.
    if (r[36]) {
        e->mSublistRef = true;
        e->mSublistID = GetLE32(r);
        return e;
    }
    const uint8_t refs = r[37], options = r[38];
    e->mSourceNetworkRef = refs & kRefSourceNet;
    e->mTargetNetworkRef = refs & kRefTargetNet;
    e->mSourceServiceRef = refs & kRefSourceSvc;
    e->mTargetServiceRef = refs & kRefTargetSvc;
    // IDs are read from the same bytes WriteRecord used for them.
    if (e->mSourceNetworkRef) e->mSourceNetworkID = GetLE32(r);
    if (e->mTargetNetworkRef) e->mTargetNetworkID = GetLE32(r + 16);
    if (e->mSourceServiceRef) e->mSourceServiceID = GetLE32(r + 40);
    if (e->mTargetServiceRef) e->mTargetServiceID = GetLE32(r + 44);
    e->mReflect = options & kOptReflect;
    e->mEvaluate = options & kOptEvaluate;
    e->mLog = options & kOptLog;
    // Evaluate records end here, leaving action, protocol, ports and counters at the ACLEntry
    // defaults.
    if (e->mEvaluate) return e;

    // A stored ratelimit action (1) is read back as permit; 0, 2 and 3 are kept.
    e->mAction = r[34] == kActionRatelimit ? uint32_t(kActionPermit) : uint32_t(r[34]);
    e->mProtocol = r[35];
    // SetSource masks the block to its prefix; a network-reference record has prefix 0 there, so
    // its ID bytes are masked away.
    e->SetSource(r, r[32]);
    e->SetTarget(r + 16, r[33]);
    if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP || e->mAction == kActionExcept) {
        // Under a service reference these bytes hold the object's ID, not a range.
        if (!e->mSourceServiceRef) {
            e->mSourcePort1 = Get16(r + 40);
            e->mSourcePort2 = Get16(r + 42);
        }
        if (!e->mTargetServiceRef) {
            e->mTargetPort1 = Get16(r + 44);
            e->mTargetPort2 = Get16(r + 46);
        }
    }
    if (IsIcmp(e->mProtocol)) {
        e->mICMPType = Get16(r + 52);
        // A wildcard type forces a wildcard code, whatever byte 54 holds.
        e->mICMPCode = e->mICMPType == kICMPSplat ? kICMPSplat : Get16(r + 54);
    }
    // Byte 52 equals 1 only for an established-only TCP rule.
    e->mTCPEstablished = e->mProtocol == kProtoTCP && r[52] == 1;
    e->mCounters[0] = Get64(r + 56);
    e->mCounters[1] = Get64(r + 64);
    e->mCreated = Get32(r + 76);
    e->mExpiration = Get32(r + 84);
    e->mSpare = Get32(r + 92);
    return e;
}

// Appends a block header and one record per entry. The string is resized, and so zeroed, before
// the pointer is taken, since resizing may move its buffer; the count written is the number of
// entries actually walked.
void AppendBlock(std::string& image, uint32_t type, const ACLList& list, size_t recordSize)
{
    const size_t start = image.size();
    image.resize(start + kBlockHeader + list.Count() * recordSize, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(image.data()) + start;
    uint32_t count = 0;
    uint8_t* r = p + kBlockHeader;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext, r += recordSize, ++count) WriteRecord(*e, r);
    Put32(p, type);
    Put32(p + 4, list.mID);
    Put32(p + 8, count);
    // At most kListNameSize - 1 bytes are copied into the zeroed field, so the name stays
    // terminated.
    std::memcpy(p + 12, list.mName, strnlen(list.mName, kListNameSize - 1));
}

size_t CountAll(const ACLList::ObjectArray& objects)
{
    size_t n = 0;
    // Sized with the 241-byte record, so the estimate covers either 7.x record size.
    for (const auto& o : objects) n += kBlockHeader + o->Count() * kRecordSize710;
    return n;
}

// Reads each block into the main list or the object list found for its ID, validating and
// appending record by record, so records before a bad one stay appended; the version is set only
// after the checksum matches.
bool Load7(ACLList& list, const uint8_t* data, size_t length)
{
    if (length < kHeader7) return false;
    const bool v710 = std::memcmp(data + 4, "7.10", 4) == 0;
    // A record size of 0 means 240; a smaller one is rejected, and with a larger one the bytes
    // past 241 are ignored.
    uint32_t recordSize = Get32(data + 12);
    if (recordSize == 0) recordSize = kRecordSize;
    if (recordSize < kRecordSize) return false;
    const uint32_t blocks = Get32(data + 8);
    size_t pos = kHeader7;
    for (uint32_t b = 0; b < blocks; ++b) {
        // pos never passes length, so these subtractions cannot wrap.
        if (length - pos < kBlockHeader) return false;
        const uint8_t* h = data + pos;
        const uint32_t type = Get32(h);
        if (type > kListService) return false;
        const uint32_t id = Get32(h + 4);
        const uint64_t count = Get32(h + 8);
        ACLList* target = &list;
        if (type == kListSublist)
            target = list.FindSublist(id, true);
        else if (type == kListNetwork)
            target = list.FindNetwork(id, true);
        else if (type == kListService)
            target = list.FindService(id, true);
        if (!target) return false;
        target->mID = id;
        std::memcpy(target->mName, h + 12, kListNameSize);
        target->mName[kListNameSize - 1] = '\0';
        pos += kBlockHeader;
        // count is 64-bit, so count * recordSize cannot overflow; 1000 records of 241 bytes need
        // 241000 bytes after the header.
        if (count * recordSize > length - pos) return false;
        // Main lists and sublists get the strict record check; network and service lists do not.
        const bool strict = type == kListMain || type == kListSublist;
        for (uint64_t i = 0; i < count; ++i, pos += recordSize) {
            // A zeroed 241-byte copy: a 240-byte record gets a zero final byte, and a longer one
            // is cut.
            uint8_t record[kRecordSize710] = {};
            std::memcpy(record, data + pos, std::min<size_t>(recordSize, kRecordSize710));
            if (!ValidRecord(record, strict)) return false;
            target->Append(ReadRecord(record));
        }
    }
    // The checksum follows the last block and covers everything from the magic up to it; bytes
    // after it are ignored.
    if (length - pos < 4 || Get32(data + pos) != Adler(data, pos)) return false;
    // Only 7.10 and 7.00 reach here, so the tag alone picks the version.
    list.mVersion = v710 ? 710 : 700;
    return true;
}

bool Load6(ACLList& list, const uint8_t* data, size_t length)
{
    if (length < kHeader6) return false;
    std::memcpy(list.mName, data + 8, kListNameSize);
    list.mName[kListNameSize - 1] = '\0';
    const uint32_t checksum = Get32(data + 136);
    const uint64_t count = Get32(data + 140);
    const uint64_t area = Get32(data + 144);
    // The record area must be exactly count × 240 bytes and fit the data: 3 records need area 720
    // and at least 868 bytes in all.
    if (area > length - kHeader6 || area != count * kRecordSize) return false;
    const uint8_t* records = data + kHeader6;
    // Unlike 7.x, the checksum covers only the record area.
    if (Adler(records, area) != checksum) return false;
    // Every record is validated before any is appended, so a bad record is found before the list
    // gains entries from this file.
    for (uint64_t i = 0; i < count; ++i)
        if (!ValidRecord(records + i * kRecordSize, true)) return false;
    for (uint64_t i = 0; i < count; ++i) list.Append(ReadRecord(records + i * kRecordSize));
    list.mVersion = 600;
    return true;
}

bool Valid550(const uint8_t* r)
{
    // 5.50 records are IPv4 only: prefix lengths at 7 and 16 reach at most 32, action at most 3
    // and direction at most 2; bytes 25..28 may differ from all 0xFF only for ICMP or for TCP with
    // byte 25 at 1 or 0xFF.
    if (r[0] > 3 || r[1] > 2 || r[7] > 32 || r[16] > 32) return false;
    if (Get16(r + 8) > Get16(r + 10) || Get16(r + 17) > Get16(r + 19)) return false;
    static const uint8_t allFF[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    if (std::memcmp(r + 25, allFF, 4) != 0) {
        const bool icmp = r[2] == kProtoICMP;
        const bool tcp = r[2] == kProtoTCP && (r[25] == 1 || r[25] == 0xFF);
        if (!icmp && !tcp) return false;
    }
    // The note starts at byte 33 and must end within the record's 176 bytes.
    return std::memchr(r + 33, 0, kMaxNoteLength) != nullptr;
}

std::unique_ptr<ACLEntry> Read550(const uint8_t* r)
{
    auto e = std::make_unique<ACLEntry>();
    e->mAction = r[0] == kActionRatelimit ? uint32_t(kActionPermit) : uint32_t(r[0]);
    e->mProtocol = r[2];
    // The IPv4 prefix becomes 96 plus its length, so /24 is stored as 120.
    e->SetSourceIPv4(Get32(r + 3), std::min<int>(r[7], 32));
    e->SetTargetIPv4(Get32(r + 12), std::min<int>(r[16], 32));
    // Unlike 6/7 records, except entries here take no ports.
    if (e->mProtocol == kProtoTCP || e->mProtocol == kProtoUDP) {
        e->mSourcePort1 = Get16(r + 8);
        e->mSourcePort2 = Get16(r + 10);
        e->mTargetPort1 = Get16(r + 17);
        e->mTargetPort2 = Get16(r + 19);
    }
    if (IsIcmp(e->mProtocol)) {
        e->mICMPType = Get16(r + 25);
        e->mICMPCode = e->mICMPType == kICMPSplat ? kICMPSplat : Get16(r + 27);
    }
    e->mTCPEstablished = e->mProtocol == kProtoTCP && r[25] == 1;
    // 5.50 records carry no counters, creation time or references.
    e->mExpiration = Get32(r + 29);
    e->SetNotes(reinterpret_cast<const char*>(r + 33));
    return e;
}

bool Load550(ACLList& list, const uint8_t* data, size_t length, bool incoming, bool outgoing)
{
    CP_ASSERT(incoming || outgoing);
    if (length < kHeader550) return false;
    const uint32_t checksum = Get32(data + 8);
    const uint64_t count = Get32(data + 12);
    const uint64_t area = Get32(data + 16);
    if (area > length - kHeader550 || area != count * kRecordSize550) return false;
    const uint8_t* records = data + kHeader550;
    if (Adler(records, area) != checksum) return false;
    for (uint64_t i = 0; i < count; ++i)
        if (!Valid550(records + i * kRecordSize550)) return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* r = records + i * kRecordSize550;
        const uint8_t direction = r[1];
        // Direction 1 records are kept only for an incoming interface, 2 only for an outgoing one;
        // 0 is always kept.
        if ((direction == 1 && !incoming) || (direction == 2 && !outgoing)) continue;
        list.Append(Read550(r));
    }
    list.mVersion = 500;
    return true;
}

}  // namespace

namespace {

bool UsesObjects(const ACLList& list)
{
    // True when the list has object lists or any entry refers to one.
    if (list.HasObjects()) return true;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext)
        if (e->HasReference()) return true;
    return false;
}

// Writes the 6.00 image of the entries as they stand; both callers pass a list without references.
void Image600(const ACLList& list, std::string& image)
{
    const size_t count = list.Count();
    image.assign(kHeader6 + count * kRecordSize, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(image.data());
    std::memcpy(p, kMagic, 4);
    std::memcpy(p + 4, "6.00", 4);
    std::memcpy(p + 8, list.mName, strnlen(list.mName, kListNameSize - 1));
    uint8_t* r = p + kHeader6;
    for (const ACLEntry* e = list.mHead; e; e = e->mNext, r += kRecordSize) WriteRecord(*e, r);
    // Checksum over the records alone, matching Load6.
    Put32(p + 136, Adler(p + kHeader6, count * kRecordSize));
    Put32(p + 140, uint32_t(count));
    Put32(p + 144, uint32_t(count * kRecordSize));
}

}  // namespace

bool ExpandReferences(ACLList& list)
{
    if (!UsesObjects(list)) return true;
    // Object lists are cleared only after all three expansions succeed; on failure the list keeps
    // them.
    if (!list.ExpandSublists() || !list.ExpandNetworks() || !list.ExpandServices()) return false;
    list.mSublists.clear();
    list.mNetworks.clear();
    list.mServices.clear();
    return true;
}

bool IsAccessListFile(const uint8_t* bytes, size_t length)
{
    // Needs the magic plus a four-byte version tag.
    return bytes && length >= 8 && std::memcmp(bytes, kMagic, 4) == 0;
}

std::optional<size_t> AccessListImageLength(const uint8_t* data, size_t length)
{
    if (!IsAccessListFile(data, length)) return std::nullopt;
    const uint8_t* tag = data + 4;
    if (std::memcmp(tag, "6.00", 4) == 0 || std::memcmp(tag, "5.50", 4) == 0) {
        // For 6.00 and 5.50 the area length is the header's last word: a 6.00 header giving 480
        // yields an image of 628 bytes.
        const size_t head = tag[0] == '6' ? kHeader6 : kHeader550;
        if (length < head) return std::nullopt;
        const uint64_t area = Get32(data + head - 4);
        if (area > length - head) return std::nullopt;
        return head + size_t(area);
    }
    if (std::memcmp(tag, "7.10", 4) == 0 || std::memcmp(tag, "7.00", 4) == 0) {
        if (length < kHeader7) return std::nullopt;
        const uint64_t blocks = Get32(data + 8);
        // Record size 0 means 240, as in Load7; 64-bit arithmetic keeps records × size from
        // overflowing.
        uint64_t recordSize = Get32(data + 12);
        if (recordSize == 0) recordSize = kRecordSize;
        uint64_t at = kHeader7;
        for (uint64_t b = 0; b < blocks; ++b) {
            if (length - at < kBlockHeader) return std::nullopt;
            const uint64_t records = Get32(data + at + 8);
            at += kBlockHeader;
            if (records * recordSize > length - at) return std::nullopt;
            at += records * recordSize;
        }
        if (length - at < 4) return std::nullopt;
        // Plus the four checksum bytes; neither record contents nor the checksum are checked here.
        return size_t(at + 4);
    }
    return std::nullopt;
}

bool BuildListImage(ACLList& list, uint32_t version, std::string& image)
{
    image.clear();
    try {
        // Version 7 is written as 7.00.
        if (version == 710 || version == 700 || version == 7) {
            const bool v710 = version == 710;
            const size_t recordSize = v710 ? kRecordSize710 : kRecordSize;
            list.mVersion = v710 ? 710 : 700;
            list.mRecordSize = uint32_t(recordSize);
            // Renumbering happens before any record is written.
            list.Renumber();
            // The whole size is reserved up front, yet pointers into the string are still
            // re-fetched after every resize.
            image.reserve(kHeader7 + kBlockHeader + list.Count() * recordSize + CountAll(list.mSublists) +
                          CountAll(list.mNetworks) + CountAll(list.mServices) + 4);
            image.resize(kHeader7, '\0');
            uint8_t* h = reinterpret_cast<uint8_t*>(image.data());
            std::memcpy(h, kMagic, 4);
            std::memcpy(h + 4, v710 ? "7.10" : "7.00", 4);
            Put32(h + 8, uint32_t(1 + list.mSublists.size() + list.mNetworks.size() + list.mServices.size()));
            // 7.00 stores 0 for the record size, which readers take as 240.
            Put32(h + 12, v710 ? uint32_t(kRecordSize710) : 0);
            // The main list is always the first block, which is why the block count is 1 plus the
            // object lists.
            AppendBlock(image, kListMain, list, recordSize);
            // Each object list is written with the kind of the array it lives in, which is how it
            // is read back.
            for (const auto& o : list.mSublists) AppendBlock(image, kListSublist, *o, recordSize);
            for (const auto& o : list.mNetworks) AppendBlock(image, kListNetwork, *o, recordSize);
            for (const auto& o : list.mServices) AppendBlock(image, kListService, *o, recordSize);
            const size_t body = image.size();
            image.resize(body + 4, '\0');
            uint8_t* p = reinterpret_cast<uint8_t*>(image.data());
            // The checksum covers the header and every block.
            Put32(p + body, Adler(p, body));
            return true;
        }
        if (version == 600 || version == 6) {
            list.mVersion = 600;
            list.Renumber();
            if (!UsesObjects(list)) {
                Image600(list, image);
                return true;
            }
            // 6.00 has no object lists: a reference kept in the image would stand for nothing.
            ACLList plain;
            // Expansion runs on a copy, so the caller's list keeps its objects and references.
            if (!plain.CopyFrom(list) || !ExpandReferences(plain)) return false;
            Image600(plain, image);
            return true;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory gives false with an empty image.
        image.clear();
    }
    return false;
}

bool SaveList(ACLList& list, std::ostream& out, uint32_t version)
{
    std::string image;
    if (!BuildListImage(list, version, image)) return false;
    out.write(image.data(), std::streamsize(image.size()));
    out.flush();
    // The stream state after write and flush decides the result.
    return bool(out);
}

bool SaveList(ACLList& list, const char* path, uint32_t version)
{
    std::string image;
    if (!BuildListImage(list, version, image)) return false;
    return cpWriteFile(path, image.data(), image.size(), true);
}

bool LoadList(ACLList& list, const uint8_t* data, size_t length, bool incomingInterface, bool outgoingInterface)
{
    if (!IsAccessListFile(data, length)) return false;
    try {
        const uint8_t* tag = data + 4;
        // A version tag not listed here gives false.
        if (std::memcmp(tag, "7.10", 4) == 0 || std::memcmp(tag, "7.00", 4) == 0) return Load7(list, data, length);
        if (std::memcmp(tag, "6.00", 4) == 0) return Load6(list, data, length);
        if (std::memcmp(tag, "5.50", 4) == 0)
            return Load550(list, data, length, incomingInterface, outgoingInterface);
    } catch (const std::bad_alloc&) {
    }
    return false;
}

bool LoadList(ACLList& list, std::istream& in)
{
    std::string image;
    // Reads in 2048-byte pieces; the final partial read fails yet leaves gcount above 0, so its
    // bytes are still appended.
    char piece[2048];
    while (in.read(piece, sizeof piece) || in.gcount() > 0) image.append(piece, size_t(in.gcount()));
    // bad() marks a read error; the eof and fail that end the loop do not count.
    if (in.bad()) return false;
    // Stream and path loads keep the records of both directions.
    return LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size());
}

bool LoadList(ACLList& list, const char* path)
{
    std::string image;
    // A null path gives false without reading.
    if (!path || !cpReadFile(path, image)) return false;
    return LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size());
}
