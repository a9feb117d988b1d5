// The file routines' own steps over POSIX: the reader that refuses what is no
// regular file, the whole replace through a temporary file that keeps owner,
// mode and attributes, and the in-place write that never gives up old bytes
// it cannot replace. What every system shares is in ../FileRoutines.cpp; what
// holds for the caller is said in ../FileRoutines.h.
//
// Reading: a target that is no regular file is refused before it is opened
// (stat), with EISDIR for a folder and EACCES for the rest; the open itself
// is O_NONBLOCK, so a name changed meanwhile to a named pipe cannot make it
// wait, and what was opened is checked again (fstat).
//
// Replacing: an existing target is opened for writing through its path, so
// the kernel resolves the name and a symbolic link is followed only where the
// kernel follows it for this user (with fs.protected_symlinks it refuses a
// link planted in a shared sticky folder); what the kernel refuses is refused
// as a target that may not be written. A target without any write permission
// bit is refused before that, also for a process that could override it.
//
// Whole: the bytes go to a hidden temporary file made beside the target
// (mkostemp), so the rename stays on one file system and is atomic. Before the
// rename the temporary file is given the old file's owner and group, every
// extended attribute the old file shows (its POSIX ACL among them) and drops
// those it got from its folder (a default ACL), then the old permission bits
// (a change of owner clears the set-ID bits); a new file gets 0666 less the
// umask. The content is flushed before the rename, the folder after it.
//
// In place, when the file has more than one name (a hard link), when its
// owner, group, permission bits, an ACL or an attribute cannot be given to a
// new file (a file of another user, an attribute only a privileged process
// may set), when no temporary file can be made beside the target (a folder the
// user may not create files in, a read-only folder over a writable file, a
// name too long there), when the folder does not let the temporary file take
// the target's place (a sticky folder over another user's file, a file
// mounted on its own), and when the name no longer names the file that was
// opened. The new length is reserved first (fallocate with
// FALLOC_FL_KEEP_SIZE; where the file system cannot, the bytes beyond the old
// end are written and flushed first), and a length beyond RLIMIT_FSIZE is
// refused before anything is written, so ENOSPC, EDQUOT or EFBIG come while
// the old content and length are whole. Only then is the old content
// overwritten; a shorter file is cut (ftruncate) last.
//
// Error codes are errno values; CauseOfError says which stands for what.
#include "platform/FileFailures.h"
#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

using namespace file_routines;

namespace {

// Closes a descriptor exactly once, on every path.
class FdGuard {
public:
    explicit FdGuard(int fd = -1) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    FdGuard(FdGuard&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FdGuard& operator=(FdGuard&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) {
                ::close(fd_);
            }
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    // Closes now and returns 0 or the errno of close; the descriptor is gone
    // either way, and a second call does nothing.
    int Close() {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

}  // namespace

struct TFileReader::Device {
    FdGuard fd;
};

namespace {

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The errno a load or a save refuses a target with that is no regular file:
// EISDIR for a folder, EACCES for the rest; 0 for a regular file.
int NotRegularFile(const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
        return 0;
    }
    return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

// What OpenRegular opened: the descriptor and the file's status, or the errno
// of the step that failed (the descriptor is closed then).
struct OpenedFile {
    FdGuard file;
    struct stat status {};
    int error = 0;
};

// Opens path with flags and refuses anything but a regular file: the open,
// fstat of what it opened, then the check. Where create, a missing file is
// made by a second open with O_CREAT (0666 less the umask): an existing file
// is opened without it, which a shared folder with the sticky bit may refuse
// for another user's file that is writable.
OpenedFile OpenRegular(const std::string& path, int flags, bool create = false) {
    OpenedFile opened;
    opened.file = FdGuard(::open(path.c_str(), flags));
    if (opened.file.get() < 0 && create && errno == ENOENT) {
        opened.file = FdGuard(::open(path.c_str(), flags | O_CREAT, 0666));
    }
    if (opened.file.get() < 0 || ::fstat(opened.file.get(), &opened.status) != 0) {
        opened.error = errno;
    } else {
        opened.error = NotRegularFile(opened.status);
    }
    if (opened.error != 0) {
        opened.file.Close();
    }
    return opened;
}

// Opens path for reading only, refusing anything but a regular file before it
// is opened: a named pipe would make a plain open wait for a writer, and a
// device may do something on being opened. The open cannot block in case path
// has changed since; what it opened is checked again.
FdGuard OpenRegularForReading(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (const int refused = NotRegularFile(st); refused != 0) {
            RaiseInOutError(refused, path);
        }
    }
    OpenedFile opened = OpenRegular(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened.error != 0) {
        RaiseInOutError(opened.error, path);
    }
    return std::move(opened.file);
}

// The temporary file of one replacement: closed and removed on every path
// unless it has been renamed over the target.
class TempFile {
public:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~TempFile() {
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int fd() const { return fd_.get(); }
    int Close() { return fd_.Close(); }
    const std::string& path() const { return path_; }
    void Committed() { committed_ = true; }

private:
    FdGuard fd_;
    std::string path_;
    bool committed_ = false;
};

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Writes all size bytes at offset; returns 0, or the errno that stopped it,
// or -1 for a write that took nothing without reporting an error.
int WriteAllAt(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            return -1;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

// The errno a step is reported with: a write that stopped short without a
// cause is a full disk.
int Cause(int result) {
    return result < 0 ? 0 : result;
}

// A file system that cannot do what was asked (change the owner or the
// permission bits, flush, reserve space) rather than one that failed to do it.
bool IsRefusal(int errorNumber) {
    switch (errorNumber) {
        case EPERM:
        case ENOSYS:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
        case EINVAL:
            return true;
        default:
            return false;
    }
}

// Flushes fd; 0 also where the file system cannot flush, which says nothing
// about the data.
int Flush(int fd) {
    if (::fsync(fd) == 0 || IsRefusal(errno)) {
        return 0;
    }
    return errno;
}

// mkostemp failed in a way that says no file of that name can be made in the
// folder, though the target itself may well be writable: no right to create
// files there, a read-only folder over a writable file, a made-up name that is
// too long or not allowed there.
bool NoTemporaryBeside(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS ||
           errorNumber == ENAMETOOLONG || errorNumber == EINVAL;
}

// rename failed because the folder does not let a new file take the target's
// place, though the target may be written: a sticky folder and a target of
// another user, a target that is a mount point of its own, a file system that
// cannot rename over a file.
bool NoReplaceInFolder(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM || errorNumber == EROFS ||
           errorNumber == EBUSY || errorNumber == ENOSYS || errorNumber == EOPNOTSUPP;
}

// Whether Name still names the regular file Opened describes, itself and not
// through a link.
bool StillNames(const std::string& name, const struct stat& opened) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == opened.st_dev &&
           st.st_ino == opened.st_ino;
}

// The name under which the file the kernel opened from path can be replaced:
// path itself when it is no link, else the name the kernel reached the file
// by, as the kernel tells it. Empty when no name can be trusted to mean that
// file (it has been moved or removed meanwhile, /proc is not there).
std::string ReplaceableName(int fd, const std::string& path, const struct stat& opened) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return "";
    }
    if (!S_ISLNK(st.st_mode)) {
        return StillNames(path, opened) ? path : "";
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string name(PATH_MAX, '\0');
    const ssize_t n = ::readlink(self.c_str(), name.data(), name.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= name.size()) {
        return "";
    }
    name.resize(static_cast<std::size_t>(n));
    return name[0] == '/' && StillNames(name, opened) ? name : "";
}

// The names of the extended attributes of fd that this process can see;
// false when they cannot be listed. A file system without attributes has
// none.
bool ListAttributes(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP || errno == EOPNOTSUPP;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {  // grown meanwhile: ask again
            return false;
        }
    }
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return true;
}

// One attribute of From set on To, the same value; false where that cannot
// be done.
bool CopyAttribute(int from, int to, const std::string& name) {
    std::vector<char> value;
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0;
}

// Whether to shows the owner, group and permission bits of old.
bool SameOwnerAndMode(int to, const struct stat& old) {
    struct stat st {};
    return ::fstat(to, &st) == 0 && st.st_uid == old.st_uid && st.st_gid == old.st_gid &&
           (st.st_mode & 07777) == (old.st_mode & 07777);
}

// Gives the temporary file To everything the old file From has besides its
// bytes: owner and group, extended attributes (the POSIX ACL is one), then the
// permission bits (a change of owner clears the set-ID bits). False when any
// of it cannot be kept, so the old file must be written in place instead.
bool KeepAttributes(int from, const struct stat& old, int to) {
    if (::fchown(to, old.st_uid, old.st_gid) != 0 && !IsRefusal(errno)) {
        return false;
    }
    std::vector<std::string> kept;
    if (!ListAttributes(from, kept)) {
        return false;
    }
    for (const std::string& name : kept) {
        if (!CopyAttribute(from, to, name)) {
            return false;
        }
    }
    // What the new file got from its folder and the old one lacks (a default
    // ACL of the folder, say) goes.
    std::vector<std::string> got;
    if (!ListAttributes(to, got)) {
        return false;
    }
    for (const std::string& name : got) {
        if (std::find(kept.begin(), kept.end(), name) == kept.end() &&
            ::fremovexattr(to, name.c_str()) != 0) {
            return false;
        }
    }
    if (::fchmod(to, old.st_mode & 07777) != 0 && !IsRefusal(errno)) {
        return false;
    }
    // A file system without owners or permission bits of its own shows every
    // file alike, so the check holds there too.
    return SameOwnerAndMode(to, old);
}

// The largest file this process may write (RLIMIT_FSIZE).
std::uint64_t FileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return UINT64_MAX;
    }
    return limit.rlim_cur;
}

// Reserves the disk space for size bytes of fd without changing its length;
// 0, or the errno of the refusal.
int ReserveSpace(int fd, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// Cuts fd to Length bytes; 0 or the errno of the failure.
int CutTo(int fd, std::uint64_t length) {
    return ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
}

// Overwrites the open regular file fd with the block, each step checked, in
// an order that fails before any old byte is lost where space runs out: the
// new length is reserved (or, where the file system cannot reserve, the part
// beyond the old end is written and flushed) before the old content is
// overwritten, and a shorter file is cut last. Does not close fd.
void OverwriteInPlace(int fd, const void* data, std::size_t size, const std::string& target,
                      const ReplaceFailure& fail) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fail.Write(errno, target);
    }
    const auto oldSize = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    if (size > FileSizeLimit()) {
        fail.Write(EFBIG, target);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t head = size;  // what is written over the old content
    if (const int reserved = ReserveSpace(fd, size); reserved != 0) {
        if (!IsRefusal(reserved)) {
            fail.Write(reserved, target);
        }
        if (size > oldSize) {
            int grown = WriteAllAt(fd, bytes + oldSize, size - oldSize, oldSize);
            if (grown == 0) {
                grown = Flush(fd);
            }
            if (grown != 0) {
                // Back to the old length; should that fail too, the file is
                // left longer, and that is what is reported.
                const int cut = CutTo(fd, oldSize);
                fail.Write(cut != 0 ? cut : Cause(grown), target);
            }
            head = static_cast<std::size_t>(oldSize);
        }
    }
    if (const int written = WriteAllAt(fd, bytes, head, 0); written != 0) {
        // What grew beyond the old end is new bytes only: the old length comes
        // back, as on every other failed step.
        if (size > oldSize) {
            CutTo(fd, oldSize);
        }
        fail.Write(Cause(written), target);
    }
    if (size < oldSize) {
        if (const int cut = CutTo(fd, size); cut != 0) {
            fail.Write(cut, target);
        }
    }
    if (const int flushed = Flush(fd); flushed != 0) {
        fail.Write(flushed, target);
    }
}

// Creates target, or opens it as it is, for writing in place; the kernel
// follows a link, where it will.
FdGuard OpenForWritingInPlace(const std::string& target, const ReplaceFailure& fail) {
    OpenedFile opened =
        OpenRegular(target, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, /*create=*/true);
    if (opened.error != 0) {
        fail.Create(opened.error, target);
    }
    return std::move(opened.file);
}

// Writes the block over the file open in fd, then closes it and checks that.
void WriteInPlaceAndClose(FdGuard& file, const void* data, std::size_t size,
                          const std::string& target, const ReplaceFailure& fail) {
    OverwriteInPlace(file.get(), data, size, target, fail);
    if (const int closed = file.Close(); closed != 0) {
        fail.Write(closed, target);
    }
}

// Writes the block to a temporary file beside final and renames it over
// final. old is the file final names now, open in oldFd, whose owner, group,
// attributes and permission bits the new file takes; null for a new file.
// Returns false, having changed nothing, where the file cannot be replaced
// whole and must be written in place; throws where the save fails.
bool ReplaceWhole(const std::string& final, const struct stat* old, int oldFd, const void* data,
                  std::size_t size, const ReplaceFailure& fail,
                  const std::function<void(const std::string&)>& beforeRename) {
    // The temporary file sits beside the target, so the rename stays on one
    // file system and is atomic. Its name is hidden and kept short enough.
    const std::string folder = FolderOf(final);
    const std::string name = NameOf(final).substr(0, 200);
    std::string pattern = (folder == "/" ? folder : folder + "/") + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        if (NoTemporaryBeside(errno)) {
            return false;
        }
        fail.Create(errno, final);
    }
    TempFile temp(fd, pattern);

    if (old != nullptr) {
        if (!KeepAttributes(oldFd, *old, temp.fd())) {
            return false;
        }
    } else if (::fchmod(temp.fd(), 0666 & ~CurrentUmask()) != 0 && !IsRefusal(errno)) {
        fail.Create(errno, final);
    }

    if (const int written = WriteAllAt(temp.fd(), static_cast<const std::uint8_t*>(data), size, 0);
        written != 0) {
        fail.Write(Cause(written), final);
    }
    if (const int flushed = Flush(temp.fd()); flushed != 0) {
        fail.Write(flushed, final);
    }
    if (const int closed = temp.Close(); closed != 0) {
        fail.Write(closed, final);
    }

    if (beforeRename) {
        beforeRename(temp.path());
    }

    // The name must still mean the file that was opened (and checked).
    if (old != nullptr && !StillNames(final, *old)) {
        return false;
    }
    if (::rename(temp.path().c_str(), final.c_str()) != 0) {
        if (NoReplaceInFolder(errno)) {
            return false;
        }
        fail.Write(errno, final);
    }
    temp.Committed();
    // Make the rename itself durable; the new content is already complete,
    // so a failure here is not reported.
    const FdGuard dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        Flush(dir.get());
    }
    return true;
}

// path names nothing yet: a new file, or a dangling link.
void CreateFile(const std::string& path, const void* data, std::size_t size,
                const ReplaceFailure& fail,
                const std::function<void(const std::string&)>& beforeRename) {
    struct stat link {};
    const bool dangling = ::lstat(path.c_str(), &link) == 0;
    // A dangling link: the kernel creates the file it names, where it follows
    // the link for this user, and that new file is written.
    if (!dangling && ReplaceWhole(path, nullptr, -1, data, size, fail, beforeRename)) {
        return;
    }
    FdGuard file = OpenForWritingInPlace(path, fail);
    WriteInPlaceAndClose(file, data, size, path, fail);
}

// path names an existing regular file (through links, maybe).
void ReplaceExisting(const std::string& path, const struct stat& named, const void* data,
                     std::size_t size, const ReplaceFailure& fail,
                     const std::function<void(const std::string&)>& beforeRename) {
    if ((named.st_mode & 0222) == 0) {
        fail.Create(EACCES, path);
    }
    // The kernel opens the file, following links as it does for this user.
    OpenedFile opened = OpenRegular(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (opened.error != 0) {
        fail.Create(opened.error, path);
    }
    FdGuard& file = opened.file;
    const struct stat& old = opened.status;
    if ((old.st_mode & 0222) == 0) {
        fail.Create(EACCES, path);
    }

    // A second name would keep the old content if the file were replaced.
    if (old.st_nlink == 1) {
        const std::string final = ReplaceableName(file.get(), path, old);
        if (!final.empty() &&
            ReplaceWhole(final, &old, file.get(), data, size, fail, beforeRename)) {
            return;
        }
    }
    WriteInPlaceAndClose(file, data, size, path, fail);
}

}  // namespace

const char* const file_routines::FolderSeparators = "/";
const bool file_routines::PathsHaveDrives = false;

bool file_routines::IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT: not found; ENOTDIR: an invalid name (a file where a folder should
// be); EMFILE, ENFILE: too many open files; EACCES, EPERM, EROFS, EISDIR:
// access denied; ENOSPC, EDQUOT, EFBIG: disk full.
FileFailureCause file_routines::CauseOfError(int errorNumber) {
    switch (errorNumber) {
        case ENOENT:
            return FileFailureCause::NotFound;
        case ENOTDIR:
            return FileFailureCause::InvalidName;
        case EMFILE:
        case ENFILE:
            return FileFailureCause::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return FileFailureCause::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileFailureCause::DiskFull;
        default:
            return FileFailureCause::Other;
    }
}

TFileReader::TFileReader(const std::string& path)
    : path_(path), device_(std::make_unique<Device>(Device{OpenRegularForReading(path)})) {}

TFileReader::~TFileReader() = default;

std::uint64_t TFileReader::Size() const {
    struct stat st {};
    if (::fstat(device_->fd.get(), &st) != 0) {
        RaiseInOutError(errno, path_);
    }
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void TFileReader::ReadBlock(void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t n = ::read(device_->fd.get(), p, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseInOutError(errno, path_);
        }
        if (n == 0) {
            throw EInOutError(ReadBeyondEndText, 0);
        }
        p += n;
        count -= static_cast<std::size_t>(n);
    }
}

std::size_t TFileReader::ReadAt(std::uint64_t offset, void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(device_->fd.get(), p + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseInOutError(errno, path_);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

TFileStamp TFileReader::Stamp() const {
    struct stat st {};
    if (::fstat(device_->fd.get(), &st) != 0) {
        RaiseInOutError(errno, path_);
    }
    TFileStamp stamp;
    stamp.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    stamp.volume = static_cast<std::uint64_t>(st.st_dev);
    stamp.index = static_cast<std::uint64_t>(st.st_ino);
    return stamp;
}

void TFileReader::Close() {
    if (const int error = device_->fd.Close(); error != 0) {
        RaiseInOutError(error, path_);
    }
}

void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts,
                         const std::function<void(const std::string& tempPath)>& beforeRename) {
    const ReplaceFailure fail(path, texts);
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno != ENOENT) {
            fail.Create(errno, path);
        }
        CreateFile(path, data, size, fail, beforeRename);
        return;
    }
    if (const int refused = NotRegularFile(named); refused != 0) {
        fail.Create(refused, path);
    }
    ReplaceExisting(path, named, data, size, fail, beforeRename);
}

void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts) {
    const ReplaceFailure fail(path, texts);
    FdGuard file = OpenForWritingInPlace(path, fail);
    WriteInPlaceAndClose(file, data, size, path, fail);
}
