// The JUNOS filter reader (brace and set forms) on arbitrary text.

#include <cstddef>
#include <cstdint>

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz_import::Run(
        text, [](const auto& lines) { return FindJunosFilters(lines); },
        [](const auto& lines, const std::string& name, const ImportOptions& options, ACLList& list) {
            return ImportJunosFilter(lines, name, options, list);
        });
    return 0;
}
