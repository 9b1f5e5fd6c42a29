// ovexctl: every list and device operation of Ovex that needs no window.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

#include "cli/cli.h"
#include "support/productinfo.h"

namespace cli {

// Built once, on the first call, and kept for the life of the program. The registration order is
// the order help prints commands and the order main searches them by name.
const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = [] {
        std::vector<Command> out;
        RegisterListCommands(out);
        RegisterAlgorithmCommands(out);
        RegisterDeviceCommands(out);
        RegisterExactCommands(out);
        return out;
    }();
    return commands;
}

}  // namespace cli

namespace {

void PrintUsage(std::ostream& out)
{
    out << "Usage: ovexctl COMMAND [OPTIONS] [FILES]\n"
           "Work on packet-filter access lists (.ACL files) and Cisco configurations.\n\n"
           "Commands:\n";
    auto line = [&](const cli::Command& c) {
        std::string name = c.name;
        // Pads each name to at least 22 columns while always keeping two spaces after it. For
        // example, "show" is padded to 22 columns and a 21-character name to 23.
        name.resize(std::max<size_t>(name.size() + 2, 22), ' ');
        out << "  " << name << c.summary << '\n';
    };
    for (const auto& c : cli::Commands()) {
        line(c);
        for (const auto& sub : c.subcommands) line(sub);
    }
    out << "\n'ovexctl COMMAND -h' describes one command; 'ovexctl --version' names the build.\n"
           "Exit status: 0 success, 1 failure, 2 usage error.\n";
}

int RunCommand(const cli::Command& command, int argc, char** argv)
{
    // Subcommands are named "PARENT WORD". When the next argument matches one, the search recurses
    // with that argument consumed, so nested subcommands resolve one word at a time.
    if (argc > 0)
        for (const auto& sub : command.subcommands)
            if (sub.name == std::string(command.name) + " " + argv[0]) return RunCommand(sub, argc - 1, argv + 1);
    cli::Args args;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        // Help is printed when -h is reached during the scan, but an unknown option earlier on the
        // line returns its usage error first.
        if (arg == "-h" || arg == "--help") {
            std::cout << command.usage;
            return cli::kOk;
        }
        // A lone "-" counts as a positional operand, not as an option.
        if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::string name = arg, value;
            bool inlineValue = false;
            // Only "--" options split at "="; for example, "-o=x" is looked up whole and is
            // rejected as unknown.
            if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
            const cli::OptionSpec* option = nullptr;
            for (const auto& o : command.options)
                if (name == o.name) option = &o;
            if (!option) return cli::UsageError(command.name, "unknown option '" + arg + "'");
            if (option->takesValue && !inlineValue) {
                if (i + 1 >= argc) return cli::UsageError(command.name, "option '" + name + "' needs a value");
                value = argv[++i];
            } else if (!option->takesValue && inlineValue) {
                return cli::UsageError(command.name, "option '" + name + "' takes no value");
            }
            // A repeatable option collects one value per use. A non-repeatable option given twice
            // is refused, even with the same value.
            auto& values = args.options[name];
            if (!values.empty() && !option->repeatable)
                return cli::UsageError(command.name, "option '" + name + "' given twice");
            values.push_back(value);
            continue;
        }
        args.positional.push_back(arg);
    }
    // Operand counts are checked only after every argument has been parsed, so option errors are
    // reported first.
    if (args.positional.size() < command.minPositional)
        return cli::UsageError(command.name, "missing file operand");
    if (args.positional.size() > command.maxPositional)
        return cli::UsageError(command.name, "unexpected operand '" + args.positional[command.maxPositional] + "'");
    return command.run(args);
}

}  // namespace

int main(int argc, char** argv)
{
    // A missing command prints usage to standard error and exits with status 2.
    if (argc < 2) {
        PrintUsage(std::cerr);
        return cli::kUsage;
    }
    const std::string name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        PrintUsage(std::cout);
        return cli::kOk;
    }
    if (name == "--version") {
        std::cout << kProductTitle << "  - Build code: " << kBuildCode << '\n';
        return cli::kOk;
    }
    // Only top-level commands are matched here; subcommands are resolved inside RunCommand.
    for (const auto& c : cli::Commands())
        if (name == c.name) return RunCommand(c, argc - 2, argv + 2);
    return cli::UsageError("", "unknown command '" + name + "'");
}
