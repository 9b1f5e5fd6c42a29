#pragma once
// What every configuration reader must give for any text: it finishes, names each list it finds,
// and every entry it makes is well formed (ports in order and in range, prefix lengths in range),
// whether or not it approximates.

#include <cstdlib>
#include <string_view>
#include <vector>

#include "devicetext/importlists.h"
#include "model/acllist.h"

namespace fuzz_import {

inline void Check(bool condition)
{
    if (!condition) std::abort();
}

inline void CheckList(const ACLList& list)
{
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        Check(e->mAction == kActionPermit || e->mAction == kActionDeny);
        Check(e->mSourcePort1 <= e->mSourcePort2 && e->mSourcePort2 <= CP_MAX_PORT);
        Check(e->mTargetPort1 <= e->mTargetPort2 && e->mTargetPort2 <= CP_MAX_PORT);
        Check(e->mSourceCIDR >= 0 && e->mSourceCIDR <= 128 && e->mTargetCIDR >= 0 && e->mTargetCIDR <= 128);
    }
}

// Lists every list of the text with `find` and imports each with `import`, exactly and approximately.
template <typename Find, typename Import>
void Run(std::string_view text, Find find, Import import)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (const ConfigList& l : find(lines)) {
        Check(!l.name.empty());
        for (bool approximate : {false, true}) {
            ImportOptions options;
            options.approximate = approximate;
            ACLList list;
            const ImportResult result = import(lines, l.name, options, list);
            Check(result.found);
            Check(result.log.size() == result.failures + result.approximations);
            Check(approximate || result.approximations == 0);
            CheckList(list);
        }
    }
}

}  // namespace fuzz_import
