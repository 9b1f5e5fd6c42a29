// Which dialect a configuration is written in, the lists it defines, and the choice of reader.

#include "devicetext/importlists.h"

#include "devicetext/convert.h"
#include "devicetext/import_detail.h"
#include "devicetext/screenos_tables.h"
#include "support/cptext.h"

using namespace import_detail;

const char* DialectName(ConfigDialect dialect)
{
    switch (dialect) {
    case ConfigDialect::Ios: return "ios";
    case ConfigDialect::Pix: return "pix";
    case ConfigDialect::NxOs: return "nx-os";
    case ConfigDialect::Asa: return "asa";
    case ConfigDialect::Junos: return "junos";
    case ConfigDialect::ScreenOs: return "screenos";
    }
    // Returned only for values outside the enumeration.
    return "ios";
}

std::string ImportResult::LogText() const
{
    std::string text;
    // The records are joined with no separator added.
    for (const std::string& record : log) text += record;
    return text;
}

// Counts lines typical of each dialect and picks the dialect with the most. A PIX, ASA or FWSM
// version banner decides at once. One line can count for more than one dialect.
ConfigDialect DetectDialect(std::span<const std::string_view> lines)
{
    int junos = 0, screenos = 0, asa = 0, nxos = 0;
    for (const std::string_view raw : lines) {
        const std::string_view line = cpTrimmed(raw);
        if (line.empty()) continue;
        if (cpStartsWithNoCase(line, "PIX Version ")) {
            // PIX 7 and later speak the ASA dialect.
            const std::string_view v = line.substr(12);
            // A single-digit major version from 1 to 6: "PIX Version 6.3(5)" is PIX, while "PIX
            // Version 7.2" and "PIX Version 10" are ASA.
            if (!v.empty() && v[0] >= '1' && v[0] <= '6' && (v.size() < 2 || v[1] == '.')) return ConfigDialect::Pix;
            return ConfigDialect::Asa;
        }
        if (cpStartsWithNoCase(line, "ASA Version ") || cpStartsWithNoCase(line, "FWSM Version ")) return ConfigDialect::Asa;
        if (line.starts_with("set policy ") || line.starts_with("set address ") || line.starts_with("set zone ") ||
            line.starts_with("set service ") || IsScreenOsTableLine(line))
            ++screenos;
        if (line.starts_with("firewall {") || line.starts_with("set firewall ") || line.starts_with("edit firewall") ||
            line.starts_with("set term ") || line.starts_with("system {") || line.starts_with("set system ") ||
            line.starts_with("filter ") || line.starts_with("family inet"))
            ++junos;
        if (line.starts_with("nameif ") || line.starts_with("object network ") || line.starts_with("object service ") ||
            (line.starts_with("access-list ") && line.find(" extended ") != std::string_view::npos) ||
            line.starts_with("security-level "))
            ++asa;
        if (line.starts_with("feature ") || line.starts_with("object-group ip ") || line.starts_with("statistics per-entry") ||
            cpStartsWithNoCase(line, "!Command: ") || line.starts_with("vrf context "))
            ++nxos;
        // Named "ip access-list" lines, unlike the IOS extended, standard and logging forms, count
        // toward NX-OS.
        if (line.starts_with("ip access-list ") && !line.starts_with("ip access-list extended ") &&
            !line.starts_with("ip access-list standard ") && !line.starts_with("ip access-list logging"))
            ++nxos;
    }
    // Ties go to the earlier check: Junos wins a tie with ScreenOS or ASA, ScreenOS wins a tie
    // with ASA, and ASA wins a tie with NX-OS. A configuration with no marker lines is read as
    // IOS.
    if (junos > 0 && junos >= screenos && junos >= asa) return ConfigDialect::Junos;
    if (screenos > 0 && screenos >= asa) return ConfigDialect::ScreenOs;
    if (asa > 0 && asa >= nxos) return ConfigDialect::Asa;
    if (nxos > 0) return ConfigDialect::NxOs;
    return ConfigDialect::Ios;
}

std::vector<ConfigList> FindConfigLists(std::span<const std::string_view> lines)
{
    const ConfigDialect dialect = DetectDialect(lines);
    switch (dialect) {
    case ConfigDialect::Junos: return FindJunosFilters(lines);
    case ConfigDialect::ScreenOs: return FindScreenOsPolicies(lines);
    case ConfigDialect::Pix: {
        // PIX lists are found with the ASA reader and then relabeled.
        std::vector<ConfigList> out = FindCiscoLists(lines, ConfigDialect::Asa);
        for (ConfigList& l : out) {
            l.kind = "pix";
            l.dialect = ConfigDialect::Pix;
        }
        return out;
    }
    default: return FindCiscoLists(lines, dialect);
    }
}

ImportResult ImportConfigList(std::span<const std::string_view> lines, std::string_view name,
                              const ImportOptions& options, ACLList& out)
{
    const ConfigDialect dialect = DetectDialect(lines);
    if (dialect == ConfigDialect::Junos) return ImportJunosFilter(lines, name, options, out);
    if (dialect == ConfigDialect::ScreenOs) return ImportScreenOsPolicies(lines, name, options, out);

    ImportResult result;
    bool known = false;
    // A name not among the found lists clears the output and returns a result with only the
    // dialect set.
    for (const ConfigList& l : FindConfigLists(lines)) known |= l.name == name;
    if (!known) {
        result.dialect = dialect;
        out.Clear();
        return result;
    }
    if (dialect == ConfigDialect::Ios || dialect == ConfigDialect::Pix) {
        // The classic importer keeps its word (entries and log records) on the lists it was made
        // for: those it reads completely, and those today's reader reads no better.
        cpStringArray copy;
        for (const std::string_view line : lines) copy.Append(line);
        cpStringArray classicNames;
        FindAccessListNames(copy, classicNames);
        bool classicName = false;
        for (const std::string& n : classicNames) classicName |= n == name;
        ACLList classic;
        std::optional<std::string> log;
        const std::string nameText(name);
        // Fills classic and, on any problem, sets log.
        ConvertAccessListLines(copy, nameText.c_str(), classic, &log);
        ACLList modern;
        ImportResult today;
        // Only IOS gets a modern reading to compare with; for PIX, today stays default.
        if (dialect == ConfigDialect::Ios) today = ImportCiscoList(lines, name, dialect, options, modern);
        // (An empty reading without a record may be the PIX attempt winning over an IOS one that
        // failed on every line, so it does not count as complete.)
        const bool classicComplete = !log && classic.mHead;
        const bool todayBetter = today.failures == 0 || modern.Count() > classic.Count();
        // The classic reading is used when the classic finder knows the name, and it read the list
        // completely, or the dialect is PIX, or it logged a problem and the modern reading is no
        // better.
        if (classicName && (classicComplete || dialect == ConfigDialect::Pix || (log && !todayBetter))) {
            result.found = true;
            result.dialect = dialect;
            if (log) {
                // A classic log record counts as one failure.
                ++result.failures;
                result.log.push_back(*log);
            }
            out.Clear();
            out.TakeAll(classic);
            return result;
        }
        if (dialect == ConfigDialect::Ios) {
            out.Clear();
            out.TakeAll(modern);
            return today;
        }
    }
    // Reached by ASA and NX-OS, and by PIX lists the classic finder does not know; PIX is read as
    // ASA.
    return ImportCiscoList(lines, name, dialect == ConfigDialect::Pix ? ConfigDialect::Asa : dialect, options, out);
}
