/*
 * Implements the plumbing shared by the ovexctl commands: looking up options, printing error
 * messages and returning their exit codes, reading and saving list files, and writing command
 * output. Failures are reported on standard error here, so callers only need to pass on the
 * returned false or exit code.
 */
#include "cli/cli.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "model/aclfile.h"
#include "model/acllist.h"
#include "support/cperror.h"
#include "support/cpfile.h"

namespace cli {

std::string Args::Get(const std::string& name, const std::string& fallback) const
{
    auto it = options.find(name);
    // An option given several times keeps all of its values and the last one wins. A missing
    // option, or one with no stored value, yields the fallback.
    return it == options.end() || it->second.empty() ? fallback : it->second.back();
}

int Fail(const std::string& subject, const std::string& reason)
{
    std::cerr << "ovexctl: " << (subject.empty() ? "" : subject + ": ") << reason << '\n';
    return kFailed;
}

int UsageError(const std::string& command, const std::string& reason)
{
    std::cerr << "ovexctl: " << reason << '\n'
              << "Try 'ovexctl " << (command.empty() ? "" : command + " ") << "-h' for more information.\n";
    return kUsage;
}

bool LoadAcl(const std::string& path, ACLList& list)
{
    std::string image;
    if (!cpReadFile(path.c_str(), image)) {
        Fail(path, ErrorText(ErrorFromErrno(errno)));
        return false;
    }
    if (!LoadList(list, reinterpret_cast<const uint8_t*>(image.data()), image.size())) {
        Fail(path, ErrorText(kErrCorrupt));
        return false;
    }
    return true;
}

unsigned FileVersion(const Args& args)
{
    // Both spellings are accepted, so "7.00" and "700" each give 700. Any other text gives 0,
    // which the commands treat as a usage error.
    const std::string v = args.Get("--version", "710");
    if (v == "710" || v == "7.10") return 710;
    if (v == "700" || v == "7.00") return 700;
    if (v == "600" || v == "6.00") return 600;
    return 0;
}

bool SaveAcl(const std::string& path, ACLList& list, const Args& args)
{
    // errno is cleared first, so a failure that sets no errno is reported as a plain I/O error
    // rather than as a stale code from an earlier call.
    errno = 0;
    if (!SaveList(list, path.c_str(), FileVersion(args))) {
        Fail(path, ErrorText(errno ? ErrorFromErrno(errno) : kErrIO));
        return false;
    }
    return true;
}

bool WriteOutput(const Args& args, const std::string& text)
{
    const std::string path = args.Get("-o");
    // No -o and "-o -" both write to standard output, and the stream's state after flushing is the
    // result.
    if (path.empty() || path == "-") {
        std::cout << text << std::flush;
        return bool(std::cout);
    }
    errno = 0;
    if (!cpWriteFile(path.c_str(), text.data(), text.size(), true)) {
        Fail(path, ErrorText(errno ? ErrorFromErrno(errno) : kErrIO));
        return false;
    }
    return true;
}

bool ProgressWanted()
{
    return isatty(STDERR_FILENO) != 0;
}

}  // namespace cli
