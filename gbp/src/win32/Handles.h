// Owning guards for what the library's Windows part opens or is given to
// free: each is released exactly once, by the call its kind needs, on every
// path out of the scope that holds it. The library keeps its own (it includes
// nothing of the program's platform layer); they follow the same pattern.
#pragma once

#include <utility>
#include <windows.h>

namespace gbp {

// A kernel object opened by CreateFileW (a COM port, a trace file):
// INVALID_HANDLE_VALUE, what CreateFileW returns on failure, stands for none;
// CloseHandle releases it.
class FileHandle {
public:
    FileHandle() noexcept = default;
    explicit FileHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept
        : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            Reset(std::exchange(other.handle_, INVALID_HANDLE_VALUE));
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    // Closes the handle held, if any, and holds the one given.
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        const HANDLE old = std::exchange(handle_, handle);
        if (old != INVALID_HANDLE_VALUE && old != nullptr) {
            CloseHandle(old);
        }
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Memory the system allocated for the caller with LocalAlloc (the text of
// FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER): LocalFree releases it.
// The system writes the address into Out().
template <class T>
class LocalMemory {
public:
    LocalMemory() noexcept = default;
    ~LocalMemory() {
        if (memory_ != nullptr) {
            LocalFree(memory_);
        }
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;

    T* get() const noexcept { return memory_; }
    // Where a call that allocates writes the address; what was held before
    // is released first.
    T** Out() noexcept {
        if (memory_ != nullptr) {
            LocalFree(std::exchange(memory_, nullptr));
        }
        return &memory_;
    }

private:
    T* memory_ = nullptr;
};

}  // namespace gbp
