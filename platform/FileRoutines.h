// File input and output for the commands. Every step is checked as soon as it
// returns, and a failure raises EInOutError carrying the text the user sees in
// the error box. Files are closed on every path, failures included.
//
// What holds is said here; how each system does it is said in its own steps
// (platform/posix/PosixFileRoutines.cpp, platform/win32/Win32FileRoutines.cpp).
// A declaration whose comment ends "Backend." is carried out by each system's
// steps; the rest is shared (FileRoutines.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A failed file step. ErrorCode is the system's error code of the step that
// failed (errno, or GetLastError on Windows), 0 where there is none (a short
// read or write).
class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& message, int code)
        : std::runtime_error(message), ErrorCode(code) {}
    int ErrorCode;
};

// The text for a step on path that failed with the system's error code, by
// what the code stands for (each system's steps say which of its codes stand
// for what):
//   the file is not there, its folder is               "File not found"
//   the folder is not there, or the name is not one    "Invalid filename"
//   no more files may be open                          "Too many open files"
//   the file or its folder may not be used so, or it
//   is a folder                                        "File access denied"
//   no space left, a quota or size limit reached       "Disk full"
//   anything else                                      "I/O error <code>"
std::string InOutErrorText(int errorNumber, const std::string& path);

// Texts of the two short-transfer failures, which have no system error code.
inline constexpr const char* ReadBeyondEndText = "Read beyond end of file";
inline constexpr const char* DiskFullText = "Disk full";

// Throws EInOutError(InOutErrorText(errorNumber, path), errorNumber).
[[noreturn]] void RaiseInOutError(int errorNumber, const std::string& path);

// What tells one content of a file from another without reading it: the
// file's size, when it was last written (in the system's own ticks) and which
// file it is on its disk (device and inode, or volume and file index), so
// that a file written again, or another file put in its place under the same
// name, does not pass for the one first opened.
struct TFileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const TFileStamp&) const = default;
};

// An existing regular file opened for reading only; closed by the destructor
// on every path. Each member throws EInOutError when its step fails.
//
// Anything but a regular file (a named pipe, a device, a socket, a folder, a
// link to one of them) is refused with the text a save gives such a target
// ("File access denied"), so a load never waits for a writer and never reads
// an endless or empty stream as a file; nor does the name changing meanwhile
// to name such a thing make the open wait.
class TFileReader {
public:
    // Backend.
    explicit TFileReader(const std::string& path);
    // Closes the file unless Close has; a failure there goes unreported.
    // Backend.
    ~TFileReader();
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // The file's size in bytes. Backend.
    std::uint64_t Size() const;
    // Reads exactly count bytes; fewer is "Read beyond end of file". Backend.
    void ReadBlock(void* data, std::size_t count);
    // Reads up to count bytes from offset; fewer only where the file ends.
    // Where ReadBlock goes on reading after it is left open. Backend.
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count);
    // What tells this content of the file from another: see TFileStamp.
    // Backend.
    TFileStamp Stamp() const;
    // Closes the file and checks the result, which the system's own error
    // code words; the destructor then does nothing, nor does a second call.
    // Backend.
    void Close();

private:
    // The system's open file.
    struct Device;
    std::string path_;
    std::unique_ptr<Device> device_;
};

// Opens the file as TFileReader does (regular files only), takes its size,
// hands the size to checkSize (which throws to refuse the file; nothing has
// been read then), reads the whole file as one block and closes it.
std::vector<std::uint8_t> ReadWholeFile(
    const std::string& path, const std::function<void(std::uint64_t size)>& checkSize = {});

// How ReplaceFileContents words its failures: as the mechanism it stands in
// for would.
enum class FileErrorTexts {
    // A file written with block writes: the failed step's own text
    // (InOutErrorText of its system error); a short write is "Disk full".
    BlockWrite,
    // A file stream: whatever stops the file from being created (a read-only
    // target, a missing folder, ...) is the stream's create error, "Cannot
    // create file <path as given>"; a failure while writing, flushing or
    // renaming is its write error, "Stream write error".
    FileStream,
};

// Replaces the file path by size bytes from data, or creates it. Backend.
//
// The name means what the system makes of it for this user, never what is
// worked out by hand: a link is followed only where the system follows it,
// and a target it will not open for writing is refused. A link stays a link:
// the file it finally names gets the new content; a dangling link creates
// the file it names, where the system lets it.
//
// Replaced whole where nothing the old file had is lost by it: the new bytes
// go to a temporary file beside the target, are flushed to the disk, and only
// a complete file takes the target's place, with the old file's owner,
// permissions and other attributes; a new file gets the system's default
// permissions. On every failure the temporary file is removed and the old
// file is as it was.
//
// Written in place where replacing it whole would lose something (a second
// name, an owner or attribute a new file cannot be given) or cannot be done
// (no file can be made beside it, its folder will not let another file take
// its place, the name no longer means the file that was opened): the file is
// overwritten, so every name and attribute it has stays. The new length is
// made sure of first, so a full disk, a quota or a size limit fails while
// the old content and length are whole; a shorter file is cut last. A program
// stopped during the overwrite can still leave a mix of the two.
//
// Refused, with nothing changed: an existing target that is read-only, also
// for a process that could override that ("File access denied" / "Cannot
// create file"); a folder or anything else that is not a regular file.
//
// Flushing the file and its folder is best effort, as is keeping owner and
// permissions on a file system that has none of its own: where every file
// shows the same, there is nothing to lose.
void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts);
