// Reads arbitrary bytes as what a PIX, JUNOS or ScreenOS device printed: every reader of the
// drivers runs over the same text. Whatever the device printed, the readers must finish, stay
// inside the text, and answer only what their tables allow.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "devices/junipersupport.h"
#include "devices/netscreensupport.h"
#include "devices/pixsupport.h"
#include "support/cptext.h"

namespace {

void Check(bool condition)
{
    if (!condition) std::abort();
}

// A plain substring test: a reader's result must appear whole in the text with unified line ends.
bool Inside(const std::string& part, const std::string& whole)
{
    return whole.find(part) != std::string::npos;
}

// The PIX readers must return pieces of the unified text: a configuration that ends in a newline,
// and access lists without the "# quit" line.
void Pix(const std::string& text, const std::string& unified)
{
    if (auto config = PixSupport::ReadConfiguration(text)) {
        Check(Inside(*config, unified));
        Check(!config->empty() && config->back() == '\n');
    }
    if (auto lists = PixSupport::ReadAccessLists(text)) {
        Check(Inside(*lists, unified));
        Check(lists->find("# quit\n") == std::string::npos);
    }
    // These are static, so one record and one host serve every input of the run; only the driver
    // is built anew per call.
    static OvexRouter record;
    static DriverHost host;
    PixSupport driver(record, host, false);
    for (std::string_view itf : {"outside", ""}) {
        driver.AnalyseListNames(text, itf);
        Check(driver.CurrentName() && driver.TemporaryName());
        // The current and temporary list names must exist, and they must differ unless the driver
        // reports its numbers exhausted.
        Check(driver.NumbersExhausted() || *driver.CurrentName() != *driver.TemporaryName());
    }
}

// JUNOS results must come from the unified text, the configuration without an "[edit]" line and
// the firewall part without "> ".
void Junos(const std::string& text, const std::string& unified)
{
    if (auto config = JuniperSupport::ReadConfiguration(text)) {
        Check(Inside(*config, unified));
        Check(config->find("[edit]\n") == std::string::npos);
    }
    if (auto firewall = JuniperSupport::ReadFirewall(text)) {
        Check(Inside(*firewall, unified));
        Check(firewall->find("> ") == std::string::npos);
    }
    (void)JuniperSupport::CommitSucceeded(text);
}

// This reader gets only the raw text, so its configuration is held to a length bound rather than a
// substring test.
void Netscreen(const std::string& text)
{
    if (auto config = NetscreenSupport::ReadConfiguration(text)) {
        Check(config->size() <= text.size());
    }
    for (const std::string& s : NetscreenSupport::FindOwnServices(text))
        Check(s.size() <= 25 && s.rfind("ovex_", 0) == 0 && Inside(s, text));
    for (const std::string& a : NetscreenSupport::FindOwnAddresses(text)) {
        // The part after the last " ovex_" blank may be at most 21 characters: for "set x
        // ovex_ab", blank is 5 and 13 - 5 - 1 gives 7, the length of "ovex_ab".
        const size_t blank = a.rfind(" ovex_");
        Check(blank != std::string::npos && a.size() - blank - 1 <= 21);
    }
    for (const std::string& id : NetscreenSupport::FindPolicyIds(text))
        Check(cpAllDigits(id) && id.size() <= 6);
    std::vector<std::string> commands;
    // Building deploy commands must succeed with both lists null, and no command may hold a line
    // break.
    Check(NetscreenSupport::BuildDeployCommands(commands, text, nullptr, nullptr));
    Check(!commands.empty() && commands.front() == "set console page 0");
    for (const std::string& c : commands)
        Check(c.find('\n') == std::string::npos);
}

}  // namespace

// The raw bytes go to the NetScreen readers and the interface splitter, while PIX and JUNOS also
// get a copy with unified line ends for their substring checks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string unified = cpUnifyLineEnds(text);
    Pix(text, unified);
    Junos(text, unified);
    Netscreen(text);
    // Split interface names must be non-empty, trimmed and free of commas.
    for (const std::string& name : SessionDriver::SplitInterfaceNames(text))
        Check(!name.empty() && !cpIsSpace(name.front()) && !cpIsSpace(name.back()) && name.find(',') == std::string::npos);
    return 0;
}
