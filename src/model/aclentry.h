#pragma once
// One rule of an access list. IPv4 and IPv6 share one 128-bit representation: an IPv4 block is
// ::a.b.c.d with prefix length 96 + the IPv4 prefix length.

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr uint32_t CP_MIN_PORT = 0;
constexpr uint32_t CP_MAX_PORT = 65535;
constexpr int CP_MAX_CIDR = 128;
constexpr uint16_t kICMPSplat = 65535;
constexpr size_t kNoteSize = 144;          // note field with its terminator
constexpr size_t kMaxNoteLength = kNoteSize - 1;

enum ACLAction : uint32_t {
    kActionPermit = 0,
    kActionRatelimit = 1,
    kActionDeny = 2,
    kActionExcept = 3,
};

enum : uint8_t {
    kProtoAny = 0,
    kProtoICMP = 1,
    kProtoTCP = 6,
    kProtoUDP = 17,
    kProtoICMPv6 = 58,
};

// Address helpers over 16-byte network-order blocks.
void MaskToPrefix(uint8_t address[16], int prefixLength);
bool BlocksOverlap(const uint8_t a[16], int prefixA, const uint8_t b[16], int prefixB);
bool IsAnyAddress(const uint8_t address[16], int prefixLength);
// True when the first 12 bytes are zero (the IPv4-compatible form).
bool IsIPv4Form(const uint8_t address[16]);
// The 16-byte form of an IPv4 address given in host order (0x0A000000 is 10.0.0.0).
void IPv4ToBlock(uint32_t ipv4, uint8_t address[16]);
uint32_t BlockToIPv4(const uint8_t address[16]);

class ACLEntry {
public:
    uint32_t mAction = kActionPermit;
    uint8_t mProtocol = 0;
    uint8_t mSourceAddress[16] = {};
    int32_t mSourceCIDR = 0;
    uint32_t mSourcePort1 = CP_MIN_PORT;
    uint32_t mSourcePort2 = CP_MAX_PORT;
    uint8_t mTargetAddress[16] = {};
    int32_t mTargetCIDR = 0;
    uint32_t mTargetPort1 = CP_MIN_PORT;
    uint32_t mTargetPort2 = CP_MAX_PORT;
    uint16_t mICMPType = kICMPSplat;
    uint16_t mICMPCode = kICMPSplat;
    bool mTCPEstablished = false;
    char mNotes[kNoteSize] = {};
    ACLEntry* mNext = nullptr;
    ACLEntry* mPrev = nullptr;
    uint32_t mIndex = 0;
    uint64_t mCounters[2] = {0, 0};
    uint32_t mExpiration = 0;
    uint32_t mSpare = 0;
    uint32_t mCreated = 0;
    bool mSublistRef = false;
    uint32_t mSublistID = 0;
    bool mSourceNetworkRef = false;
    uint32_t mSourceNetworkID = 0;
    bool mTargetNetworkRef = false;
    uint32_t mTargetNetworkID = 0;
    bool mSourceServiceRef = false;
    uint32_t mSourceServiceID = 0;
    bool mTargetServiceRef = false;
    uint32_t mTargetServiceID = 0;
    bool mLog = false;
    bool mEvaluate = false;
    bool mReflect = false;

    ACLEntry();
    // Addresses are four 32-bit words in host order, most significant word first
    // (an IPv4 address is {0, 0, 0, a.b.c.d}).
    ACLEntry(uint32_t action, uint8_t protocol,
             const uint32_t source[4], int srcMask, uint32_t sourcePort1, uint32_t sourcePort2,
             const uint32_t target[4], int dstMask, uint32_t targetPort1, uint32_t targetPort2,
             uint16_t icmpType, uint16_t icmpCode, bool established,
             uint32_t expiration, uint32_t spare, uint32_t created, const char* note);
    // Copies every member, then clears the links.
    ACLEntry(const ACLEntry& other);
    // Copies every member, links included; the caller relinks.
    ACLEntry& operator=(const ACLEntry& other);
    virtual ~ACLEntry() = default;

    // Copies at most 143 characters and always terminates.
    void SetNotes(const char* note);

    // Convenience setters used by parsers and tests; they keep the block masked.
    void SetSource(const uint8_t address[16], int prefixLength);
    void SetTarget(const uint8_t address[16], int prefixLength);
    void SetSourceIPv4(uint32_t ipv4, int ipv4PrefixLength);
    void SetTargetIPv4(uint32_t ipv4, int ipv4PrefixLength);

    bool IsMatchAll() const;
    bool HasReference() const;
    bool IsIPv4Only() const;

    bool Intersects(const ACLEntry& other) const;
    // True when every packet that other matches is matched by this entry.
    bool Covers(const ACLEntry& other) const;
    // Exact match of everything that decides which packets match, the action excepted.
    bool SameMatch(const ACLEntry& other) const;
    // The entry matching exactly the packets both match, or null when they share none.
    std::unique_ptr<ACLEntry> Intersection(const ACLEntry& other) const;
};

// Order of the list's sorted index; a null entry sorts first.
int CompareEntries(const ACLEntry* a, const ACLEntry* b);
