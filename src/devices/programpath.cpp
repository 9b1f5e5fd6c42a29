/*
 * Finds the program's data folder and the terminal helper. A folder set through SetProgramFolder
 * (guarded by a lock) wins, then a non-empty OVEX_HOME, then the executable's folder, then the
 * current folder; each result loses its trailing slashes. ProgramPath joins a name onto that
 * folder and, with mustExist, returns nothing unless a regular file is there. The helper search
 * starts from the executable's folder, not the data folder.
 */
#include "devices/programpath.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/executablefolder.h"

namespace {
std::string CurrentFolder()
{
    std::string buffer(PATH_MAX, '\0');
    if (!::getcwd(buffer.data(), buffer.size()))
        return ".";
    // getcwd ends the path with a NUL inside the PATH_MAX buffer; cutting there drops the unused
    // fill.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

// "/" stays as it is; any other folder loses its trailing separators.
std::string WithoutTrailingSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
}

namespace {
std::mutex gFolderLock;
std::string gFolder;
}

void SetProgramFolder(std::string folder)
{
    std::lock_guard<std::mutex> hold(gFolderLock);
    gFolder = std::move(folder);
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> hold(gFolderLock);
        // The lock is released before the environment and executable lookups, which touch no
        // shared state.
        if (!gFolder.empty())
            return WithoutTrailingSlash(gFolder);
    }
    const char* home = std::getenv("OVEX_HOME");
    if (home && *home)
        return WithoutTrailingSlash(home);
    std::string folder = ExecutableFolder();
    if (folder.empty())
        folder = CurrentFolder();
    return WithoutTrailingSlash(std::move(folder));
}

std::string ProgramPath(std::string_view name)
{
    std::string path = ProgramFolder();
    // Only the root "/" keeps its slash, so this check avoids "//name".
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::optional<std::string> ProgramPath(std::string_view name, bool mustExist)
{
    std::string path = ProgramPath(name);
    if (mustExist) {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
    }
    return path;
}

namespace {
bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}
}

std::vector<std::string> TermbridgeCandidates()
{
    const char* named = std::getenv("OVEX_TERMBRIDGE");
    if (named && *named)
        return {named};
    std::string folder = ExecutableFolder();
    if (folder.empty())
        folder = CurrentFolder();
    const std::filesystem::path here(WithoutTrailingSlash(std::move(folder)));
    // With the executable in /opt/ovex/bin, the second candidate folds to
    // /opt/ovex/libexec/ovex/termbridge.
    return {(here / "termbridge").string(), (here / "../libexec/ovex/termbridge").lexically_normal().string()};
}

std::string TermbridgePath()
{
    const std::vector<std::string> candidates = TermbridgeCandidates();
    for (const auto& path : candidates)
        if (IsExecutableFile(path))
            return path;
    // Both branches above give at least one candidate, so front exists; the path returned may
    // still not be runnable.
    return candidates.front();
}
