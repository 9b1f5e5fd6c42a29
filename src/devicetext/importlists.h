#pragma once
// Reading access lists out of today's device configurations: Cisco IOS and IOS XE (named and
// sequenced lists, object groups, IPv6 lists), NX-OS, ASA and PIX 7 and later, JUNOS firewall
// filters and ScreenOS policies. The file's dialect is found from its text. Whatever the list model
// cannot hold exactly is recorded with its line and reason; nothing changes meaning silently.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/acllist.h"

enum class ConfigDialect { Ios, Pix, NxOs, Asa, Junos, ScreenOs };

const char* DialectName(ConfigDialect dialect);

// One list a configuration defines. ScreenOS lists are the policies of one zone pair, named
// "FROM:TO".
struct ConfigList {
    std::string name;
    std::string kind;   // "ios extended", "nx-os ipv6", "junos inet", "screenos policies", ...
    ConfigDialect dialect = ConfigDialect::Ios;
    std::string fromZone, toZone;   // ScreenOS only
};

struct ImportOptions {
    // Keep entries whose conditions the model cannot hold on the safe side: such a permit is left
    // out, such a deny is kept without the condition (wider). The log says so for each.
    bool approximate = false;
};

struct ImportResult {
    bool found = false;          // the configuration defines the list
    ConfigDialect dialect = ConfigDialect::Ios;
    uint32_t failures = 0;       // lines or entries left out or changed: the import is not exact
    uint32_t approximations = 0; // entries kept on the safe side (approximate only)
    std::vector<std::string> log;   // one record per failure or approximation, in order

    bool Exact() const { return found && failures == 0 && approximations == 0; }
    std::string LogText() const;
};

// The dialect of a configuration, from markers in its text.
ConfigDialect DetectDialect(std::span<const std::string_view> lines);

// Every list of every kind, in order of first appearance.
std::vector<ConfigList> FindConfigLists(std::span<const std::string_view> lines);

// Replaces the content of `out` by the entries of the list called `name`. Classic IOS and PIX
// lists that the classic importer reads without a record are read by it; everything else by the
// reader of the file's dialect.
ImportResult ImportConfigList(std::span<const std::string_view> lines, std::string_view name,
                              const ImportOptions& options, ACLList& out);

// The dialect readers, for callers (and tests) that know the dialect.
ImportResult ImportCiscoList(std::span<const std::string_view> lines, std::string_view name, ConfigDialect dialect,
                             const ImportOptions& options, ACLList& out);
ImportResult ImportJunosFilter(std::span<const std::string_view> lines, std::string_view name,
                               const ImportOptions& options, ACLList& out);
ImportResult ImportScreenOsPolicies(std::span<const std::string_view> lines, std::string_view name,
                                    const ImportOptions& options, ACLList& out);
std::vector<ConfigList> FindCiscoLists(std::span<const std::string_view> lines, ConfigDialect dialect);
std::vector<ConfigList> FindJunosFilters(std::span<const std::string_view> lines);
std::vector<ConfigList> FindScreenOsPolicies(std::span<const std::string_view> lines);
