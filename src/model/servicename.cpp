#include "model/servicename.h"

#include <algorithm>

#include "model/textlookup.h"
#include "support/cpassert.h"

namespace {

const acltext::NameIndex& ServiceIndex() {
    // Built once; function-local statics are initialised thread-safely.
    static const acltext::NameIndex index(
        std::span<const ServiceRow>(kServiceTable, kServiceTableSize),
        [](const ServiceRow& row) { return row.name; },
        [](const ServiceRow& row) { return static_cast<uint32_t>(row.port); });
    return index;
}

}  // namespace

const char* ServiceName(uint32_t port) {
    // The table is ascending, so the first row not below the port is what a walk would stop at.
    const ServiceRow* end = kServiceTable + kServiceTableSize;
    const ServiceRow* row = std::lower_bound(kServiceTable, end, port,
        [](const ServiceRow& r, uint32_t p) { return r.port < p; });
    return (row != end && row->port == port) ? row->name : nullptr;
}

bool ServicePort(const char* name, uint32_t* outPort) {
    CP_ASSERT(outPort);
    if (name == nullptr)
        return false;
    return ServiceIndex().Find(name, outPort);
}
