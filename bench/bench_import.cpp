// Importing one access list of 200,000 lines out of a 20 MB configuration, against the cost of
// just reading that file (whole-file read and line count, and the split into lines the importer
// starts from).

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "devicetext/convert.h"
#include "devicetext/render.h"
#include "support/cpfile.h"

namespace {

constexpr size_t kListLines = 200000;
constexpr size_t kFileBytes = 20u << 20;
const char* const kListName = "150";

std::string Address(std::mt19937& rng)
{
    return std::to_string(rng() % 223 + 1) + "." + std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) +
           "." + std::to_string(rng() % 256);
}

// One line of the big list, in the forms real lists use.
std::string ListLine(std::mt19937& rng)
{
    static const char* const kServices[] = {"www", "domain", "smtp", "22", "443", "telnet", "ntp", "8080"};
    static const char* const kWildcards[] = {"0.0.0.255", "0.0.255.255", "0.0.0.3", "0.0.0.63", "0.255.255.255"};
    std::string line = "access-list 150 ";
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
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "ovex_bench_import.cfg";
        std::mt19937 rng(42);
        std::string text = "version 12.4\r\nhostname big-router\r\n";
        text.reserve(kFileBytes + 4096);
        size_t listLines = 0, filler = 0;
        while (listLines < kListLines || text.size() < kFileBytes) {
            // Keep the list's lines evenly spread over the file.
            const bool list = listLines < kListLines &&
                              (text.size() >= kFileBytes || listLines * kFileBytes <= text.size() * kListLines);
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadAndCountLines)->Unit(benchmark::kMillisecond);

void BM_ReadConfigurationLines(benchmark::State& state)
{
    const std::string& path = ConfigPath();
    for (auto _ : state) {
        cpStringArray lines;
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
        if (!ConvertAccessListFile(path.c_str(), kListName, list, &log)) state.SkipWithError("cannot read");
        benchmark::DoNotOptimize(list.mHead);
    }
    ACLList list;
    std::optional<std::string> log;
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
        FindAccessListNames(path.c_str(), names);
        count = names.Count();
    }
    state.counters["names"] = double(count);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_FindAccessListNames)->Unit(benchmark::kMillisecond);

}  // namespace
