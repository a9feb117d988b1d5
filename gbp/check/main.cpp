// The installer's check of a phone library, run on the user's machine before
// the installer takes a file as GBP.dll:
//   check-phone-library <file>
//       exit status 0: the file can serve as the phone library; 1: it cannot,
//       and standard output says why, to follow "The phone library <file> "
//       (LibraryCheck.h); 2: it cannot be read.
//   check-phone-library --ours <file>
//       exit status 0: the file is Velmoran's own GBP.dll, of any version
//       (its version information names Velmoran as its product and the
//       Velmoran developers as its maker); 1: it is not, or has none.
//   check-phone-library --same-file <file> <file>
//       exit status 0: the two names are one file (of one volume, by any
//       spelling: case, short names, links); 1: they are two; 2: one of them
//       cannot be opened.
//   check-phone-library --same-bytes <file> <file>
//       exit status 0: the two files hold the same bytes; 1: they do not;
//       2: one of them cannot be read.
#include "gbp/check/LibraryCheck.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>
#include <windows.h>

namespace {

// The whole file; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadAll(const wchar_t* file) {
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

struct CloseFile {
    void operator()(HANDLE file) const { CloseHandle(file); }
};
using OpenFile = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseFile>;

// Which file of which volume the name stands for: the volume's serial number
// and the file's index on it; none when it cannot be opened. Opened for its
// attributes only, shared with every other user, a folder too.
std::optional<std::uint64_t> Identity(const wchar_t* name, DWORD* volume) {
    const HANDLE handle = CreateFileW(name, FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const OpenFile file(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information)) {
        return std::nullopt;
    }
    *volume = information.dwVolumeSerialNumber;
    return (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

int SameFile(const wchar_t* first, const wchar_t* second) {
    DWORD firstVolume = 0;
    DWORD secondVolume = 0;
    const auto a = Identity(first, &firstVolume);
    const auto b = Identity(second, &secondVolume);
    if (!a || !b) {
        return 2;
    }
    return *a == *b && firstVolume == secondVolume ? 0 : 1;
}

int SameBytes(const wchar_t* first, const wchar_t* second) {
    const auto a = ReadAll(first);
    const auto b = ReadAll(second);
    if (!a || !b) {
        return 2;
    }
    return *a == *b ? 0 : 1;
}

// The value of a string of the file's version information in US English,
// Unicode (the block Velmoran's files carry); empty where there is none.
std::wstring VersionString(const std::vector<std::uint8_t>& information, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(information.data(), path.c_str(), &value, &length) || length == 0) {
        return L"";
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

bool IsOurs(const wchar_t* file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    if (size == 0) {
        return false;
    }
    std::vector<std::uint8_t> information(size);
    if (!GetFileVersionInfoW(file, 0, size, information.data())) {
        return false;
    }
    return VersionString(information, L"ProductName") == L"Velmoran" &&
           VersionString(information, L"CompanyName") == L"The Velmoran developers";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (argc == 3 && mode == L"--ours") {
        return IsOurs(argv[2]) ? 0 : 1;
    }
    if (argc == 4 && mode == L"--same-file") {
        return SameFile(argv[2], argv[3]);
    }
    if (argc == 4 && mode == L"--same-bytes") {
        return SameBytes(argv[2], argv[3]);
    }
    if (argc != 2 || mode.starts_with(L"--")) {
        std::fputs(
            "usage: check-phone-library [--ours] <file>\n"
            "       check-phone-library --same-file|--same-bytes <file> <file>\n",
            stderr);
        return 2;
    }
    const auto bytes = ReadAll(argv[1]);
    if (!bytes) {
        std::fputs("cannot be read", stdout);
        return 2;
    }
    const std::string reason = gbp_check::Reason(gbp_check::CheckLibrary(*bytes));
    if (reason.empty()) {
        return 0;
    }
    std::fputs(reason.c_str(), stdout);
    return 1;
}
