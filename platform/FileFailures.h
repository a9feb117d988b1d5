// Between the file routines' shared part (FileRoutines.cpp) and each system's
// steps (posix/, win32/): how a failed step is worded. The texts and the
// choice of text live in FileRoutines.cpp; a system only says which cause its
// own error code stands for, and how to tell a folder in its paths.
//
// A declaration whose comment ends "Backend." is carried out by each system's
// steps (platform/posix/, platform/win32/); the rest is shared
// (FileRoutines.cpp).
#pragma once

#include "platform/FileRoutines.h"

#include <string>

// Internal to the file routines; each system defines what it gives in this
// namespace too.
namespace file_routines {

// Why a file step failed, as far as the user's text tells it apart.
enum class FileFailureCause {
    NotFound,          // "File not found", or "Invalid filename" without the folder
    InvalidName,       // "Invalid filename"
    TooManyOpenFiles,  // "Too many open files"
    AccessDenied,      // "File access denied"
    DiskFull,          // "Disk full"
    Other,             // "I/O error <code>"
};

// The cause the system's error code (errno; GetLastError on Windows) stands
// for. Backend.
FileFailureCause CauseOfError(int errorNumber);
// Whether path names an existing folder. Backend.
bool IsFolder(const std::string& path);
// The characters that end a folder's name in a path. Backend.
extern const char* const FolderSeparators;
// Whether a path may begin with a drive ("C:"). Backend.
extern const bool PathsHaveDrives;

// The folder part of a path: "." for a bare name; a root keeps its separator
// ("/", "C:\").
std::string FolderOf(const std::string& path);

// How one replacement reports a failed step, in the texts it was asked for
// (FileErrorTexts). Given is the path as the caller gave it; a step that
// worked on another name for the same file (a link's target) reports that
// name where the text depends on it.
class ReplaceFailure {
public:
    ReplaceFailure(std::string given, FileErrorTexts texts);

    // The file could not be created (or may not be replaced): "Cannot create
    // file <given>" for a stream, else the step's own text.
    [[noreturn]] void Create(int errorNumber, const std::string& named) const;
    [[noreturn]] void Create(int errorNumber) const { Create(errorNumber, given_); }
    // Writing, flushing or renaming failed; 0 is a write that stopped short
    // without a cause. "Stream write error" for a stream, else the step's own
    // text, and "Disk full" for a short write.
    [[noreturn]] void Write(int errorNumber, const std::string& named) const;
    [[noreturn]] void Write(int errorNumber) const { Write(errorNumber, given_); }

private:
    std::string given_;
    FileErrorTexts texts_;
};

}  // namespace file_routines
