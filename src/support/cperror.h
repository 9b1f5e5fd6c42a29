#pragma once
// Error codes of the support library. A failure that must travel further than a boolean carries
// one of these numbers; cpError is thrown only to abandon a long operation (kErrCancelled when the
// operator cancels).

enum cpErrorCode : int {
    kErrNone = 0,
    kErrCancelled = 1,
    kErrUnknown = 2,
    kErrParameter = 3,
    kErrOutOfMemory = 4,
    kErrNotFound = 5,
    kErrUnexpectedEOF = 6,
    kErrDiskFull = 7,
    kErrBadFileMode = 8,
    kErrIO = 9,
    kErrPermission = 10,
    kErrNotImplemented = 11,
    kErrUnsupportedCRC = 12,
    kErrUnsupportedEncryption = 13,
    kErrEncryptionFailed = 14,
    kErrUnsupportedCompression = 15,
    kErrCompressionFailed = 16,
    kErrUnsupportedHeaderField = 17,
    kErrInvalidHeaderField = 18,
    kErrUnsupportedHeaderType = 19,
    kErrBadCRC = 20,
    kErrNotInArchive = 21,
    kErrAssertion = 22,
    kErrFileInUse = 23,
    kErrNetwork = 24,
    kErrConnectionRefused = 25,
    kErrHostNotFound = 26,
    kErrInvalidDrive = 27,
    kErrWriteProtected = 28,
    kErrDeviceNotReady = 29,
    kErrWriteFault = 30,
    kErrReadFault = 31,
    kErrFileExists = 32,
    kErrCannotMake = 33,
    kErrDriveLocked = 34,
    kErrInvalidName = 35,
    kErrSeekOnDevice = 36,
    kErrPathBusy = 37,
    kErrDiskOperation = 38,
    kErrTooManyOpenFiles = 39,
    kErrFileTooBig = 40,
    kErrUnsupported = 41,
    kErrTryAgain = 42,
    kErrCorrupt = 43,
    kErrCount = 44,
};

// The text of a code; codes outside 0..43 give the text of kErrUnknown.
const char* ErrorText(int code);

// The code closest to a C library errno value (kErrIO when there is no closer one).
int ErrorFromErrno(int err);

struct cpError {
    int code;
};
