// --json of the list commands: the output parses as JSON and carries the facts of the text output.
#include <gtest/gtest.h>

#include <regex>
#include <utility>

#include <nlohmann/json.hpp>

#include "cli/runner.h"
#include "common/entries.h"
#include "devices/lab.h"
#include "model/aclfile.h"
#include "model/acllist.h"

namespace {

using testing_entries::Make;
using Json = nlohmann::json;

// "N: text" lines of the text output.
std::vector<std::pair<unsigned, std::string>> NumberedLines(const std::string& text)
{
    // Splits each line at its first ": " and reads the number before it; a line without that
    // separator fails the test and is skipped, and a non-numeric prefix makes stoul throw.
    std::vector<std::pair<unsigned, std::string>> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << line;
        if (colon == std::string::npos) continue;
        out.emplace_back(unsigned(std::stoul(line.substr(0, colon))), line.substr(colon + 2));
    }
    return out;
}

std::vector<std::pair<unsigned, std::string>> JsonLines(const Json& entries)
{
    std::vector<std::pair<unsigned, std::string>> out;
    // Keeps the array order, so comparing with NumberedLines checks both the content and the order
    // of the entries.
    for (const auto& e : entries) out.emplace_back(e["line"].get<unsigned>(), e["text"].get<std::string>());
    return out;
}

class OvexctlJson : public testing::Test {
protected:
    clirun::Result Ovexctl(const std::vector<std::string>& args)
    {
        return clirun::Run(OVEX_OVEXCTL_PATH, args, mHome.Path(), {{"OVEX_HOME", mHome.Path()}});
    }
    // Runs the command with and without --json; both must succeed.
    std::pair<std::string, Json> Both(std::vector<std::string> args)
    {
        // args is taken by value, so appending --json leaves the caller's vector unchanged.
        const clirun::Result text = Ovexctl(args);
        EXPECT_EQ(text.status, 0) << text.err;
        args.push_back("--json");
        const clirun::Result json = Ovexctl(args);
        EXPECT_EQ(json.status, 0) << json.err;
        // Only the text stdout is returned, and the JSON stdout is parsed.
        return {text.out, Json::parse(json.out)};  // throws (and fails the test) on invalid JSON
    }
    std::string SaveSample()
    {
        ACLList list;
        list.SetName("WEB \"in\"");  // a quote must survive
        list.Append(Make({.protocol = 6, .target = "10.0.0.5", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.protocol = 6, .target = "10.0.0.0/24", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.protocol = 6, .target = "10.0.0.5", .tp1 = 80, .tp2 = 80}));
        list.Append(Make({.action = kActionDeny, .target = "10.0.0.0/8"}));
        list.Append(Make({.action = kActionDeny, .protocol = 17, .target = "10.0.0.0/16"}));
        const std::string path = mHome.File("sample.acl");
        EXPECT_TRUE(SaveList(list, path.c_str(), 710));
        return path;
    }
    lab::TempDir mHome;
};

TEST_F(OvexctlJson, ShowAnalyzeSearchCarryTheTextFacts)
{
    const std::string file = SaveSample();
    {
        // show's entries must match the numbered text lines one to one, with the list name's
        // quotes kept in JSON.
        const auto [text, json] = Both({"show", file});
        EXPECT_EQ(json["file"], file);
        EXPECT_EQ(json["name"], "WEB \"in\"");
        EXPECT_EQ(JsonLines(json["entries"]), NumberedLines(text));
        EXPECT_EQ(json["entries"].size(), 5u);
    }
    {
        const auto [text, json] = Both({"analyze", file});
        std::vector<std::pair<unsigned, std::string>> fromJson;
        for (const auto& f : json["findings"]) {
            EXPECT_TRUE(f["finding"] == "conflict" || f["finding"] == "useless") << f;
            // Each finding is rebuilt as "kind: message", the form the text output prints after
            // the line number.
            fromJson.emplace_back(f["line"].get<unsigned>(),
                                  f["finding"].get<std::string>() + ": " + f["message"].get<std::string>());
        }
        EXPECT_EQ(fromJson, NumberedLines(text));
        EXPECT_FALSE(fromJson.empty()) << text;  // line 3 repeats line 1
    }
    for (const char* relation : {"exact", "subset", "superset", "intersect"}) {
        const std::string rule = "permit tcp any host 10.0.0.5 eq 80";
        // Every relation is run with the same rule; the JSON echoes both and lists the same
        // matching lines as the text.
        const auto [text, json] = Both({"search", file, "--relation", relation, "--rule", rule});
        EXPECT_EQ(json["relation"], relation);
        EXPECT_EQ(json["rule"], rule);
        EXPECT_EQ(JsonLines(json["matches"]), NumberedLines(text)) << relation;
    }
}

TEST_F(OvexctlJson, NamesOfAConfiguration)
{
    const auto [text, json] = Both({"names", std::string(OVEX_SOURCE_DIR) + "/samples/branch-router.cfg"});
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<std::string> fromJson;
    // The text form prints one line per list, name and kind separated by a tab.
    for (const Json& l : json["lists"]) fromJson.push_back(l["name"].get<std::string>() + '\t' + l["kind"].get<std::string>());
    EXPECT_EQ(fromJson, lines);
    EXPECT_FALSE(lines.empty());
}

TEST_F(OvexctlJson, DeploymentLogLinesAreSplitIntoFields)
{
    // Lines end in CRLF; the third is not a log line, and the fourth has an inbound count too
    // large for any integer type.
    const std::string log =
        "Sun Dec 13 04:24:08 2026 - 127.0.0.1:45053 - deployed: 12 in, no out, 2763 ms\r\n"
        "Sun Dec 13 04:25:09 2026 - router-a - FAILED: no in, 7 out, 35 ms\r\n"
        "not a line of the log\r\n"
        "Sun Dec 13 04:25:09 2026 - r - deployed: 99999999999999999999999 in, 1 out, 3 ms\r\n";
    // Binary mode writes the \r\n endings unchanged.
    std::ofstream(mHome.File("deploy_log.txt"), std::ios::binary) << log;
    const auto [text, json] = Both({"log"});
    // The text output reproduces the log file byte for byte.
    EXPECT_EQ(text, log);
    const Json& d = json["deployments"];
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0]["time"], "Sun Dec 13 04:24:08 2026");
    EXPECT_EQ(d[0]["address"], "127.0.0.1:45053");
    EXPECT_EQ(d[0]["success"], true);
    EXPECT_EQ(d[0]["inbound"], 12);
    // "no out" becomes a null outbound count, not zero.
    EXPECT_TRUE(d[0]["outbound"].is_null());
    EXPECT_EQ(d[0]["durationMs"], 2763);
    EXPECT_EQ(d[1]["success"], false);
    EXPECT_TRUE(d[1]["inbound"].is_null());
    EXPECT_EQ(d[1]["outbound"], 7);
    // Lines that cannot be split become objects holding only their text.
    for (size_t i : {2u, 3u}) {  // kept as text, never a crash
        EXPECT_EQ(d[i].size(), 1u) << d[i];
        EXPECT_TRUE(d[i].contains("text"));
    }
}

}  // namespace
