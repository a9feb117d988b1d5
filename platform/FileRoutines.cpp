// What the file routines do the same on every system, over the system's own
// steps (posix/PosixFileRoutines.cpp, win32/Win32FileRoutines.cpp).
#include "platform/FileRoutines.h"

#include "platform/FileFailures.h"
#include "platform/FileRoutinesTesting.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace file_routines;

// Takes the last separator and drops what follows it, so "/a/b" gives "/a". A separator at the
// start keeps the root, so "/b" gives "/". With drives, "C:\b" gives "C:\".
std::string file_routines::FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(FolderSeparators);
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0 || (PathsHaveDrives && slash == 2 && path[1] == ':')) {
        return path.substr(0, slash + 1);
    }
    return path.substr(0, slash);
}

std::string InOutErrorText(int errorNumber, const std::string& path) {
    switch (CauseOfError(errorNumber)) {
        case FileFailureCause::NotFound:
            // Tells the two texts apart by whether the folder part exists. For "/x/f", "File not
            // found" comes back when /x is a folder, and "Invalid filename" when it is not.
            return IsFolder(FolderOf(path)) ? "File not found" : "Invalid filename";
        case FileFailureCause::InvalidName:
            return "Invalid filename";
        case FileFailureCause::TooManyOpenFiles:
            return "Too many open files";
        case FileFailureCause::AccessDenied:
            return "File access denied";
        case FileFailureCause::DiskFull:
            return DiskFullText;
        case FileFailureCause::Other:
            break;
    }
    // Anything without its own wording shows the number itself, e.g. 123 gives "I/O error 123".
    return "I/O error " + std::to_string(errorNumber);
}

void RaiseInOutError(int errorNumber, const std::string& path) {
    throw EInOutError(InOutErrorText(errorNumber, path), errorNumber);
}

file_routines::ReplaceFailure::ReplaceFailure(std::string given, FileErrorTexts texts)
    : given_(std::move(given)), texts_(texts) {}

// A stream always names the path as given, even when the failing step worked on another name. The
// block-write text is worded from named instead, such as a link's target.
void file_routines::ReplaceFailure::Create(int errorNumber, const std::string& named) const {
    if (texts_ == FileErrorTexts::FileStream) {
        throw EInOutError("Cannot create file " + given_, errorNumber);
    }
    RaiseInOutError(errorNumber, named);
}

// A stream gives one fixed text whatever the cause. Zero has no system cause to look up, so a
// short write is worded here as "Disk full" with code 0.
void file_routines::ReplaceFailure::Write(int errorNumber, const std::string& named) const {
    if (texts_ == FileErrorTexts::FileStream) {
        throw EInOutError("Stream write error", errorNumber);
    }
    if (errorNumber == 0) {
        throw EInOutError(DiskFullText, 0);
    }
    RaiseInOutError(errorNumber, named);
}

// checkSize runs before the buffer is allocated, so a refused size allocates and reads nothing. If
// checkSize or ReadBlock throws, the reader's destructor closes the file. The explicit Close lets
// a failed close raise its error.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path,
                                        const std::function<void(std::uint64_t size)>& checkSize) {
    TFileReader file(path);
    const std::uint64_t size = file.Size();
    if (checkSize) {
        checkSize(size);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.ReadBlock(bytes.data(), bytes.size());
    file.Close();
    return bytes;
}

void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts) {
    // Passes an empty beforeRename step, so the program and the tests go through the same backend
    // routine.
    ReplaceFileContents(path, data, size, texts, {});
}
