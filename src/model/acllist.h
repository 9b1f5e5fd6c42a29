#pragma once
// An ordered access list: an owning doubly linked chain of entries, plus the object lists
// (sublists, network objects, service objects) its entries may refer to by ID.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/aclentry.h"

constexpr size_t kListNameSize = 128;   // name field with its terminator

// A hostile or absurd file can ask for an expansion that grows without bound (excepts that split
// every piece again, objects of thousands of members on both sides); an expansion that would add
// more entries than this gives up as if memory had run out.
constexpr size_t kExpansionLimit = size_t(1) << 21;

enum ACLListKind : uint32_t {
    kListMain = 0,
    kListSublist = 1,
    kListNetwork = 2,
    kListService = 3,
};

class ACLList {
public:
    using ObjectArray = std::vector<std::unique_ptr<ACLList>>;

    ACLEntry* mHead = nullptr;
    ACLEntry* mTail = nullptr;
    uint8_t mCounterBlock[64] = {};
    std::vector<ACLEntry*> mSequenceIndex;   // built by BuildSequenceIndex, not owning
    char mName[kListNameSize] = {};
    uint32_t mID = 0;
    uint32_t mKind = kListMain;
    ObjectArray mSublists;
    ObjectArray mNetworks;
    ObjectArray mServices;
    uint32_t mRecordSize = 241;
    uint32_t mVersion = 710;

    ACLList();
    ACLList(const ACLList& other);
    ACLList& operator=(const ACLList& other);
    virtual ~ACLList();

    // Deep copy of entries, name, ID, kind, record size and object lists (not the version).
    // False when an allocation failed; what was copied so far stays.
    bool CopyFrom(const ACLList& other);

    void SetName(const char* name);

    // Chain operations. The list takes ownership of every entry linked into it.
    size_t Count() const;
    bool Empty() const { return mHead == nullptr; }
    size_t Renumber();
    ACLEntry* EntryAt(size_t position) const;
    void Append(ACLEntry* entry);
    ACLEntry* Append(std::unique_ptr<ACLEntry> entry);
    void InsertBefore(ACLEntry* entry, ACLEntry* before);
    void InsertAt(ACLEntry* entry, size_t position);
    // Unlinks the entry; deletes it and returns null when deleteIt is set, else hands it back.
    ACLEntry* Remove(ACLEntry* entry, bool deleteIt);
    void Clear();
    void TakeAll(ACLList& other);

    // Object lists.
    ACLList* FindObject(ObjectArray& array, uint32_t id, bool create);
    const ACLList* FindObject(const ObjectArray& array, uint32_t id) const;
    ACLList* FindSublist(uint32_t id, bool create = false) { return FindObject(mSublists, id, create); }
    ACLList* FindNetwork(uint32_t id, bool create = false) { return FindObject(mNetworks, id, create); }
    ACLList* FindService(uint32_t id, bool create = false) { return FindObject(mServices, id, create); }
    const ACLList* FindSublist(uint32_t id) const { return FindObject(mSublists, id); }
    const ACLList* FindNetwork(uint32_t id) const { return FindObject(mNetworks, id); }
    const ACLList* FindService(uint32_t id) const { return FindObject(mServices, id); }
    bool HasObjects() const { return !mSublists.empty() || !mNetworks.empty() || !mServices.empty(); }

    // Expansion into plain rules; each works in place and may delete entries.
    bool ExpandSublists();
    bool ExpandNetworks(size_t limit = kExpansionLimit);
    bool ExpandServices(size_t limit = kExpansionLimit);
    bool ApplyExcepts(size_t limit = kExpansionLimit);
    bool DropNonIPv4();

    // The one-line text of an entry with object names resolved, cut to fit the buffer.
    size_t DescribeEntry(const ACLEntry* entry, char* buffer, size_t bufSize) const;
    std::string DescribeEntry(const ACLEntry& entry) const;
    // One "%d: %s\n" line per entry; false when a write failed.
    bool Dump(std::ostream& out, bool withNames) const;

    void ResetCounters();

    // Sorted index of the sequences that start at each entry (for the comparison report).
    bool BuildSequenceIndex();
    // Where the longest run equal to the run starting at `start` (of another list) occurs here.
    ACLEntry* FindLongestRun(const ACLEntry* start, size_t* outLength) const;

private:
    bool ExpandObjects(bool networks, size_t limit);
};
