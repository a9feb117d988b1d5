// What the file routines do the same on every system, over the system's own
// steps (posix/PosixFileRoutines.cpp, win32/Win32FileRoutines.cpp).
#include "platform/FileRoutines.h"

#include "platform/FileRoutinesTesting.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

void RaiseInOutError(int errorNumber, const std::string& path) {
    throw EInOutError(InOutErrorText(errorNumber, path), errorNumber);
}

FdGuard::~FdGuard() {
    if (fd_ >= 0) {
        CloseDescriptor(fd_);
    }
}

FdGuard& FdGuard::operator=(FdGuard&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            CloseDescriptor(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int FdGuard::Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 ? 0 : CloseDescriptor(fd);
}

void TFileReader::Close() {
    if (const int error = fd_.Close(); error != 0) {
        RaiseInOutError(error, path_);
    }
}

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
    ReplaceFileContents(path, data, size, texts, {});
}
