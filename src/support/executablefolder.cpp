/*
 * Finds the running program's folder by reading the /proc/self/exe link and cutting the path at
 * its last slash; any failure gives an empty text.
 */
#include "support/executablefolder.h"

#include <limits.h>
#include <unistd.h>

std::string ExecutableFolder()
{
    std::string buffer(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<size_t>(n));
    const size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return {};
    buffer.resize(slash == 0 ? 1 : slash);
    return buffer;
}
