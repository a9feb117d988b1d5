// File input and output for the commands. Every step is checked as soon as it
// returns, and a failure raises EInOutError carrying the text the user sees in
// the error box. Files are closed on every path, failures included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A failed file step. ErrorCode is the system error code (errno) of the step
// that failed, 0 where there is none (a short read or write).
class EInOutError : public std::runtime_error {
public:
    EInOutError(const std::string& message, int code)
        : std::runtime_error(message), ErrorCode(code) {}
    int ErrorCode;
};

// The text for a step on path that failed with system error errorNumber:
//   ENOENT with the file's folder present      "File not found"
//   ENOENT with the folder missing, ENOTDIR    "Invalid filename"
//   EMFILE, ENFILE                             "Too many open files"
//   EACCES, EPERM, EROFS, EISDIR               "File access denied"
//   ENOSPC, EDQUOT, EFBIG                      "Disk full"
//   anything else                              "I/O error <errno>"
std::string InOutErrorText(int errorNumber, const std::string& path);

// Texts of the two short-transfer failures, which have no system error code.
inline constexpr const char* ReadBeyondEndText = "Read beyond end of file";
inline constexpr const char* DiskFullText = "Disk full";

// Throws EInOutError(InOutErrorText(errorNumber, path), errorNumber).
[[noreturn]] void RaiseInOutError(int errorNumber, const std::string& path);

// Closes a descriptor the system's way; 0, or the system's error code.
int CloseDescriptor(int fd);

// Closes a descriptor exactly once, on every path.
class FdGuard {
public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard();
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    FdGuard(FdGuard&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FdGuard& operator=(FdGuard&& other) noexcept;
    int get() const { return fd_; }
    // Closes now and returns 0 or the errno of close; the descriptor is gone
    // either way, and a second call does nothing.
    int Close();

private:
    int fd_;
};

// An existing regular file opened for reading only; closed by the destructor
// on every path. Each member throws EInOutError when its step fails.
//
// Anything but a regular file (a named pipe, a device, a socket, a folder, a
// link to one of them) is refused before it is opened, with the text a save
// gives such a target ("File access denied"; ErrorCode EISDIR for a folder,
// EACCES otherwise), so a load never waits for a writer and never reads an
// endless or empty stream as a file. The open itself cannot block either, in
// case the name is changed to name such a thing in between; what was opened is
// checked again.
class TFileReader {
public:
    explicit TFileReader(const std::string& path);
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    // The file's size in bytes.
    std::uint64_t Size() const;
    // Reads exactly count bytes; fewer is "Read beyond end of file".
    void ReadBlock(void* data, std::size_t count);
    // Closes the file and checks the result; the destructor then does nothing.
    void Close();

private:
    std::string path_;
    FdGuard fd_;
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

// Replaces the file path by size bytes from data, or creates it.
//
// The name is resolved by the kernel, never by hand: an existing target is
// opened for writing through path, so a symbolic link is followed only where
// the kernel follows it for this user (with fs.protected_symlinks it refuses a
// link planted in a shared sticky folder), and what the kernel refuses is
// refused as a target that may not be written. A symbolic link stays a link:
// the file it finally names gets the new content. A dangling link creates the
// file it names, where the kernel lets it.
//
// Replaced whole: where it can be done without losing anything the old file
// had, the bytes go to a temporary file in the target's folder, are flushed to
// the disk, and only a complete file is renamed over the target; on every
// failure the temporary file is removed and the old file is as it was. Before
// the rename the temporary file is given the old file's owner and group, every
// extended attribute the old file shows (its POSIX ACL among them) and its
// permission bits; a new file gets 0666 less the umask.
//
// Written in place: the file that was opened is overwritten, so every name
// and attribute it has stays as it is. This happens when the file has more
// than one name (a hard link), when its owner, group, permission bits, an ACL
// or an attribute cannot be given to a new file (a file of another user, an
// attribute only a privileged process may set), when no temporary file can be
// made beside the target (a folder the user may not create files in, a
// read-only folder over a writable file, a name too long there), when the
// folder does not let the temporary file take the target's place (a shared
// folder with the sticky bit over another user's file, a file mounted on its
// own), and when the name no longer names the file that was opened. The new
// length is reserved first (fallocate; where the file system cannot, the
// bytes beyond the old end are written and flushed first), and a file-size
// limit the new length would pass is refused before anything is written, so
// a full disk, a quota or a size limit fails while the old content and length
// are whole. Only then is the old content overwritten; a shorter file is cut
// to its new length last. A program stopped during that overwrite can still
// leave a mix of the two.
//
// Refused, with nothing changed: an existing target without any write
// permission bit ("File access denied" / "Cannot create file"), also for a
// process that could override it; a directory or any other target that is not
// a regular file; a target the kernel will not open for writing.
//
// Flushing the file and its folder is best effort, as is keeping owner and
// permission bits on a file system that has none of its own (FAT, many FUSE
// file systems): where every file shows the same, there is nothing to lose.
void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts);
