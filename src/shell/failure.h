#pragma once

#include <exception>
#include <string>

namespace tessaline {

// Error numbers of the runtime whose words the error report shows.
enum ErrorNumber : int {
    kInvalidProcedureCall = 5,
    kOutOfMemory = 7,
    kTypeMismatch = 13,
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kDeviceIoError = 57,
    kFileAlreadyExists = 58,
    kDiskFull = 61,
    kTooManyFiles = 67,
    kPermissionDenied = 70,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
    kPrinterError = 482,
    kCannotOpenClipboard = 521,
};

// The runtime's standard description of an error number ("File not found" for 53);
// "Application-defined or object-defined error" for numbers it has no words for.
std::u16string DescriptionOf(int number);

// A failed step: what the error report shows. Thrown by helpers, caught by guarded procedures.
class Failure : public std::exception {
public:
    explicit Failure(int number);
    Failure(int number, std::u16string description);

    int number() const { return number_; }
    const std::u16string& description() const { return description_; }
    // The errno the failure was made from, or 0: a command-line tool words it with strerror.
    int systemError() const { return systemError_; }
    Failure& fromSystemError(int error) {
        systemError_ = error;
        return *this;
    }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int number_;
    std::u16string description_;
    std::string what_;
    int systemError_ = 0;
};

// The failure for a file-system errno. ENOENT is "File not found" when the missing thing is the
// file itself and "Path not found" when a folder on the way is missing, as on Windows.
Failure FailureFromErrno(int error, bool folderOnTheWayMissing = false);

// The failure the error report shows for the exception now being handled.
Failure CurrentFailure();

}  // namespace tessaline
