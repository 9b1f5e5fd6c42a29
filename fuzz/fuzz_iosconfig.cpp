// Reads arbitrary bytes as what an IOS router printed: the first line names the interface to
// deploy to, the rest is the configuration. The readers of the IOS driver (interface names, list
// names, transcripts) and a whole deployment built against that text must finish, hand out names
// that can be typed as one word each, and never send a command line with a line break in it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "devices/ciscosupport.h"
#include "devices/ovexrouter.h"
#include "model/acllist.h"
#include "support/cptext.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool IsWord(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (cpIsSpace(c))
            return false;
    return true;
}

void CheckCommand(const std::string& line)
{
    Check(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos);
}

// Picks the device's first interface whenever one is missing, so the substitution path runs too.
class PickFirst : public DriverHost {
public:
    bool ChooseAlternateInterface(const OvexRouter&, const std::string&, const std::vector<std::string>& offered,
                                  std::string& chosen) override
    {
        Check(!offered.empty());
        chosen = offered.front();
        return true;
    }
};

// Every session is answered with the fuzz input; the commands are checked instead of sent.
class EchoCisco : public CiscoSupport {
public:
    EchoCisco(OvexRouter& record, DriverHost& host, std::string_view answer)
        : CiscoSupport(record, host, false), mAnswer(answer)
    {
    }
    std::optional<std::string> RunSession(const std::vector<std::string>& commands) override
    {
        for (const std::string& line : commands)
            CheckCommand(line);
        return std::string(mAnswer);
    }

private:
    std::string_view mAnswer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t lf = input.find('\n');
    const std::string_view interfaceName = lf == std::string_view::npos ? input : input.substr(0, lf);
    const std::string_view configuration = lf == std::string_view::npos ? std::string_view() : input.substr(lf + 1);

    for (const std::string& name : CiscoSupport::InterfaceNames(configuration))
        Check(IsWord(name));
    for (const std::string& name : CiscoSupport::UsedListNames(configuration))
        Check(IsWord(name));

    const CiscoListNames names = CiscoSupport::FindListNames(configuration, interfaceName);
    const std::optional<std::string>* all[] = {&names.mRateLimitInbound,     &names.mRateLimitOutbound,
                                               &names.mInbound,              &names.mOutbound,
                                               &names.mTempRateLimitInbound, &names.mTempRateLimitOutbound,
                                               &names.mTempInbound,          &names.mTempOutbound};
    for (const std::optional<std::string>* name : all)
        Check(name->has_value() && IsWord(**name));
    if (!names.mNumbersExhausted) {
        // Fresh names never collide with each other or with the names kept.
        for (size_t i = 4; i < 8; ++i)
            for (size_t j = 0; j < 8; ++j)
                Check(i == j || **all[i] != **all[j]);
        Check(*names.mInbound != *names.mOutbound);
    }

    if (std::optional<std::string> config = CiscoSupport::ReadConfiguration(input))
        Check(config->size() <= input.size() && !config->empty() && config->back() == '\n');
    if (std::optional<std::string> lists = CiscoSupport::ReadAccessLists(input))
        Check(lists->size() <= input.size() && !lists->empty() && lists->back() == '\n');

    // A whole deployment against this configuration.
    OvexRouter record;
    record.SetJunction(false);
    record.SetInterfaces(interfaceName);
    PickFirst host;
    EchoCisco driver(record, host, input);
    ACLList list;
    auto entry = std::make_unique<ACLEntry>();
    entry->SetNotes("fuzz\nnote");
    list.Append(entry.release());
    driver.Deploy(&list, &list);
    Check(record.LogLength() <= OvexRouterCache::kMaxLogLength);
    return 0;
}
