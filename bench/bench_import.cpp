// Importing one access list of 200,000 lines out of a 20 MB configuration, against the cost of
// just reading that file (whole-file read and line count, and the split into lines the importer
// starts from).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "devicetext/convert.h"
#include "devicetext/importlists.h"
#include "devicetext/render.h"
#include "support/cpfile.h"

namespace {

constexpr size_t kListLines = 200000;
// 20 MiB, 20,971,520 bytes; the file keeps growing until it has reached this size and holds all
// the list lines.
constexpr size_t kFileBytes = 20u << 20;
const char* const kListName = "150";

// First octet from 1 to 223, the other three from 0 to 255.
std::string Address(std::mt19937& rng)
{
    return std::to_string(rng() % 223 + 1) + "." + std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) +
           "." + std::to_string(rng() % 256);
}

// One line of the big list, in the forms real lists use.
std::string ListLine(std::mt19937& rng)
{
    // Services and wildcards are picked by index with rng() % 8 and rng() % 5, matching the sizes
    // of these arrays.
    static const char* const kServices[] = {"www", "domain", "smtp", "22", "443", "telnet", "ntp", "8080"};
    static const char* const kWildcards[] = {"0.0.0.255", "0.0.255.255", "0.0.0.3", "0.0.0.63", "0.255.255.255"};
    std::string line = "access-list 150 ";
    // Six forms drawn evenly; form 5 returns a remark before any action is drawn, and about one in
    // four of the other lines deny.
    const unsigned form = rng() % 6;
    if (form == 5) return line + "remark rule set " + std::to_string(rng() % 1000);
    line += rng() % 4 == 0 ? "deny " : "permit ";
    switch (form) {
    case 0:
        line += "tcp " + Address(rng) + " " + kWildcards[rng() % 5] + " host " + Address(rng) + " eq " +
                kServices[rng() % 8];
        break;
    case 1:
        line += "udp any range 1024 65535 " + Address(rng) + " " + kWildcards[rng() % 5] + " eq domain log";
        break;
    case 2:
        line += "tcp any host " + Address(rng) + " gt 1023 established";
        break;
    case 3:
        line += "icmp any " + Address(rng) + " " + kWildcards[rng() % 5] + " echo-reply";
        break;
    default:
        line += "ip host " + Address(rng) + " any log";
        break;
    }
    return line;
}

// Lines of other parts of a configuration: interfaces, routes and other lists.
std::string FillerLine(std::mt19937& rng, size_t i)
{
    // Cycles through eight kinds by i % 8; kind 3 names list 150 on an interface and kind 6 writes
    // lines of list 151, so the importer has to pick list 150 out of lines that mention other
    // lists.
    switch (i % 8) {
    case 0:
        return "interface GigabitEthernet0/" + std::to_string(i % 48);
    case 1:
        return " description uplink to distribution switch " + std::to_string(i);
    case 2:
        return " ip address " + Address(rng) + " 255.255.255.0";
    case 3:
        return " ip access-group 150 in";
    case 4:
        return "!";
    case 5:
        return "ip route " + Address(rng) + " 255.255.255.0 " + Address(rng);
    case 6:
        return "access-list 151 permit tcp any host " + Address(rng) + " eq www";
    default:
        return "snmp-server community public RO " + std::to_string(i % 99 + 1);
    }
}

// The configuration: the list's lines spread through 20 MB of other configuration.
const std::string& ConfigPath()
{
    // Built once, on the first call, with CRLF line ends between a header and a closing end line.
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "ovex_bench_import.cfg";
        std::mt19937 rng(42);
        std::string text = "version 12.4\r\nhostname big-router\r\n";
        text.reserve(kFileBytes + 4096);
        size_t listLines = 0, filler = 0;
        // Runs until all 200,000 list lines are written and the text has reached 20 MiB, so the
        // file is never smaller than kFileBytes.
        while (listLines < kListLines || text.size() < kFileBytes) {
            // Keep the list's lines evenly spread over the file.
            const bool list = listLines < kListLines &&
                              (text.size() >= kFileBytes || listLines * kFileBytes <= text.size() * kListLines);
            // filler advances only when a filler line is written, so the eight kinds keep their
            // order.
            text += list ? ListLine(rng) : FillerLine(rng, filler++);
            text += "\r\n";
            listLines += list;
        }
        text += "end\r\n";
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }();
    // The 20 MB file goes when the program ends.
    static const struct Remover {
        ~Remover() { std::filesystem::remove(path); }
    } remover;
    return path;
}

// Returns ru_maxrss unchanged; the caller divides by 1024 for MiB, which holds where it counts
// kibibytes.
long PeakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ReadAndCountLines(benchmark::State& state)
{
    const std::string& path = ConfigPath();
    size_t lines = 0;
    for (auto _ : state) {
        std::string text;
        if (!cpReadFile(path.c_str(), text)) state.SkipWithError("cannot read");
        lines = size_t(std::count(text.begin(), text.end(), '\n'));
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
    // Bytes processed is iterations times file size, so the report shows read throughput to set
    // against the import.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond);

void BM_ReadConfigurationLines(benchmark::State& state)
{
    const std::string& path = ConfigPath();
    for (auto _ : state) {
        cpStringArray lines;
        // The split into configuration lines that the importer starts from, timed alone.
        if (!ReadConfigurationLines(path.c_str(), lines)) state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadConfigurationLines)->Unit(benchmark::kMillisecond);

void BM_ImportList(benchmark::State& state)
{
    const std::string& path = ConfigPath();
    for (auto _ : state) {
        ACLList list;
        std::optional<std::string> log;
        // Reads and converts the whole file each iteration, so file reading is part of the time.
        if (!ConvertAccessListFile(path.c_str(), kListName, list, &log)) state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(list.mHead);
    }
    ACLList list;
    std::optional<std::string> log;
    // An untimed conversion after the loop gives the entry count and the log; any log text marks
    // the benchmark as an error.
    ConvertAccessListFile(path.c_str(), kListName, list, &log);
    if (log) state.SkipWithError("the generated list should convert cleanly");
    state.counters["entries"] = double(list.Count());
    state.counters["peak_rss_MiB"] = double(PeakRssKiB()) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ImportList)->Unit(benchmark::kMillisecond);

// A list with one bad line: the IOS reading has an error, so the PIX reading is made as well.
void BM_ImportListBothDialects(benchmark::State& state)
{
    cpStringArray lines;
    // The file is read and split once, untimed, and the extra line goes after all the others, so
    // only the conversion is timed.
    if (!ReadConfigurationLines(ConfigPath().c_str(), lines)) state.SkipWithError("cannot read");
    lines.Append("access-list 150 permit udp any any neq 53");
    for (auto _ : state) {
        ACLList list;
        std::optional<std::string> log;
        ConvertAccessListLines(lines, kListName, list, &log);
        benchmark::DoNotOptimize(list.mHead);
    }
}
BENCHMARK(BM_ImportListBothDialects)->Unit(benchmark::kMillisecond);

// The imported list written back as IOS and as PIX lines.
void BM_RenderBack(benchmark::State& state)
{
    ACLList list;
    std::optional<std::string> log;
    // Imported once outside the loop; argument 0 renders with RenderCiscoAccessList under list
    // name 150, argument 1 with RenderPixAccessList under outside_in.
    if (!ConvertAccessListFile(ConfigPath().c_str(), kListName, list, &log)) state.SkipWithError("cannot read");
    size_t lines = 0;
    for (auto _ : state) {
        RenderLines out;
        if (state.range(0) == 0)
            RenderCiscoAccessList(out, &list, kListName);
        else
            RenderPixAccessList(out, &list, "outside_in");
        lines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = double(lines);
    state.SetLabel(state.range(0) == 0 ? "ios" : "pix");
}
BENCHMARK(BM_RenderBack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FindAccessListNames(benchmark::State& state)
{
    const std::string& path = ConfigPath();
    size_t count = 0;
    for (auto _ : state) {
        cpStringArray names;
        // Scans the whole file for list names each iteration; count keeps the number from the last
        // one.
        FindAccessListNames(path.c_str(), names);
        count = names.Count();
    }
    state.counters["names"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_FindAccessListNames)->Unit(benchmark::kMillisecond);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Every dialect: a configuration of 50,000 and of 200,000 lines, imported by the dialect's reader,
// against reading and splitting the same file. Time per line should not grow with the size.

namespace {

// Form values index kFormNames and DialectArgs loops from 0 up to ScreenOs, so a new form goes
// last, with its name appended at the same position.
enum class Form { ClassicIos, IosNamed, NxOs, Asa, JunosBraces, JunosSet, ScreenOs };
const char* const kFormNames[] = {"classic-ios", "ios-named", "nx-os", "asa", "junos-braces", "junos-set", "screenos"};

// One configuration of about `size` lines in the given form.
std::string DialectConfig(Form form, size_t size)
{
    // Seed 7 on every call, so one form and size always give the same text; reserve allows about
    // 70 bytes a line.
    std::mt19937 rng(7);
    std::string text;
    text.reserve(size * 70);
    size_t count = 0;
    // count counts every line written, and the loops stop once it reaches size, so forms that
    // write several lines a step can pass size by a few lines.
    auto line = [&](const std::string& l) {
        text += l;
        text += '\n';
        ++count;
    };
    auto port = [&] { return std::to_string(rng() % 65000 + 1); };
    switch (form) {
    case Form::ClassicIos:
        line("hostname big-router");
        while (count < size) line(ListLine(rng));
        break;
    case Form::IosNamed:
        line("hostname big-router");
        line("object-group network SERVERS");
        for (int i = 0; i < 20; ++i) line(" host " + Address(rng));
        line("object-group service WEB");
        line(" tcp eq 80");
        line(" tcp eq 443");
        line("ip access-list extended BIG");
        // Sequence numbers step by 10 from 10; of the four kinds, kind 2 uses the WEB service
        // group and kind 3 writes a remark.
        for (size_t i = 1; count < size; ++i) {
            const unsigned kind = rng() % 4;
            const std::string seq = " " + std::to_string(i * 10);
            if (kind == 0) line(seq + " permit tcp " + Address(rng) + " 0.0.0.255 host " + Address(rng) + " eq " + port());
            else if (kind == 1) line(seq + " deny udp any " + Address(rng) + " 0.0.255.255 neq 53 log");
            else if (kind == 2) line(seq + " permit object-group WEB any host " + Address(rng));
            else line(seq + " remark rule " + std::to_string(i));
        }
        break;
    case Form::NxOs:
        line("feature bgp");
        line("ip access-list BIG");
        line("  statistics per-entry");
        for (size_t i = 1; count < size; ++i) {
            const std::string seq = "  " + std::to_string(i * 10);
            if (rng() % 2) line(seq + " permit tcp " + Address(rng) + "/24 " + Address(rng) + "/32 eq " + port());
            else line(seq + " deny ip " + Address(rng) + " any log");
        }
        break;
    case Form::Asa:
        line("ASA Version 9.8(1)");
        line("object-group network SERVERS");
        for (int i = 0; i < 20; ++i) line(" network-object host " + Address(rng));
        line("object-group service WEBPORTS tcp");
        line(" port-object eq www");
        line(" port-object eq https");
        while (count < size) {
            if (rng() % 2) line("access-list BIG extended permit tcp " + Address(rng) + " 255.255.255.0 host " + Address(rng) + " eq " + port());
            else line("access-list BIG extended permit tcp any4 object-group SERVERS object-group WEBPORTS");
        }
        break;
    case Form::JunosBraces:
        line("firewall {");
        line("    family inet {");
        line("        filter BIG {");
        // Each term is 10 lines and the filter closes with 3, so stopping once count + 12 reaches
        // size keeps the total at or under size: with size 50000 the loop stops once count is
        // 49988 or more.
        for (size_t i = 0; count + 12 < size; ++i) {
            line("            term t" + std::to_string(i) + " {");
            line("                from {");
            line("                    source-address {");
            line("                        " + Address(rng) + "/24;");
            line("                    }");
            line("                    protocol tcp;");
            line("                    destination-port " + port() + ";");
            line("                }");
            line(rng() % 2 ? "                then accept;" : "                then discard;");
            line("            }");
        }
        line("        }");
        line("    }");
        line("}");
        break;
    case Form::JunosSet:
        // Four lines per term, so the total can pass size by up to three.
        for (size_t i = 0; count < size; ++i) {
            const std::string term = "set firewall family inet filter BIG term t" + std::to_string(i) + " ";
            line(term + "from source-address " + Address(rng) + "/24");
            line(term + "from protocol tcp");
            line(term + "from destination-port " + port());
            line(term + (rng() % 2 ? "then accept" : "then discard"));
        }
        break;
    case Form::ScreenOs:
        for (size_t i = 0; count < size; ++i) {
            const std::string n = std::to_string(i);
            line("set address \"Untrust\" \"a" + n + "\" " + Address(rng) + " 255.255.255.0");
            line("set address \"Trust\" \"b" + n + "\" " + Address(rng) + "/32");
            line("set service \"s" + n + "\" protocol tcp src-port 0-65535 dst-port " + port() + "-" + std::to_string(65535));
            line("set policy id " + n + " from \"Untrust\" to \"Trust\" \"a" + n + "\" \"b" + n + "\" \"s" + n +
                 "\" permit log");
            // Every even policy id gets a second block of three lines, so a step writes four or
            // seven lines.
            if (i % 2 == 0) {
                // A policy with a second destination, as "get config" writes it.
                line("set policy id " + n);
                line("set dst-address \"b" + n + "\"");
                line("exit");
            }
        }
        break;
    }
    return text;
}

const std::string& DialectPath(Form form, size_t size)
{
    // One file per form and size, written on first request; operator[] adds an empty path for a
    // new key, and an empty path means not yet written.
    static std::map<std::pair<Form, size_t>, std::string> paths;
    // Declared after paths, so it is destroyed first and removes every file while the map still
    // exists.
    static const struct Remover {
        ~Remover()
        {
            for (const auto& [key, path] : paths) std::filesystem::remove(path);
        }
    } remover;
    std::string& path = paths[{form, size}];
    if (path.empty()) {
        path = (std::filesystem::temp_directory_path() /
                ("ovex_bench_" + std::string(kFormNames[int(form)]) + "_" + std::to_string(size) + ".cfg"))
                   .string();
        std::ofstream(path, std::ios::binary) << DialectConfig(form, size);
    }
    return path;
}

const char* DialectList(Form form)
{
    // The list name each form's configuration uses: the zone pair for the set-policy form, list
    // 150 for the classic form, BIG for the rest.
    return form == Form::ScreenOs ? "Untrust:Trust" : form == Form::ClassicIos ? kListName : "BIG";
}

void DialectArgs(benchmark::internal::Benchmark* b)
{
    // Seven forms by two sizes make fourteen runs; range(0) is the form and range(1) the line
    // count.
    for (int form = 0; form <= int(Form::ScreenOs); ++form)
        for (int64_t size : {50000, 200000}) b->Args({form, size});
}

// Reading and splitting only, the baseline for the import below at the same form and size.
void BM_ReadDialectFile(benchmark::State& state)
{
    const Form form = Form(state.range(0));
    const std::string& path = DialectPath(form, size_t(state.range(1)));
    size_t lines = 0;
    for (auto _ : state) {
        std::string text;
        if (!cpReadFile(path.c_str(), text)) state.SkipWithError("cannot read");
        lines = SplitConfigurationText(text).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
    state.SetLabel(kFormNames[int(form)]);
}
BENCHMARK(BM_ReadDialectFile)->Apply(DialectArgs)->Unit(benchmark::kMillisecond);

void BM_ImportDialect(benchmark::State& state)
{
    const Form form = Form(state.range(0));
    const std::string& path = DialectPath(form, size_t(state.range(1)));
    size_t entries = 0, lines = 0;
    uint32_t failures = 0;
    for (auto _ : state) {
        std::string text;
        if (!cpReadFile(path.c_str(), text)) state.SkipWithError("cannot read");
        // Reading, splitting and importing are all timed, so the difference from
        // BM_ReadDialectFile is the import itself.
        const std::vector<std::string_view> split = SplitConfigurationText(text);
        ACLList list;
        const ImportResult result = ImportConfigList(split, DialectList(form), ImportOptions{}, list);
        entries = list.Count();
        lines = split.size();
        failures = result.failures;
        benchmark::DoNotOptimize(list.mHead);
    }
    // failures comes from the last iteration; any failure marks the run as an error.
    if (failures) state.SkipWithError("the generated list should import exactly");
    state.counters["entries"] = double(entries);
    state.counters["lines"] = double(lines);
    state.SetLabel(kFormNames[int(form)]);
}
BENCHMARK(BM_ImportDialect)->Apply(DialectArgs)->Unit(benchmark::kMillisecond);

}  // namespace
