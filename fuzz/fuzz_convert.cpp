// Reads arbitrary bytes as configuration text: the first line names the list to convert, the rest is
// the configuration. The names found in the text are converted too. Whatever the text, conversion
// must finish with sound entries and a log no longer than its limit.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "devicetext/convert.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

void CheckList(const ACLList& list)
{
    for (const ACLEntry* e = list.mHead; e; e = e->mNext) {
        Check(e->mSourceCIDR >= 0 && e->mSourceCIDR <= CP_MAX_CIDR);
        Check(e->mTargetCIDR >= 0 && e->mTargetCIDR <= CP_MAX_CIDR);
        Check(e->mSourcePort1 <= e->mSourcePort2 && e->mSourcePort2 <= CP_MAX_PORT);
        Check(e->mTargetPort1 <= e->mTargetPort2 && e->mTargetPort2 <= CP_MAX_PORT);
        Check(std::memchr(e->mNotes, 0, kNoteSize) != nullptr);
        Check(e->mTCPEstablished == false || e->mProtocol == kProtoTCP);
    }
}

void ConvertOne(const cpStringArray& lines, const char* name)
{
    ACLList list;
    std::optional<std::string> log;
    Check(ConvertAccessListLines(lines, name, list, &log));
    Check(!log || (!log->empty() && log->size() <= kConvertLogLimit));
    CheckList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string name(input.substr(0, end == std::string_view::npos ? input.size() : end));
    const std::string_view text = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    cpStringArray lines;
    if (!lines.LoadFromText(text)) return 0;
    ConvertOne(lines, name.c_str());

    // Each dialect on its own, from the string array and from the text split the way files are;
    // both must read the same. Then one entry text straight from the bytes.
    const auto views = SplitConfigurationText(text);
    for (bool pix : {false, true}) {
        Convert attempt(pix);
        attempt.ParseList(lines, name);
        Check(attempt.Count() == attempt.OutputLineNumber());
        Check(attempt.Log().Count() == size_t(attempt.ErrorCount()) + size_t(attempt.WarningCount()));
        CheckList(attempt);
        Convert fromText(pix);
        fromText.ParseList(views, name);
        Check(fromText.Count() == attempt.Count() && fromText.LogText(SIZE_MAX) == attempt.LogText(SIZE_MAX));
        attempt.ConvertEntryText(text);
    }

    cpStringArray names;
    Check(FindAccessListNames(lines, names));
    for (size_t i = 0; i < names.Count() && i < 3; ++i) {
        Check(!names.At(i)->empty());
        ConvertOne(lines, names.Get(i));
    }
    return 0;
}
