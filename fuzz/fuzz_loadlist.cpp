// Any bytes given to the .ACL reader: refused or loaded, never out of bounds, never leaking.
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/aclfile.h"
#include "model/acllist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ACLList list;
    if (LoadList(list, data, size)) {
        // Whatever loads must save and load again.
        std::string image;
        if (BuildListImage(list, 710, image)) {
            ACLList again;
            if (!LoadList(again, reinterpret_cast<const uint8_t*>(image.data()), image.size())) __builtin_trap();
        }
        list.ExpandSublists();
        list.ExpandServices();
        list.ExpandNetworks();
        list.ApplyExcepts();
    }
    return 0;
}
