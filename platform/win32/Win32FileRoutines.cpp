// The file routines over CreateFileW and friends; names are UTF-8 and become
// UTF-16 here. Error codes are Windows' own (GetLastError). A file is replaced
// whole through a temporary file beside it and ReplaceFileW, which keeps the
// old file's attributes and access rights; where that is impossible it is
// written in place.
#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"
#include "platform/win32/Win32Native.h"

#include <fcntl.h>
#include <io.h>

namespace {

// Closes a handle exactly once, on every path.
class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    HANDLE get() const { return handle_; }
    // Closes now; 0 or the error code of the close.
    DWORD Close() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return CloseHandle(handle) ? 0 : GetLastError();
    }

private:
    HANDLE handle_;
};

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0 || (slash == 2 && path[1] == ':')) {
        return path.substr(0, slash + 1);
    }
    return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// How one replacement reports a failure, in the texts it was asked for.
class ReplaceFailure {
public:
    ReplaceFailure(std::string path, FileErrorTexts texts)
        : path_(std::move(path)), texts_(texts) {}

    // The file could not be created (or emptied, or replaced).
    [[noreturn]] void Create(DWORD code) const {
        if (texts_ == FileErrorTexts::FileStream) {
            throw EInOutError("Cannot create file " + path_, static_cast<int>(code));
        }
        RaiseInOutError(static_cast<int>(code), path_);
    }
    // Writing, flushing or renaming failed; 0 for a short write.
    [[noreturn]] void Write(DWORD code) const {
        if (texts_ == FileErrorTexts::FileStream) {
            throw EInOutError("Stream write error", static_cast<int>(code));
        }
        if (code == 0) {
            throw EInOutError(DiskFullText, 0);
        }
        RaiseInOutError(static_cast<int>(code), path_);
    }

private:
    std::string path_;
    FileErrorTexts texts_;
};

void WriteAndFlush(HANDLE file, const void* data, std::size_t size, const ReplaceFailure& fail) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr)) {
            fail.Write(GetLastError());
        }
        if (written == 0) {
            fail.Write(0);
        }
        p += written;
        size -= written;
    }
    // A file system that cannot flush says nothing about the data.
    if (!FlushFileBuffers(file) && GetLastError() != ERROR_INVALID_FUNCTION) {
        fail.Write(GetLastError());
    }
}

// Moves the file's position to `offset`; false (GetLastError says why) when
// it cannot.
bool SeekTo(HANDLE file, std::uint64_t offset) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != FALSE;
}

// Writes the file in place without ever losing old bytes it cannot replace:
// what goes beyond the old end is written (and flushed) first, so a full disk
// fails while the old content is whole, and the old length is put back; then
// the old part is overwritten, and a shorter file is cut last. The file's
// attributes and access rights stay; a new file is created.
void WriteInPlace(const std::wstring& target, const void* data, std::size_t size,
                  const ReplaceFailure& fail) {
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
        handle = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HandleGuard file(handle);
    if (file.get() == INVALID_HANDLE_VALUE) {
        fail.Create(GetLastError());
    }
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.get(), &length)) {
        fail.Write(GetLastError());
    }
    const auto oldLength = static_cast<std::uint64_t>(length.QuadPart);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size > oldLength) {
        if (!SeekTo(file.get(), oldLength)) {
            fail.Write(GetLastError());
        }
        try {
            WriteAndFlush(file.get(), bytes + oldLength, size - oldLength, fail);
        } catch (...) {
            if (SeekTo(file.get(), oldLength)) {
                SetEndOfFile(file.get());
            }
            throw;
        }
    }
    if (!SeekTo(file.get(), 0)) {
        fail.Write(GetLastError());
    }
    WriteAndFlush(file.get(), bytes, size < oldLength ? size : oldLength, fail);
    if (size < oldLength && !(SeekTo(file.get(), size) && SetEndOfFile(file.get()))) {
        fail.Write(GetLastError());
    }
    if (const DWORD closed = file.Close(); closed != 0) {
        fail.Write(closed);
    }
}

// Whether no temporary file can be had beside the target, so that the file is
// written in place instead.
bool NoTemporaryBeside(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT ||
           code == ERROR_FILENAME_EXCED_RANGE || code == ERROR_INVALID_NAME ||
           code == ERROR_NOT_SUPPORTED;
}

}  // namespace

std::string InOutErrorText(int errorNumber, const std::string& path) {
    switch (static_cast<DWORD>(errorNumber)) {
        case ERROR_FILE_NOT_FOUND:
            return IsFolder(FolderOf(path)) ? "File not found" : "Invalid filename";
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return "Invalid filename";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "Too many open files";
        case ERROR_ACCESS_DENIED:
            return "File access denied";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return DiskFullText;
        default:
            return "I/O error " + std::to_string(errorNumber);
    }
}

// A C runtime descriptor over a Windows handle (_open_osfhandle), closed with
// the handle.
int CloseDescriptor(int fd) {
    return _close(fd) == 0 ? 0 : ERROR_INVALID_HANDLE;
}

// The reader keeps its handle as a C runtime descriptor (fd_). Only a file on
// a disk is read: a pipe, a console or another device is refused as a save
// refuses it ("File access denied"), so a load never waits on one.
TFileReader::TFileReader(const std::string& path) : path_(path) {
    HANDLE handle = CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A folder opens as "access denied" already.
        RaiseInOutError(static_cast<int>(code), path);
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        RaiseInOutError(ERROR_ACCESS_DENIED, path);
    }
    fd_ = FdGuard(_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY));
    if (fd_.get() < 0) {
        CloseHandle(handle);
        RaiseInOutError(ERROR_TOO_MANY_OPEN_FILES, path);
    }
}

std::uint64_t TFileReader::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get())), &size)) {
        RaiseInOutError(static_cast<int>(GetLastError()), path_);
    }
    return size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

void TFileReader::ReadBlock(void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_.get()));
    while (count > 0) {
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD read = 0;
        if (!ReadFile(handle, p, chunk, &read, nullptr)) {
            RaiseInOutError(static_cast<int>(GetLastError()), path_);
        }
        if (read == 0) {
            throw EInOutError(ReadBeyondEndText, 0);
        }
        p += read;
        count -= read;
    }
}

void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts) {
    WriteInPlace(WideText(path), data, size, ReplaceFailure(path, texts));
}

void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts,
                         const std::function<void(const std::string& tempPath)>& beforeRename) {
    const ReplaceFailure fail(path, texts);
    const std::wstring target = WideText(path);

    // What is there now decides whether it may be replaced.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
            fail.Create(ERROR_ACCESS_DENIED);
        }
        // A file another program holds open against writers, or that this
        // user may not write, is refused before anything is made beside it.
        HandleGuard probe(CreateFileW(target.c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (probe.get() == INVALID_HANDLE_VALUE) {
            fail.Create(GetLastError());
        }
    } else {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND) {
            fail.Create(code);
        }
    }

    // The temporary file sits beside the target, on the same volume.
    const std::wstring folder = WideText(FolderOf(path));
    std::wstring temp(MAX_PATH + 1, L'\0');
    if (GetTempFileNameW(folder.c_str(), L"vel", 0, temp.data()) == 0) {
        const DWORD code = GetLastError();
        if (!NoTemporaryBeside(code)) {
            fail.Create(code);
        }
        WriteInPlace(target, data, size, fail);
        return;
    }
    temp.resize(wcslen(temp.c_str()));
    bool replaced = false;
    try {
        {
            HandleGuard file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            if (file.get() == INVALID_HANDLE_VALUE) {
                fail.Create(GetLastError());
            }
            WriteAndFlush(file.get(), data, size, fail);
            if (const DWORD closed = file.Close(); closed != 0) {
                fail.Write(closed);
            }
        }
        if (beforeRename) {
            beforeRename(Utf8Text(temp));
        }
        if (exists) {
            replaced = ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != FALSE;
        } else {
            replaced = MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
        }
        if (!replaced) {
            const DWORD code = GetLastError();
            if (code != ERROR_ACCESS_DENIED && code != ERROR_UNABLE_TO_REMOVE_REPLACED &&
                code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_NOT_SUPPORTED &&
                code != ERROR_SHARING_VIOLATION) {
                fail.Write(code);
            }
        }
    } catch (...) {
        DeleteFileW(temp.c_str());
        throw;
    }
    if (replaced) {
        // ReplaceFileW keeps them on Windows; Wine's does not.
        if (exists) {
            SetFileAttributesW(target.c_str(), attributes);
        }
        return;
    }
    // The temporary file goes before the target is written in place.
    DeleteFileW(temp.c_str());
    WriteInPlace(target, data, size, fail);
}
