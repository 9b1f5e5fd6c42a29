// Reads arbitrary bytes as a serialised string array. Any accepted block must write back into a
// block that reads as the same items and is no larger than what was consumed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "support/cpstringarray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cpStringArray array;
    size_t consumed = 0;
    if (!array.Deserialize(data, size, &consumed))
        return 0;
    if (consumed > size)
        std::abort();

    std::vector<uint8_t> written;
    if (!array.AppendSerialized(written) || written.size() > consumed)
        std::abort();
    cpStringArray again;
    size_t consumedAgain = 0;
    if (!again.Deserialize(written.data(), written.size(), &consumedAgain) || consumedAgain != written.size())
        std::abort();
    if (again.Count() != array.Count())
        std::abort();
    for (size_t i = 0; i < array.Count(); ++i) {
        if (*again.At(i) != *array.At(i))
            std::abort();
    }
    return 0;
}
