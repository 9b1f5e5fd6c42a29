// Any bytes given to the device-file reader: refused with a code or loaded, never out of bounds.
// Whatever loads must write back in the file's own form and read back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/ovexrouter.h"
#include "devices/routerfile.h"
#include "support/cperror.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    OvexRouter root;
    int code = ReadRouterFileText(root, text);
    if (code != kErrNone && code != kErrCorrupt && code != kErrOutOfMemory)
        __builtin_trap();
    if (code != kErrNone)
        return 0;
    std::string saved = RouterFileText(root);
    OvexRouter again;
    if (ReadRouterFileText(again, saved) != kErrNone)
        __builtin_trap();
    if (RouterFileText(again) != saved)
        __builtin_trap();
    return 0;
}
