// A Windows desktop program made the way velmoran.exe is made
// (velmoran_windows_program: no console, wWinMain with -municode, the icon,
// version information and manifest as resources). It checks its own
// resources and exits 0 when they are all there and right:
//   program_resources <expected version, e.g. 1.0>
#include <string>
#include <vector>
#include <windows.h>

namespace {

int failures = 0;

void Report(bool ok, const std::wstring& what) {
    const std::wstring line = std::wstring(ok ? L"ok: " : L"FAILED: ") + what + L"\n";
    const int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), n,
                        nullptr, nullptr);
    const HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE) {
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    if (!ok) {
        ++failures;
    }
}

// A value of the version information's string table (US English, Unicode).
std::wstring VersionString(const std::vector<char>& info, const wchar_t* name) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int) {
    const std::wstring expected = arguments != nullptr ? arguments : L"";

    const HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    Report(icon != nullptr, L"the icon loads");
    const HANDLE large = LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0);
    Report(large != nullptr, L"the icon loads at 48 x 48");

    const HRSRC manifest = FindResourceW(instance, MAKEINTRESOURCEW(1), RT_MANIFEST);
    Report(manifest != nullptr, L"the manifest is there");

    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(path, &ignored));
    const bool haveInfo =
        !info.empty() && GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data());
    Report(haveInfo, L"the version information is there");
    if (haveInfo) {
        const std::wstring version = VersionString(info, L"ProductVersion");
        Report(version == expected,
               L"ProductVersion is \"" + version + L"\", expected \"" + expected + L"\"");
        const std::wstring product = VersionString(info, L"ProductName");
        Report(product == L"Velmoran", L"ProductName is \"" + product + L"\"");
    }
    return failures == 0 ? 0 : 1;
}
