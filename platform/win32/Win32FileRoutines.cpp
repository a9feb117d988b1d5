// The file routines over CreateFileW and friends; names are UTF-8 and become
// UTF-16 here. Error codes are Windows' own (GetLastError). A file is replaced
// whole through a temporary file beside it and ReplaceFileW, which keeps the
// old file's attributes and access rights; where that is impossible (no
// temporary file can be made there, or the file may not be moved) it is
// written in place. A file with more than one name (hard links) is written in
// place, so that every name sees the new content; a symbolic link is written
// through to its target, and stays a link. What every system shares is in
// ../FileRoutines.cpp; what holds for the caller is said in ../FileRoutines.h.
#include "platform/FileFailures.h"
#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"
#include "platform/win32/Win32Native.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace file_routines;
using namespace win32;

namespace {

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file of this replacement beside the target (the new content, or the old
// file set aside): removed on every path unless it is to stay.
class SideFile {
public:
    explicit SideFile(std::wstring path) : path_(std::move(path)) {}
    ~SideFile() {
        if (!kept_) {
            DeleteFileW(path_.c_str());
        }
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    const std::wstring& path() const { return path_; }
    bool Exists() const { return ::Exists(path_); }
    // It has taken the target's name, or holds bytes found nowhere else.
    void Keep() { kept_ = true; }

private:
    std::wstring path_;
    bool kept_ = false;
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

// Writes the block over the open file, oldLength bytes long: what goes beyond
// the old end first (and flushed), so that a full disk fails while the old
// content is whole, then the old part. beforeWrite, where given, runs before
// each write with its offset and length.
void Overwrite(HANDLE file, const std::uint8_t* bytes, std::size_t size, std::uint64_t oldLength,
               const ReplaceFailure& fail, const InPlaceWriteStep& beforeWrite) {
    if (size > oldLength) {
        // Here oldLength < size, so it fits a size_t.
        const auto kept = static_cast<std::size_t>(oldLength);
        if (!SeekTo(file, oldLength)) {
            fail.Write(GetLastError());
        }
        if (beforeWrite) {
            beforeWrite(kept, size - kept);
        }
        WriteAndFlush(file, bytes + kept, size - kept, fail);
    }
    if (!SeekTo(file, 0)) {
        fail.Write(GetLastError());
    }
    const std::size_t head = size < oldLength ? size : static_cast<std::size_t>(oldLength);
    if (beforeWrite) {
        beforeWrite(0, head);
    }
    WriteAndFlush(file, bytes, head, fail);
}

// Writes the file in place without ever losing old bytes it cannot replace
// (Overwrite); where a write fails, the old length is put back, as what went
// beyond it is new bytes only. A shorter file is cut last. The file's
// attributes and access rights stay; a new file is created.
void WriteInPlace(const std::wstring& target, const void* data, std::size_t size,
                  const ReplaceFailure& fail, const InPlaceWriteStep& beforeWrite = {}) {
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
    try {
        Overwrite(file.get(), static_cast<const std::uint8_t*>(data), size, oldLength, fail,
                  beforeWrite);
    } catch (...) {
        if (size > oldLength && SeekTo(file.get(), oldLength)) {
            SetEndOfFile(file.get());
        }
        throw;
    }
    if (size < oldLength && !(SeekTo(file.get(), size) && SetEndOfFile(file.get()))) {
        fail.Write(GetLastError());
    }
    if (const DWORD closed = file.Close(); closed != 0) {
        fail.Write(closed);
    }
}

// Whether the new file may not take the target's place while the target
// itself may well be written: another program holds it open without letting
// it be moved, the folder or the file system refuses, ReplaceFileW stopped
// with both files under their own names.
bool NoReplaceInFolder(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_UNABLE_TO_REMOVE_REPLACED ||
           code == ERROR_UNABLE_TO_MOVE_REPLACEMENT || code == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 ||
           code == ERROR_NOT_SUPPORTED || code == ERROR_SHARING_VIOLATION;
}

// A new, empty file beside the target, made by GetTempFileNameW in folder.
// Empty when none can be made. The name has room beyond MAX_PATH: Wine makes
// names that long, where Windows refuses.
std::wstring NewFileBeside(const std::wstring& folder) {
    std::wstring name(32768, L'\0');
    if (GetTempFileNameW(folder.c_str(), L"vel", 0, name.data()) == 0) {
        return {};
    }
    name.resize(wcslen(name.c_str()));
    // Wine returns a name even where it could not make the file.
    if (!Exists(name)) {
        return {};
    }
    return name;
}

// Writes the whole block to the (empty) file path, flushed and closed.
void WriteNewFile(const std::wstring& path, const void* data, std::size_t size,
                  const ReplaceFailure& fail) {
    HandleGuard file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        fail.Create(GetLastError());
    }
    WriteAndFlush(file.get(), data, size, fail);
    if (const DWORD closed = file.Close(); closed != 0) {
        fail.Write(closed);
    }
}

// The new file (temp) could not take the target's place, and the target is
// gone: ReplaceFileW stopped halfway, with the old file set aside as backup
// (or lost, where the system gave it no name), or the target was removed
// meanwhile. The complete new file is moved into place; where even that
// fails, the old file goes back. Whatever cannot be put back stays beside the
// target, so neither the old bytes nor the new ones are lost.
void FinishStoppedReplace(const std::wstring& target, SideFile& temp, SideFile& backup,
                          const ReplaceFailure& fail) {
    if (MoveFileExW(temp.path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
        temp.Keep();
        return;
    }
    const DWORD code = GetLastError();
    const bool oldBack = backup.Exists() && MoveFileExW(backup.path().c_str(), target.c_str(),
                                                        MOVEFILE_WRITE_THROUGH) != FALSE;
    backup.Keep();
    if (!oldBack) {
        temp.Keep();
    }
    fail.Write(code);
}

// Writes the block to a temporary file beside the target and puts it in the
// target's place: ReplaceFileW over an existing file (exists), which keeps its
// attributes and access rights, a move for a new one. Returns false, having
// changed nothing, where the file cannot be replaced whole and must be
// written in place; throws where the save fails.
bool ReplaceWhole(const std::string& path, bool exists, DWORD attributes, const void* data,
                  std::size_t size, const ReplaceFailure& fail,
                  const std::function<void(const std::string&)>& beforeRename) {
    const std::wstring target = WideText(path);
    // The temporary file sits beside the target, on the same volume.
    const std::wstring folder = WideText(FolderOf(path));
    // Whatever keeps a temporary file from being made there (a folder that
    // may not be written, one whose name leaves no room for the temporary
    // name), the file is written in place, which reports its own failure.
    std::wstring name = NewFileBeside(folder);
    if (name.empty()) {
        return false;
    }
    SideFile temp(std::move(name));
    WriteNewFile(temp.path(), data, size, fail);
    if (beforeRename) {
        beforeRename(Utf8Text(temp.path()));
    }

    if (!exists) {
        if (!MoveFileExW(temp.path().c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = GetLastError();
            if (NoReplaceInFolder(code)) {
                return false;
            }
            fail.Write(code);
        }
        temp.Keep();
        return true;
    }

    // ReplaceFileW sets the old file aside under a name of ours, so that a
    // replacement stopped halfway says where it is. The name is free when
    // ReplaceFileW is called; the old file under it goes once the new one is
    // in place.
    SideFile backup(NewFileBeside(folder));
    if (backup.path().empty()) {
        return false;
    }
    DeleteFileW(backup.path().c_str());
    if (ReplaceFileW(target.c_str(), temp.path().c_str(), backup.path().c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        temp.Keep();
    } else {
        const DWORD code = GetLastError();
        if (Exists(target)) {
            // The target is as it was; whatever was set aside is a copy.
            if (NoReplaceInFolder(code)) {
                return false;
            }
            fail.Write(code);
        }
        FinishStoppedReplace(target, temp, backup, fail);
    }
    // ReplaceFileW keeps them on Windows; Wine's does not.
    SetFileAttributesW(target.c_str(), attributes);
    return true;
}

// The name of the file open as `file`, which the caller opened as `given`:
// `given` itself, or, where that is a symbolic link (on Windows a reparse
// point, under Wine also one of Linux), the file the link names, so that the
// file is replaced where it is and the link stays.
std::wstring FileBehind(HANDLE file, const std::wstring& given) {
    std::wstring final(32768, L'\0');
    const DWORD length =
        GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= final.size()) {
        return given;
    }
    final.resize(length);
    // "\\?\C:\..." as "C:\...", "\\?\UNC\server\..." as "\\server\...".
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final.erase(0, 4);
    }
    std::wstring full(32768, L'\0');
    const DWORD fullLength =
        GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (fullLength == 0 || fullLength >= full.size()) {
        return given;
    }
    full.resize(fullLength);
    // The same name in other letters: the given one stays. Any other name
    // (a link's target; the same file under a short name or another drive)
    // is where the file is replaced.
    if (CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), full.c_str(),
                             static_cast<int>(full.size()), TRUE) == CSTR_EQUAL) {
        return given;
    }
    return final;
}

}  // namespace

const char* const file_routines::FolderSeparators = "\\/";
const bool file_routines::PathsHaveDrives = true;

bool file_routines::IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// ERROR_FILE_NOT_FOUND: not found; ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME: an
// invalid name; ERROR_TOO_MANY_OPEN_FILES; ERROR_ACCESS_DENIED (a folder too);
// ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL: disk full.
FileFailureCause file_routines::CauseOfError(int errorNumber) {
    switch (static_cast<DWORD>(errorNumber)) {
        case ERROR_FILE_NOT_FOUND:
            return FileFailureCause::NotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return FileFailureCause::InvalidName;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileFailureCause::TooManyOpenFiles;
        case ERROR_ACCESS_DENIED:
            return FileFailureCause::AccessDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileFailureCause::DiskFull;
        default:
            return FileFailureCause::Other;
    }
}

struct TFileReader::Device {
    HandleGuard file;
};

// Only a file on a disk is read: a pipe, a console or another device is
// refused as a save refuses it ("File access denied"), so a load never waits
// on one.
TFileReader::TFileReader(const std::string& path) : path_(path) {
    HandleGuard file(CreateFileW(WideText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        // A folder opens as "access denied" already.
        RaiseInOutError(static_cast<int>(GetLastError()), path);
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        RaiseInOutError(ERROR_ACCESS_DENIED, path);
    }
    device_ = std::make_unique<Device>(Device{std::move(file)});
}

TFileReader::~TFileReader() = default;

std::uint64_t TFileReader::Size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(device_->file.get(), &size)) {
        RaiseInOutError(static_cast<int>(GetLastError()), path_);
    }
    return size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

void TFileReader::ReadBlock(void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    while (count > 0) {
        const DWORD chunk = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
        DWORD read = 0;
        if (!ReadFile(device_->file.get(), p, chunk, &read, nullptr)) {
            RaiseInOutError(static_cast<int>(GetLastError()), path_);
        }
        if (read == 0) {
            throw EInOutError(ReadBeyondEndText, 0);
        }
        p += read;
        count -= read;
    }
}

std::size_t TFileReader::ReadAt(std::uint64_t offset, void* data, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const std::size_t left = count - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        // The offset goes with each read.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD read = 0;
        if (!ReadFile(device_->file.get(), p + done, chunk, &read, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            RaiseInOutError(static_cast<int>(error), path_);
        }
        if (read == 0) {
            break;
        }
        done += read;
    }
    return done;
}

TFileStamp TFileReader::Stamp() const {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(device_->file.get(), &information)) {
        RaiseInOutError(static_cast<int>(GetLastError()), path_);
    }
    TFileStamp stamp;
    stamp.size = std::uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow;
    stamp.modified =
        static_cast<std::int64_t>(std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                                  information.ftLastWriteTime.dwLowDateTime);
    stamp.volume = information.dwVolumeSerialNumber;
    stamp.index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
    return stamp;
}

void TFileReader::Close() {
    if (const DWORD error = device_->file.Close(); error != 0) {
        RaiseInOutError(static_cast<int>(error), path_);
    }
}

void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts) {
    WriteInPlace(WideText(path), data, size, ReplaceFailure(path, texts));
}

void WriteFileInPlace(const std::string& path, const void* data, std::size_t size,
                      FileErrorTexts texts, const InPlaceWriteStep& beforeWrite) {
    WriteInPlace(WideText(path), data, size, ReplaceFailure(path, texts), beforeWrite);
}

void ReplaceFileContents(const std::string& path, const void* data, std::size_t size,
                         FileErrorTexts texts,
                         const std::function<void(const std::string& tempPath)>& beforeRename) {
    const ReplaceFailure fail(path, texts);
    const std::wstring target = WideText(path);

    // What is there now decides whether it may be replaced.
    DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    std::wstring file = target;  // the file the target names, through a link
    bool severalNames = false;
    if (exists) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
            fail.Create(ERROR_ACCESS_DENIED);
        }
        // A file another program holds open against writers, or that this
        // user may not write, is refused before anything is made beside it.
        // Through a symbolic link this is the file it names.
        const HandleGuard probe(CreateFileW(target.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                            nullptr));
        if (probe.get() == INVALID_HANDLE_VALUE) {
            fail.Create(GetLastError());
        }
        file = FileBehind(probe.get(), target);
        FILE_STANDARD_INFO standard{};
        severalNames = GetFileInformationByHandleEx(probe.get(), FileStandardInfo, &standard,
                                                    sizeof standard) &&
                       standard.NumberOfLinks > 1;
        if (file != target) {
            attributes = GetFileAttributesW(file.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
                fail.Create(ERROR_ACCESS_DENIED);
            }
        }
    } else if (const DWORD code = GetLastError(); code != ERROR_FILE_NOT_FOUND) {
        fail.Create(code);
    }

    // A file with more than one name is written in place: a new file would
    // take this name only, and the others would keep the old content.
    if (severalNames ||
        !ReplaceWhole(Utf8Text(file), exists, attributes, data, size, fail, beforeRename)) {
        WriteInPlace(file, data, size, fail);
    }
}
