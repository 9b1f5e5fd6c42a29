// The Cisco IOS, NX-OS and ASA reader on arbitrary text; the first byte picks the dialect.

#include <cstddef>
#include <cstdint>

#include "import_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    static const ConfigDialect kDialects[] = {ConfigDialect::Ios, ConfigDialect::NxOs, ConfigDialect::Asa};
    const ConfigDialect dialect = kDialects[data[0] % 3];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    fuzz_import::Run(
        text, [&](const auto& lines) { return FindCiscoLists(lines, dialect); },
        [&](const auto& lines, const std::string& name, const ImportOptions& options, ACLList& list) {
            return ImportCiscoList(lines, name, dialect, options, list);
        });
    return 0;
}
