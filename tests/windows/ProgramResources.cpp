// Reads the resources of a Windows program file without running it and
// checks that the program carries what velmoran_windows_program gives it:
// its icon, its manifest and its version information. Exits 0 when they are
// all there and right:
//   program_resources <expected version, e.g. 1.0> <program.exe>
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

// The program's first icon at the given size, made from the file's icon
// group as the shell makes it.
bool IconLoads(HMODULE file, int size) {
    const HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
    const HGLOBAL groupData = group != nullptr ? LoadResource(file, group) : nullptr;
    if (groupData == nullptr) {
        return false;
    }
    const int id = LookupIconIdFromDirectoryEx(static_cast<PBYTE>(LockResource(groupData)), TRUE,
                                               size, size, LR_DEFAULTCOLOR);
    const HRSRC image = id != 0 ? FindResourceW(file, MAKEINTRESOURCEW(id), RT_ICON) : nullptr;
    const HGLOBAL imageData = image != nullptr ? LoadResource(file, image) : nullptr;
    if (imageData == nullptr) {
        return false;
    }
    const HICON icon = CreateIconFromResourceEx(static_cast<PBYTE>(LockResource(imageData)),
                                                SizeofResource(file, image), TRUE, 0x00030000, size,
                                                size, LR_DEFAULTCOLOR);
    if (icon == nullptr) {
        return false;
    }
    ICONINFO info{};
    bool right = false;
    if (GetIconInfo(icon, &info)) {
        BITMAP colour{};
        right = info.hbmColor != nullptr && GetObjectW(info.hbmColor, sizeof colour, &colour) &&
                colour.bmWidth == size && colour.bmHeight == size;
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
    DestroyIcon(icon);
    return right;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        Report(false, L"usage: program_resources <expected version> <program.exe>");
        return 2;
    }
    const std::wstring expected = argv[1];
    const std::wstring path = argv[2];

    const HMODULE file = LoadLibraryExW(path.c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Report(file != nullptr, L"the resources of " + path + L" can be read");
    if (file == nullptr) {
        return 1;
    }
    for (const int size : {16, 32, 48}) {
        Report(IconLoads(file, size),
               L"the icon loads at " + std::to_wstring(size) + L" x " + std::to_wstring(size));
    }
    Report(FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST) != nullptr,
           L"the manifest is there");
    FreeLibrary(file);

    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    const bool haveInfo =
        !info.empty() &&
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data());
    Report(haveInfo, L"the version information is there");
    if (haveInfo) {
        const std::wstring version = VersionString(info, L"ProductVersion");
        Report(version == expected,
               L"ProductVersion is \"" + version + L"\", expected \"" + expected + L"\"");
        const std::wstring product = VersionString(info, L"ProductName");
        Report(product == L"Velmoran", L"ProductName is \"" + product + L"\"");
        const std::wstring name = VersionString(info, L"OriginalFilename");
        Report(name == L"velmoran.exe", L"OriginalFilename is \"" + name + L"\"");
    }
    return failures == 0 ? 0 : 1;
}
