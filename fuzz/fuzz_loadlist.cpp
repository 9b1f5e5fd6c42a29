// Any bytes given to the .ACL reader: refused or loaded, never out of bounds, never leaking.
// Half of the inputs get a correct checksum patched in, so the fuzzer reaches the record checks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <zlib.h>

#include "model/aclfile.h"
#include "model/acllist.h"

namespace {

void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

uint32_t Adler(const std::string& s, size_t from, size_t to)
{
    return uint32_t(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(s.data()) + from, uInt(to - from)));
}

void PatchChecksum(std::string& s)
{
    if (s.size() < 8) return;
    const std::string tag = s.substr(4, 4);
    if ((tag == "7.10" || tag == "7.00") && s.size() >= 28) {
        Put32(s, s.size() - 4, Adler(s, 0, s.size() - 4));
    } else if (tag == "6.00" && s.size() >= 148) {
        Put32(s, 144, uint32_t(s.size() - 148));
        Put32(s, 136, Adler(s, 148, s.size()));
    } else if (tag == "5.50" && s.size() >= 20) {
        Put32(s, 16, uint32_t(s.size() - 20));
        Put32(s, 8, Adler(s, 20, s.size()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    std::string image(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) PatchChecksum(image);
    ACLList list;
    if (LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size())) {
        // Whatever loads must save and load again.
        std::string again;
        if (BuildListImage(list, 710, again)) {
            ACLList back;
            if (!LoadList(back, reinterpret_cast<const uint8_t*>(again.data()), again.size())) __builtin_trap();
        }
        list.ExpandSublists();
        list.ExpandServices();
        list.ExpandNetworks();
        list.ApplyExcepts();
        list.DropNonIPv4();
    }
    return 0;
}
