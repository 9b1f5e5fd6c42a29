#pragma once
// Runs a program as a user would from a shell: arguments quoted, an environment of its own, text on
// standard input; gives back the exit status and both outputs.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace clirun {

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Quote(const std::string& word)
{
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// `scratch` is a folder for the redirections. The variables in `env` are set (an empty value
// unsets one); OVEX_TERMBRIDGE is always unset, so that the program finds its helper itself.
inline Result Run(const std::string& program, const std::vector<std::string>& args, const std::string& scratch,
                  const std::map<std::string, std::string>& env = {}, const std::string& input = "")
{
    const std::string in = scratch + "/run.in", out = scratch + "/run.out", err = scratch + "/run.err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command = "env -u OVEX_TERMBRIDGE";
    for (const auto& [name, value] : env) command += value.empty() ? " -u " + name : " " + Quote(name + "=" + value);
    command += " " + Quote(program);
    for (const auto& a : args) command += " " + Quote(a);
    command += " <" + Quote(in) + " >" + Quote(out) + " 2>" + Quote(err);
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
}

}  // namespace clirun
