#include "devices/routerfile.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/cperror.h"
#include "support/cpfile.h"
#include "support/cptext.h"

namespace {
// Base64 of the text's bytes and the terminating zero byte.
std::string EncodeCredential(const std::string& text)
{
    std::string bytes;
    bytes.reserve(text.size() + 1);
    bytes.append(text);
    bytes.push_back('\0');
    std::string encoded = cpBase64Encode(bytes);
    WipeSecret(bytes);
    return encoded;
}

// The decoded bytes without the stored zero byte; an empty line stays empty.
std::string DecodeCredential(std::string_view line)
{
    std::string decoded = cpBase64Decode(line);
    if (!decoded.empty())
        decoded.pop_back();
    return decoded;
}

// A number line: decimal digits, white space around them allowed. Like every line it ends at a
// NUL, as the texts read from it do. Values too large for 64 bits read as the largest value.
bool ParseNumber(std::string_view line, uint64_t& value)
{
    line = cpTrimmed(line.substr(0, line.find('\0')));
    if (!cpAllDigits(line))
        return false;
    value = 0;
    for (char c : line) {
        unsigned digit = static_cast<unsigned>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            value = UINT64_MAX;
            return true;
        }
        value = value * 10 + digit;
    }
    return true;
}

void AppendLine(std::string& out, std::string_view text)
{
    out.append(text);
    out.push_back('\n');
}

void WriteRecord(std::string& out, const OvexRouter& record)
{
    AppendLine(out, record.Description());
    AppendLine(out, record.IsJunction() ? "1" : "0");
    if (record.IsDevice()) {
        AppendLine(out, record.Address());
        if (record.OverrideLogin()) {
            AppendLine(out, EncodeCredential(record.Login()));
            AppendLine(out, EncodeCredential(record.Password()));
            AppendLine(out, EncodeCredential(record.EnablePassword()));
        } else {
            std::string global = EncodeCredential(std::string(kUseGlobalLogin));
            for (int i = 0; i < 3; ++i)
                AppendLine(out, global);
        }
        AppendLine(out, record.Interfaces());
        AppendLine(out, std::to_string(record.Reserved()));
        AppendLine(out, std::to_string(record.Kind()));
    }
    AppendLine(out, std::to_string(record.ChildCount()));
}

class LineReader {
public:
    explicit LineReader(const std::vector<std::string_view>& lines) : mLines(lines) {}

    size_t Remaining() const { return mLines.size() - mPos; }
    std::string_view Next() { return mLines[mPos++]; }

private:
    const std::vector<std::string_view>& mLines;
    size_t mPos = 0;
};

// Reads one record's own lines and its child count.
int ReadRecord(OvexRouter& record, LineReader& in, uint64_t& childCount)
{
    if (in.Remaining() < 2)
        return kErrCorrupt;
    record.SetDescription(in.Next());
    uint64_t junction;
    if (!ParseNumber(in.Next(), junction))
        return kErrCorrupt;
    record.SetJunction(junction != 0);
    if (record.IsDevice()) {
        if (in.Remaining() < 7)
            return kErrCorrupt;
        record.SetAddress(in.Next());
        record.SetOverrideLogin(true);
        std::string login = DecodeCredential(in.Next());
        std::string password = DecodeCredential(in.Next());
        std::string enable = DecodeCredential(in.Next());
        record.SetLogin(login);
        record.SetPassword(password);
        record.SetEnablePassword(enable);
        WipeSecret(login);
        WipeSecret(password);
        WipeSecret(enable);
        record.SetInterfaces(in.Next());
        in.Next();   // the reserved value is written, never read
        uint64_t kind;
        if (!ParseNumber(in.Next(), kind))
            return kErrCorrupt;
        if (IsValidDeviceKind(kind > UINT32_MAX ? kDeviceKindCount : static_cast<uint32_t>(kind)))
            record.SetKind(static_cast<uint32_t>(kind));
        if (record.Login() == kUseGlobalLogin)
            record.SetOverrideLogin(false);
    }
    if (in.Remaining() < 1)
        return kErrCorrupt;
    if (!ParseNumber(in.Next(), childCount))
        return kErrCorrupt;
    return kErrNone;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Backups hold credentials too: group and others lose every permission.
void MakeOwnerOnly(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077))
        ::chmod(path.c_str(), st.st_mode & 07700);
}

// Keeps the current device file as backup 1 without ever taking it away: a second name for the
// same file, or a copy where the file system has no links.
void KeepAsFirstBackup(const std::string& path)
{
    std::string first = RouterFileBackupPath(path, 1);
    if (!FileExists(path))
        return;
    ::unlink(first.c_str());
    if (::link(path.c_str(), first.c_str()) != 0) {
        std::string bytes;
        if (cpReadFile(path.c_str(), bytes)) {
            cpWriteFile(first.c_str(), bytes.data(), bytes.size(), false, cpFileAccess::OwnerOnly);
            WipeSecret(bytes);
        }
    }
    MakeOwnerOnly(first);
}

void RotateBackups(const std::string& path)
{
    for (int n = kRouterFileBackups - 1; n >= 1; --n) {
        std::string from = RouterFileBackupPath(path, n);
        std::string to = RouterFileBackupPath(path, n + 1);
        if (FileExists(from) && cpMoveFile(from.c_str(), to.c_str()))
            MakeOwnerOnly(to);
    }
    KeepAsFirstBackup(path);
}
}

std::string RouterFileBackupPath(std::string_view path, int n)
{
    std::string backup(path);
    backup += '.';
    backup += std::to_string(n);
    return backup;
}

std::string RouterFileText(const OvexRouter& root)
{
    std::string out;
    // Depth first without recursion, so that any depth of tree can be saved.
    for (const OvexRouter* r = &root; r; r = root.NextInSubtree(r))
        WriteRecord(out, *r);
    return out;
}

int ReadRouterFileText(OvexRouter& root, std::string_view bytes)
{
    root.DestroyChildren();
    try {
        std::string text = cpUnifyLineEnds(bytes);
        std::vector<std::string_view> lines;
        std::string_view rest = text;
        for (;;) {
            size_t end = rest.find('\n');
            if (end == std::string_view::npos) {
                lines.push_back(rest);
                break;
            }
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end + 1);
        }

        // A first line holding a number above 1 marks a file of another format. The root's
        // description, which that line becomes, must not read as one either: it would be saved
        // into a file that could not be loaded again.
        if (!lines.empty()) {
            OvexRouter probe;
            probe.SetDescription(lines[0]);
            uint64_t first;
            if ((ParseNumber(lines[0], first) && first > 1) || (ParseNumber(probe.Description(), first) && first > 1))
                return kErrCorrupt;
        }

        LineReader in(lines);
        struct Pending {
            OvexRouter* record;
            uint64_t children;
        };
        // The records whose children are still to be read, innermost last; kept on the heap so
        // that nesting depth cannot exhaust the stack.
        std::vector<Pending> open;
        uint64_t count = 0;
        if (int code = ReadRecord(root, in, count))
            return code;
        open.push_back({&root, count});
        while (!open.empty()) {
            Pending& top = open.back();
            if (top.children == 0) {
                open.pop_back();
                continue;
            }
            --top.children;
            OvexRouter* child = top.record->AddNewChild();
            if (int code = ReadRecord(*child, in, count))
                return code;
            open.push_back({child, count});
        }
        return kErrNone;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
}

int LoadRouterFile(OvexRouter& root, const char* path)
{
    root.DestroyChildren();
    if (!path || !*path)
        return kErrNone;
    std::string bytes;
    if (!cpReadFile(path, bytes)) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return kErrNone;   // no device file yet: an empty tree
        return err == ENOMEM ? kErrOutOfMemory : kErrIO;
    }
    int code = ReadRouterFileText(root, bytes);
    WipeSecret(bytes);
    return code;
}

int SaveRouterFile(const OvexRouter& root, const char* path)
{
    if (!path || !*path)
        return kErrIO;
    std::string text;
    std::string target;
    std::string temp;
    try {
        text = RouterFileText(root);
        target = path;
        temp = target + ".tmp";
    } catch (const std::bad_alloc&) {
        WipeSecret(text);
        return kErrOutOfMemory;
    }
    // The new file reaches the disk under a temporary name first; only then do the backups turn
    // and the new file take the device file's place.
    bool written = cpWriteFile(temp.c_str(), text.data(), text.size(), true, cpFileAccess::OwnerOnly);
    WipeSecret(text);
    if (!written) {
        ::unlink(temp.c_str());
        return kErrIO;
    }
    RotateBackups(target);
    if (!cpMoveFile(temp.c_str(), target.c_str())) {
        ::unlink(temp.c_str());
        return kErrIO;
    }
    return kErrNone;
}
