/*
 * Turns errors into Failure exceptions that carry a runtime error number and its standard
 * description. DescriptionOf supplies the words. FailureFromErrno maps file-system errno values
 * onto the Windows-style numbers and keeps the errno. CurrentFailure converts whatever exception
 * is being handled into the Failure that the error report shows.
 */
#include "shell/failure.h"

#include <cerrno>
#include <new>
#include <stdexcept>

#include "shell/unicode.h"

namespace tessaline {

// Any number without a case, such as 0 or a negative one, falls to the generic description.
std::u16string DescriptionOf(int number) {
    switch (number) {
        case 5:
            return u"Invalid procedure call or argument";
        case 6:
            return u"Overflow";
        case 7:
            return u"Out of memory";
        case 9:
            return u"Subscript out of range";
        case 13:
            return u"Type mismatch";
        case 52:
            return u"Bad file name or number";
        case 53:
            return u"File not found";
        case 54:
            return u"Bad file mode";
        case 55:
            return u"File already open";
        case 57:
            return u"Device I/O error";
        case 58:
            return u"File already exists";
        case 61:
            return u"Disk full";
        case 62:
            return u"Input past end of file";
        case 67:
            return u"Too many files";
        case 68:
            return u"Device unavailable";
        case 70:
            return u"Permission denied";
        case 71:
            return u"Disk not ready";
        case 75:
            return u"Path/File access error";
        case 76:
            return u"Path not found";
        case 482:
            return u"Printer error";
        case 521:
            return u"Can't open Clipboard";
        case 20476:
            return u"The FileName buffer is too small to store the selected file name(s)";
        default:
            return u"Application-defined or object-defined error";
    }
}

Failure::Failure(int number) : Failure(number, DescriptionOf(number)) {}

// what_ is built from description_ rather than from the parameter, which has been moved from; this
// relies on description_ being declared before what_.
Failure::Failure(int number, std::u16string description)
    : number_(number), description_(std::move(description)), what_(Utf8FromUtf16(description_)) {}

namespace {

// ENOENT splits on the caller's flag: a missing file gives 53, and a missing folder on the way
// gives 76. Every errno not listed becomes Path/File access error.
Failure WindowsFailureFromErrno(int error, bool folderOnTheWayMissing) {
    switch (error) {
        case ENOENT:
            return Failure(folderOnTheWayMissing ? kPathNotFound : kFileNotFound);
        case ENOTDIR:
            return Failure(kPathNotFound);
        case EACCES:
        case EPERM:
        case EROFS:
        case EBUSY:
        case ETXTBSY:
            return Failure(kPermissionDenied);
        case EISDIR:
            return Failure(kPathFileAccessError);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return Failure(kDiskFull);
        case EIO:
            return Failure(kDeviceIoError);
        case ENAMETOOLONG:
        case EILSEQ:
            return Failure(kBadFileNameOrNumber);
        case EMFILE:
        case ENFILE:
            return Failure(kTooManyFiles);
        case ENOMEM:
            return Failure(kOutOfMemory);
        case EEXIST:
            return Failure(kFileAlreadyExists);
        case EINVAL:
            return Failure(kInvalidProcedureCall);
        default:
            return Failure(kPathFileAccessError);
    }
}

}  // namespace

Failure FailureFromErrno(int error, bool folderOnTheWayMissing) {
    return WindowsFailureFromErrno(error, folderOnTheWayMissing).fromSystemError(error);
}

Failure CurrentFailure() {
    try {
        // Rethrows the exception in flight so it can be sorted by type. Failure must be caught
        // before std::exception, from which it derives, and length_error must also come before
        // std::exception. With no exception being handled, throw; calls std::terminate.
        throw;
    } catch (const Failure& failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return Failure(kOutOfMemory);
    } catch (const std::length_error&) {
        return Failure(kOutOfMemory);
    } catch (const std::exception& other) {
        // Other standard exceptions keep their own what() text as the description, under number 5.
        return Failure(kInvalidProcedureCall, Utf16FromUtf8(other.what()));
    } catch (...) {
        return Failure(kInvalidProcedureCall);
    }
}

}  // namespace tessaline
