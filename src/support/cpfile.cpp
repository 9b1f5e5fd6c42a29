/*
 * Reads and writes whole files through POSIX descriptors, with FileDescriptor closing each
 * descriptor on every return path. WriteDirect writes one file and deletes it when any step fails.
 * The safe cpWriteFile uses WriteDirect to write path.tmp with fsync, then moves it over the
 * target with cpMoveFile, which copies and deletes across file systems. Cleanup after a failure
 * restores errno, so the caller sees the cause of the failing call.
 */
#include "support/cpfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Closes a descriptor on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    int Get() const { return mFd; }
    bool Valid() const { return mFd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close()
    {
        // Clearing mFd before close keeps the destructor from closing the descriptor again, even
        // when close fails.
        int fd = mFd;
        mFd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int mFd;
};

bool WriteAll(int fd, const void* data, size_t length)
{
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        // write may take fewer bytes than asked: 100 bytes may go as 64 then 36. A call
        // interrupted by a signal is retried.
        ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write of zero bytes makes no progress, so it fails instead of looping forever.
        if (n == 0)
            return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Removes a file that this module wrote, but never a device or anything else that is not a plain
// file (a failed write to /dev/full must not delete the device).
void RemoveWritten(const char* path)
{
    struct stat st;
    // lstat does not follow symbolic links, so a link is never removed either.
    if (::lstat(path, &st) == 0 && S_ISREG(st.st_mode))
        ::unlink(path);
}

// Adds owner write permission, as clearing a read-only attribute would.
void ClearReadOnly(const char* path)
{
    struct stat st;
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
        ::chmod(path, (st.st_mode & 07777) | S_IWUSR);
}

// Writes the bytes to `path`, creating or truncating it. `mode` >= 0 is forced onto the file.
bool WriteDirect(const char* path, const void* data, size_t length, int mode, bool sync)
{
    // The creation mode applies only to a new file and is reduced by the umask, so a requested
    // mode is then forced with fchmod.
    FileDescriptor fd(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode >= 0 ? mode : 0666));
    if (!fd.Valid())
        return false;
    if (mode >= 0)
        ::fchmod(fd.Get(), static_cast<mode_t>(mode));
    bool ok = WriteAll(fd.Get(), data, length);
    // fsync failing with EINVAL or EROFS means the file cannot be synced, which does not count as
    // a failed write.
    if (ok && sync)
        ok = ::fsync(fd.Get()) == 0 || errno == EINVAL || errno == EROFS;
    // A close failure counts too, since a delayed write error can appear only there.
    if (!fd.Close())
        ok = false;
    if (!ok) {
        int saved = errno;
        RemoveWritten(path);
        errno = saved;
    }
    return ok;
}

bool CopyFileContents(const char* source, const char* target)
{
    std::string bytes;
    if (!cpReadFile(source, bytes))
        return false;
    struct stat st;
    int mode = ::stat(source, &st) == 0 ? static_cast<int>((st.st_mode & 07777) | S_IWUSR) : -1;
    return WriteDirect(target, bytes.data(), bytes.size(), mode, false);
}
}

bool cpReadFile(const char* path, std::string& out)
{
    if (!path)
        return false;
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.Valid())
        return false;
    std::string bytes;
    try {
        struct stat st;
        if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            bytes.reserve(static_cast<size_t>(st.st_size));
        char chunk[65536];
        for (;;) {
            ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (n == 0)
                break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
    } catch (const std::exception&) {
        errno = ENOMEM;
        return false;
    }
    // Swapping only after a complete read leaves out untouched on every failure.
    out.swap(bytes);
    return true;
}

bool cpWriteFile(const char* path, const void* data, size_t length, bool safe)
{
    return cpWriteFile(path, data, length, safe, cpFileAccess::Default);
}

bool cpWriteFile(const char* path, const void* data, size_t length, bool safe, cpFileAccess access)
{
    // Null data is allowed with length 0, which writes an empty file.
    if (!path || (length > 0 && !data))
        return false;
    int mode = access == cpFileAccess::OwnerOnly ? 0600 : -1;
    if (!safe)
        return WriteDirect(path, data, length, mode, false);

    std::string temp;
    try {
        temp = std::string(path) + ".tmp";
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new copy takes over the mode of the file it replaces (made writable), so a save never
    // widens who may read it.
    struct stat st;
    // For example, replacing a 0440 file gives 0440 | 0200 = 0640 for the new copy.
    if (mode < 0 && ::stat(path, &st) == 0 && S_ISREG(st.st_mode))
        mode = static_cast<int>((st.st_mode & 07777) | S_IWUSR);
    ::unlink(temp.c_str());
    if (!WriteDirect(temp.c_str(), data, length, mode, true))
        return false;
    if (!cpMoveFile(temp.c_str(), path)) {
        int saved = errno;
        RemoveWritten(temp.c_str());
        errno = saved;
        return false;
    }
    return true;
}

bool cpWriteText(const char* path, std::string_view text)
{
    return cpWriteFile(path, text.data(), text.size(), false);
}

bool cpMoveFile(const char* source, const char* target)
{
    if (!source || !target)
        return false;
    ClearReadOnly(source);
    ClearReadOnly(target);
    if (::rename(source, target) == 0)
        return true;
    // Only EXDEV (different file systems) falls back to copying; any other rename error is final.
    if (errno != EXDEV)
        return false;
    // Across file systems: copy, then delete the source.
    if (!CopyFileContents(source, target))
        return false;
    return ::unlink(source) == 0;
}

bool cpIsReadableFile(const char* path)
{
    if (!path)
        return false;
    // O_NONBLOCK keeps the open from waiting on a FIFO, and fstat then rejects anything that is
    // not a regular file.
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.Valid())
        return false;
    struct stat st;
    return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode);
}

const char* cpFileNamePart(const char* path)
{
    if (!path)
        return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

const char* cpExtensionPart(const char* path)
{
    if (!path)
        return nullptr;
    const char* name = cpFileNamePart(path);
    const char* dot = std::strrchr(name, '.');
    // Only the name part is searched, so a dot in a directory never counts: "a.tar.gz" gives
    // ".gz", and ".profile" gives its NUL.
    if (!dot || dot == name)
        return name + std::strlen(name);
    return dot;
}
