/*
 * Maps error codes to fixed English texts, and C library errno values to the nearest code. The
 * text table is indexed directly by the code, so its entries must follow the order of cpErrorCode.
 */
#include "support/cperror.h"

#include <cerrno>

namespace {
// Entry i is the text of code i; for example, kErrDiskFull (7) gives "Disk is full".
const char* const kErrorTexts[kErrCount] = {
    "No error",
    "Cancelled",
    "Unknown error",
    "Parameter error",
    "Out of memory",
    "File or path element not found",
    "Unexpected end of file",
    "Disk is full",
    "Bad file mode",
    "I/O error",
    "Permission denied",
    "Not implemented error",
    "Unsupported CRC method",
    "Unsupported encryption method",
    "Encryption failed",
    "Unsupported compression method",
    "Compression failed",
    "Unsupported header field",
    "Invalid header field",
    "Unsupported header type",
    "CRC is incorrect",
    "File not in archive",
    "Assertion failed",
    "File is being used by another process",
    "Network Error",
    "The connection was refused",
    "Host not found",
    "Invalid drive",
    "Write protected",
    "Device not ready",
    "Write fault",
    "Read fault",
    "File exists",
    "Cannot make",
    "Drive locked",
    "Invalid name",
    "File pointer cannot be set on device",
    "Path is busy",
    "Disk operation failed",
    "Too many open files",
    "File is too big",
    "Operation unsupported",
    "Try Again",
    "The file is corrupt or is the wrong format",
};
}

const char* ErrorText(int code)
{
    // Out-of-range codes such as -1 or 44 fall back to kErrUnknown, so the index stays inside the
    // table.
    if (code < 0 || code >= kErrCount)
        code = kErrUnknown;
    return kErrorTexts[code];
}

int ErrorFromErrno(int err)
{
    // Several errno values share one code: ENOENT and ENOTDIR both give kErrNotFound. Any value
    // not listed becomes kErrIO.
    switch (err) {
    case 0: return kErrNone;
    case ENOENT:
    case ENOTDIR: return kErrNotFound;
    case ENOMEM: return kErrOutOfMemory;
    case ENOSPC: return kErrDiskFull;
    case EACCES:
    case EPERM: return kErrPermission;
    case EROFS: return kErrWriteProtected;
    case EEXIST: return kErrFileExists;
    case ENAMETOOLONG: return kErrInvalidName;
    case ESPIPE: return kErrSeekOnDevice;
    case EBUSY: return kErrPathBusy;
    case EMFILE:
    case ENFILE: return kErrTooManyOpenFiles;
    case EFBIG: return kErrFileTooBig;
    case ENOTSUP: return kErrUnsupported;
    case EAGAIN: return kErrTryAgain;
    case ECONNREFUSED: return kErrConnectionRefused;
    case ENETUNREACH:
    case ENETDOWN:
    case ECONNRESET:
    case ETIMEDOUT: return kErrNetwork;
    case EINVAL: return kErrParameter;
    default: return kErrIO;
    }
}
