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
#include "gbp/check/LibraryCheck.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <windows.h>

namespace {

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
    if (argc == 3 && std::wstring(argv[1]) == L"--ours") {
        return IsOurs(argv[2]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("usage: check-phone-library [--ours] <file>\n", stderr);
        return 2;
    }
    std::ifstream in(std::filesystem::path(argv[1]), std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        std::fputs("cannot be read", stdout);
        return 2;
    }
    const std::string reason = gbp_check::Reason(gbp_check::CheckLibrary(bytes));
    if (reason.empty()) {
        return 0;
    }
    std::fputs(reason.c_str(), stdout);
    return 1;
}
