#pragma once
// The device file router.ini: the device tree as text, one field a line, written depth first from
// the root, with ten numbered backups (router.ini.1 newest to router.ini.10 oldest).

#include <string>
#include <string_view>

#include "devices/ovexrouter.h"

constexpr int kRouterFileBackups = 10;
// The login line of a device that uses the operator's credentials.
constexpr std::string_view kUseGlobalLogin = "<useglobal>";

// Writes the tree: 0, kErrIO (9) when the file cannot be written, kErrOutOfMemory (4). The new
// file is complete on disk before the old one becomes backup 1, so a failed save leaves the device
// file and its backups as they were. The file and its backups are readable by their owner only.
int SaveRouterFile(const OvexRouter& root, const char* path);

// Destroys the children of root, then reads the file into root: 0 (also when there is no such
// file: the tree stays empty), kErrIO (9) when the file exists but cannot be read, kErrCorrupt (43)
// when it ends early or does not hold the format, kErrOutOfMemory (4). After a failure the records
// read so far stay under root.
int LoadRouterFile(OvexRouter& root, const char* path);

// The text of the device file for the tree under (and including) root. Throws std::bad_alloc.
std::string RouterFileText(const OvexRouter& root);
// Reads device-file text into root as LoadRouterFile does, with the same codes.
int ReadRouterFileText(OvexRouter& root, std::string_view text);

// "path.n" for n in 1..10.
std::string RouterFileBackupPath(std::string_view path, int n);
