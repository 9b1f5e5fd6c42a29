// Any bytes as a rollback history file: the header readers (bytes and stream) must agree, and the
// list reading of a rollback must take what the header promises or nothing, never out of bounds.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "devices/deploylog.h"
#include "model/acllist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t headerEnd = 0;
    std::optional<HistoryHeader> header = ReadHistoryHeader(data, size, &headerEnd);
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    std::optional<HistoryHeader> streamed = ReadHistoryHeader(stream);
    if (header.has_value() != streamed.has_value())
        __builtin_trap();
    if (!header) {
        ACLList in, out;
        HistoryLists lists = ReadHistoryLists(data, size, "", "", &in, &out);
        if (lists.mBelongs || lists.mInbound || lists.mOutbound)
            __builtin_trap();
        return 0;
    }
    if (header->mAddress != streamed->mAddress || header->mInterfaces != streamed->mInterfaces ||
        header->mTime != streamed->mTime || header->mInbound != streamed->mInbound ||
        header->mOutbound != streamed->mOutbound || headerEnd > size)
        __builtin_trap();

    ACLList in, out;
    HistoryLists lists = ReadHistoryLists(data, size, header->mAddress, header->mInterfaces, &in, &out);
    if (!lists.mBelongs || (lists.mInbound && !header->HasInbound()) || (lists.mOutbound && !header->HasOutbound()))
        __builtin_trap();
    if ((!lists.mInbound && !in.Empty()) || (!lists.mOutbound && !out.Empty()))
        __builtin_trap();
    // A rollback that already has its inbound list asks only for the outbound one.
    ACLList onlyOut;
    HistoryLists second = ReadHistoryLists(data, size, header->mAddress, header->mInterfaces, nullptr, &onlyOut);
    if (second.mInbound || second.mOutbound != lists.mOutbound || onlyOut.Count() != out.Count())
        __builtin_trap();
    return 0;
}
