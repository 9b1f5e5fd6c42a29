#pragma once
// Whole-file reading and writing, and small path helpers.

#include <cstddef>
#include <string>
#include <string_view>

// Who may read a file that a write creates. OwnerOnly (0600 on POSIX) is for files that hold
// credentials; it also tightens a file that already exists.
enum class cpFileAccess {
    Default,     // a new file gets the usual 0666 less the umask; a replaced file keeps its mode
    OwnerOnly,
};

// Reads the whole file in binary mode. False (and `out` untouched) when it cannot be opened or read.
bool cpReadFile(const char* path, std::string& out);

// Writes the bytes in binary mode. With `safe` they go to path + ".tmp" first, and only when every
// byte reached the disk is that file moved over the target, so the old copy survives any failure.
// A short write removes the file written and reports false.
bool cpWriteFile(const char* path, const void* data, size_t length, bool safe);
bool cpWriteFile(const char* path, const void* data, size_t length, bool safe, cpFileAccess access);

// A text written directly (not through the temporary file).
bool cpWriteText(const char* path, std::string_view text);

// Moves source over target: both lose their read-only state, the target is replaced, the source
// disappears. False when the source is missing or cannot be moved.
bool cpMoveFile(const char* source, const char* target);

// True when the path names a regular file that this process can open for reading.
bool cpIsReadableFile(const char* path);

// The file-name part of a path (after the last '/' or '\\'); the path itself when it has none.
const char* cpFileNamePart(const char* path);
// The extension of the file-name part, starting at its last '.'; the terminating NUL when there is
// none. A name whose only dot is its first character has no extension.
const char* cpExtensionPart(const char* path);
