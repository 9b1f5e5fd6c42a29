// ScreenOS "get" tables. Columns have fixed widths, but a device prints a long name whole and
// shifts the rest of its row, and names may hold blanks ("Dial-Up VPN"), so a row is read by its
// words where they are unambiguous and by the header's columns otherwise.

#include "devicetext/screenos_tables.h"

#include <bit>

#include "support/cptext.h"

namespace import_detail {
namespace {

bool Contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

bool IsServiceHeader(std::string_view line)
{
    return Contains(line, "Name") && Contains(line, "Proto") && Contains(line, "Src-Port") && Contains(line, "Dst-Port");
}

bool IsAddressHeader(std::string_view line)
{
    return Contains(line, "Name") && Contains(line, "Address") && Contains(line, "Netmask");
}

bool IsPolicyHeader(std::string_view line)
{
    const std::string_view t = cpTrimmed(line);
    return t.starts_with("ID ") && Contains(t, " From ") && Contains(t, "Src-address") && Contains(t, "Dst-address") &&
           Contains(t, "Service") && Contains(t, "Action");
}

std::string Trimmed(std::string_view text)
{
    return std::string(cpTrimmed(text));
}

// The text of a row from column `from` up to column `to` (npos: the end), trimmed.
std::string Cell(std::string_view row, size_t from, size_t to)
{
    if (from >= row.size()) return {};
    return Trimmed(row.substr(from, to == std::string_view::npos ? to : to - from));
}

// "a-b" or "a/b"; a single number is that port.
std::optional<PortRange> Ports(std::string_view text)
{
    const size_t sep = text.find_first_of("-/");
    const auto a = Decimal(text.substr(0, sep), CP_MAX_PORT);
    const auto b = sep == std::string_view::npos ? a : Decimal(text.substr(sep + 1), CP_MAX_PORT);
    if (!a || !b || *a > *b) return std::nullopt;
    return PortRange{*a, *b};
}

// A row's name and the words after it. The name fills the columns up to `nameEnd` when the row
// keeps to them (a blank just before); a longer name pushed the row to the right, and is then the
// words before the first one `starts` accepts.
template <typename Starts>
bool SplitRow(std::string_view row, size_t nameEnd, Starts starts, std::string& name, std::vector<std::string_view>& rest)
{
    if (nameEnd > 0 && nameEnd < row.size() && cpIsSpace(row[nameEnd - 1]) && !cpIsSpace(row[0])) {
        rest = Words(row.substr(nameEnd));
        if (!rest.empty() && starts(rest)) {
            name = Cell(row, 0, nameEnd);
            return true;
        }
    }
    const std::vector<std::string_view> words = Words(row);
    for (size_t i = 1; i < words.size(); ++i) {
        std::vector<std::string_view> tail(words.begin() + long(i), words.end());
        if (!starts(tail)) continue;
        name = Trimmed(row.substr(0, size_t(words[i].data() - row.data())));
        rest = std::move(tail);
        return true;
    }
    return false;
}

// Service rows: NAME PROTO SRC-PORTS DST-PORTS TIMEOUT FLAG.
size_t ReadServices(std::span<const std::string_view> lines, size_t i, ScreenOsTables& out)
{
    const size_t nameEnd = lines[i].find("Proto");
    for (++i; i < lines.size() && !cpTrimmed(lines[i]).empty(); ++i) {
        std::string name;
        std::vector<std::string_view> rest;
        const bool ok = SplitRow(lines[i], nameEnd, [](const std::vector<std::string_view>& w) {
            return w.size() >= 3 && ProtocolValue(w[0]) && Ports(w[1]) && Ports(w[2]);
        }, name, rest);
        if (!ok || name.empty()) continue;   // a row without a service cannot be referred to
        ScreenOsTables::ServiceRow row;
        row.name = name;
        row.service.protocol = *ProtocolValue(rest[0]);
        if (row.service.protocol == kProtoTCP || row.service.protocol == kProtoUDP) {
            row.service.source = {*Ports(rest[1])};
            row.service.target = {*Ports(rest[2])};
        } else if (row.service.protocol == kProtoICMP) {
            row.unheld = "ICMP service " + name + " (the service table shows no ICMP type or code)";
        }
        out.services.push_back(std::move(row));
    }
    return i;
}

std::vector<Block> AddressBlocks(std::string_view address, std::string_view mask)
{
    if (Contains(address, "/")) {
        if (auto p = ParsePrefix(address)) return {*p};
        return {};
    }
    if (mask.starts_with("/")) {
        if (auto p = ParsePrefix(std::string(address) + std::string(mask))) return {*p};
        return {};
    }
    const auto a = ParseDotted(address);
    const auto m = ParseDotted(mask);
    if (!a || !m) return {};
    const uint32_t host = ~*m;
    if ((host & (host + 1)) != 0) return {};   // a mask with holes
    return {IPv4Block(*a, 32 - std::popcount(host))};
}

// One zone's address rows: NAME ADDRESS NETMASK FLAG COMMENTS.
size_t ReadAddresses(std::span<const std::string_view> lines, size_t i, const std::string& zone, ScreenOsTables& out)
{
    const size_t nameEnd = lines[i].find("Address");
    for (++i; i < lines.size() && !cpTrimmed(lines[i]).empty(); ++i) {
        auto blocks = [](const std::vector<std::string_view>& w) {
            return AddressBlocks(w[0], w.size() > 1 ? w[1] : std::string_view());
        };
        std::string name;
        std::vector<std::string_view> rest;
        const bool columns =
            SplitRow(lines[i], nameEnd, [](const std::vector<std::string_view>& w) { return !w.empty(); }, name, rest);
        if (!columns || blocks(rest).empty()) {
            // A long name pushed the row to the right; a row that keeps to its columns but holds
            // no network (a domain name) is kept as it reads.
            std::string wordsName;
            std::vector<std::string_view> wordsRest;
            if (SplitRow(lines[i], 0, [&](const std::vector<std::string_view>& w) { return !blocks(w).empty(); },
                         wordsName, wordsRest)) {
                name = std::move(wordsName);
                rest = std::move(wordsRest);
            } else if (!columns) {
                continue;
            }
        }
        if (name.empty()) continue;
        out.addresses.push_back({zone, name, blocks(rest)});
    }
    return i;
}

bool IsFlags(std::string_view word)
{
    return !word.empty() && word.find_first_not_of("-X") == std::string_view::npos;
}

// The policy rows. Columns: ID FROM TO SRC DST SERVICE ACTION STATE FLAGS; a row with a blank ID
// adds sources, targets or services to the policy above it.
size_t ReadPolicies(std::span<const std::string_view> lines, size_t i, ScreenOsTables& out)
{
    const std::string_view header = lines[i];
    const std::vector<std::string_view> titles = Words(header);
    std::vector<size_t> columns;   // where each title's column begins; the ID column is right-aligned
    for (const std::string_view t : titles) columns.push_back(size_t(t.data() - header.data()));
    const std::string_view flagTitle = titles.size() >= 9 ? titles[8] : std::string_view("ASTLCB");
    auto column = [&](std::string_view row, size_t k) {
        if (k == 0) return Cell(row, 0, columns.size() > 1 ? columns[1] : std::string_view::npos);
        return Cell(row, columns[k], k + 1 < columns.size() ? columns[k + 1] : std::string_view::npos);
    };
    for (++i; i < lines.size(); ++i) {
        const std::string_view row = lines[i];
        const std::vector<std::string_view> w = Words(row);
        if (w.empty()) break;
        if (!IsDecimal(w[0])) {
            // A continuation row begins past the zone columns.
            if (out.policies.empty() || columns.size() < 6 || row.find_first_not_of(" \t") < columns[3]) break;
            ScreenOsTables::PolicyRow& p = out.policies.back();
            for (size_t k = 3; k <= 5; ++k) {
                const std::string cell = column(row, k);
                if (!cell.empty()) (k == 3 ? p.sources : k == 4 ? p.targets : p.services).push_back(cell);
            }
            continue;
        }
        ScreenOsTables::PolicyRow p;
        p.line = uint32_t(i);
        std::vector<std::string> cells;
        if (w.size() == 9 && IsFlags(w[8])) {
            for (const std::string_view word : w) cells.emplace_back(word);
        } else if (columns.size() >= 9) {
            for (size_t k = 0; k < 9; ++k) cells.push_back(column(row, k));
            if (cells[1].empty() || cells[2].empty() || !IsFlags(cells[8])) cells.clear();
        }
        if (cells.size() != 9) {
            p.id = std::string(w[0]);
            p.error = "Cannot read policy row";
            out.policies.push_back(std::move(p));
            continue;
        }
        p.id = cells[0];
        p.from = cells[1];
        p.to = cells[2];
        p.sources = {cells[3]};
        p.targets = {cells[4]};
        p.services = {cells[5]};
        p.action = Lower(cells[6]);
        p.disabled = Lower(cells[7]) == "disabled";
        for (size_t k = 0; k < cells[8].size() && k < flagTitle.size(); ++k) {
            if (cells[8][k] != 'X') continue;
            switch (flagTitle[k]) {
            case 'A': p.unheld.push_back("attack objects"); break;
            case 'S': p.unheld.push_back("schedule"); break;
            case 'L': p.log = true; break;
            default: break;   // traffic shaping, counting and session backup leave the action alone
            }
        }
        out.policies.push_back(std::move(p));
    }
    return i;
}

}  // namespace

bool IsScreenOsTableLine(std::string_view trimmed)
{
    return trimmed.starts_with("Individual Services:") || trimmed.starts_with("Total regular policies") ||
           trimmed.starts_with("addr zone name ") || IsPolicyHeader(trimmed) ||
           (IsServiceHeader(trimmed) && Contains(trimmed, "Timeout"));
}

ScreenOsTables ReadScreenOsTables(std::span<const std::string_view> lines)
{
    ScreenOsTables out;
    std::string zone;
    for (size_t i = 0; i < lines.size();) {
        const std::string_view line = lines[i];
        const std::string_view t = cpTrimmed(line);
        if (t.starts_with("addr zone name ")) {
            zone = Trimmed(t.substr(15));
        } else if (t.ends_with("Addresses:") && !t.starts_with("Total")) {
            zone = Trimmed(t.substr(0, t.size() - 10));
        } else if (IsPolicyHeader(line)) {
            i = ReadPolicies(lines, i, out);
            continue;
        } else if (IsServiceHeader(line)) {
            i = ReadServices(lines, i, out);
            continue;
        } else if (IsAddressHeader(line) && !zone.empty()) {
            i = ReadAddresses(lines, i, zone, out);
            zone.clear();
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace import_detail
