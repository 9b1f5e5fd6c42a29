#pragma once
// The program's data folder, where the device file, the deployment log, the history files, the
// comparison report and the terminal helper live.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The data folder without a trailing separator: the folder given to SetProgramFolder, else the
// environment variable OVEX_HOME when it is set and not empty, else the folder of the running
// executable, else the current folder.
std::string ProgramFolder();
// Sets the data folder once at start-up, before any device operation (workers read it); an empty
// text returns to the default.
void SetProgramFolder(std::string folder);

// The full path of a file of that name in the data folder.
std::string ProgramPath(std::string_view name);
// With mustExist: nothing when no such file exists.
std::optional<std::string> ProgramPath(std::string_view name, bool mustExist);

// Where the terminal helper is looked for, in order: $OVEX_TERMBRIDGE alone when it is set and not
// empty; else `termbridge` beside the running program (the build tree and a plain bin/ install),
// then ../libexec/ovex/termbridge beside it (the installed layout).
std::vector<std::string> TermbridgeCandidates();
// The first candidate that is an executable file, else the first candidate.
std::string TermbridgePath();
