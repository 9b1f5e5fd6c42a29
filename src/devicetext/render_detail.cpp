#include "devicetext/render_detail.h"

namespace render_detail {

void AppendPortRange(std::string& out, uint32_t low, uint32_t high)
{
    if (low == CP_MIN_PORT && high == CP_MAX_PORT) return;
    if (low == high) {
        out += "eq ";
        AppendNumber(out, low);
    } else if (low == CP_MIN_PORT) {
        out += "lt ";
        AppendNumber(out, uint64_t(high) + 1);
    } else if (high != CP_MAX_PORT) {
        out += "range ";
        AppendNumber(out, low);
        out += ' ';
        AppendNumber(out, high);
    } else {
        out += "gt ";
        AppendNumber(out, uint64_t(low) - 1);
    }
}

const ACLList* PrepareList(const ACLList& list, ACLList& storage, bool dropNonIPv4)
{
    bool plain = true;
    for (const ACLEntry* e = list.mHead; e && plain; e = e->mNext)
        plain = !e->HasReference() && e->mAction != kActionExcept;
    // Without references and excepts the expansions change nothing, and what dropping non-IPv4
    // entries does the renderers do entry by entry, so the copy is not needed.
    if (plain) return &list;
    if (!storage.CopyFrom(list) || !storage.ExpandSublists()) return nullptr;
    if (dropNonIPv4 && !storage.DropNonIPv4()) return nullptr;
    if (!storage.ExpandNetworks() || !storage.ExpandServices() || !storage.ApplyExcepts()) return nullptr;
    return &storage;
}

}  // namespace render_detail
