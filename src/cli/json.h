#pragma once
// --json output of ovexctl: one documented shape per command (see the man page), written with
// nlohmann-json so that the output is always valid JSON. Keys keep the order they are written in.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/cli.h"

#include <utility>
#include <vector>

class ACLList;
class OvexRouter;
struct AnalysisFinding;
struct ExactAnalysis;
struct ConfigList;

namespace cli {

using Json = nlohmann::ordered_json;

inline bool JsonWanted(const Args& args) { return args.Has("--json"); }
// The value, indented, with a final line feed, to -o FILE or standard output.
bool WriteJson(const Args& args, const Json& value);

// {"line": N, "text": "..."} as the text output numbers and prints an entry.
Json EntryJson(unsigned line, std::string_view text);
// One record of the device tree with its children; never a password.
Json RecordJson(const OvexRouter& record);
// One line of deploy_log.txt split into its fields.
Json DeployLogLineJson(std::string_view line);

// The shapes of the list commands.
Json ShowJson(const std::string& file, const ACLList& list, bool withNames);
Json NamesJson(const std::string& file, const std::vector<ConfigList>& lists);
Json AnalyzeJson(const std::string& file, const std::vector<AnalysisFinding>& findings);
// analyze --exact: the same shape, each finding with the lines that take its packets.
Json ExactAnalyzeJson(const std::string& file, const ExactAnalysis& analysis);
Json SearchJson(const std::string& file, const std::string& relation, const std::string& rule,
                const std::vector<std::pair<unsigned, std::string>>& matches);

}  // namespace cli
