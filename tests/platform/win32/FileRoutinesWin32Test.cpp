// The file routines over the Windows API: the texts for Windows' error codes,
// and a replacement that never leaves the old file cut short or half written.
#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"
#include "platform/win32/Win32Native.h"
#include "tests/support/TempFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace win32;

namespace {

using filetest::Bytes;

std::string ErrorOf(const std::function<void()>& step, int* code = nullptr) {
    try {
        step();
    } catch (const EInOutError& e) {
        if (code != nullptr) {
            *code = e.ErrorCode;
        }
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<std::string> Names(const filetest::TempFolder& dir) {
    std::vector<std::string> names;
    for (const auto& name : dir.Entries()) {
        names.push_back(name);
    }
    return names;
}

TEST(Win32FileRoutines, ReadErrorsByWindowsCode) {
    filetest::TempFolder dir;
    std::filesystem::create_directory(dir / "folder");
    struct Case {
        std::string path;
        std::string text;
        int code;
    } cases[] = {
        {dir / "missing.sec", "File not found", ERROR_FILE_NOT_FOUND},
        {dir / "no\\folder.sec", "Invalid filename", ERROR_PATH_NOT_FOUND},
        {dir / "folder", "File access denied", ERROR_ACCESS_DENIED},
        // A device is no file: it is refused rather than read until it ends.
        {"NUL", "File access denied", ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int code = 0;
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(c.path); }, &code), c.text);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(InOutErrorText(ERROR_TOO_MANY_OPEN_FILES, "x"), "Too many open files");
    EXPECT_EQ(InOutErrorText(ERROR_DISK_FULL, "x"), "Disk full");
    EXPECT_EQ(InOutErrorText(ERROR_HANDLE_DISK_FULL, "x"), "Disk full");
    EXPECT_EQ(InOutErrorText(ERROR_SHARING_VIOLATION, "x"), "I/O error 32");
}

TEST(Win32FileRoutines, ReadsWhatWasWrittenAndShortReadsAreSaid) {
    filetest::TempFolder dir;
    const std::string path = dir / "entry.sec";
    const Bytes bytes = filetest::Pattern(5565);
    filetest::WriteFile(path, bytes);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    TFileReader reader(path);
    EXPECT_EQ(reader.Size(), 5565u);
    std::vector<std::uint8_t> buffer(6000);
    EXPECT_EQ(ErrorOf([&] { reader.ReadBlock(buffer.data(), buffer.size()); }),
              "Read beyond end of file");
}

TEST(Win32FileRoutines, ReplacesWholeAndLeavesNoTemporaryFile) {
    filetest::TempFolder dir;
    const std::string path = dir / "entry.sec";
    const Bytes first = filetest::Pattern(5565, 1);
    ReplaceFileContents(path, first.data(), first.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(filetest::ReadFile(path), first);
    const Bytes second = filetest::Pattern(100, 2);
    ReplaceFileContents(path, second.data(), second.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(filetest::ReadFile(path), second);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec"}));
}

TEST(Win32FileRoutines, AReplacementStoppedBeforeItsRenameLeavesTheOldFile) {
    filetest::TempFolder dir;
    const std::string path = dir / "entry.sec";
    const Bytes old = filetest::Pattern(5565, 3);
    filetest::WriteFile(path, old);
    const Bytes fresh = filetest::Pattern(5565, 4);
    EXPECT_EQ(ErrorOf([&] {
                  ReplaceFileContents(
                      path, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite,
                      [](const std::string&) { throw std::runtime_error("stopped"); });
              }),
              "stopped");
    EXPECT_EQ(filetest::ReadFile(path), old);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec"}));
}

TEST(Win32FileRoutines, ReadOnlyAndLockedTargetsKeepTheirBytes) {
    filetest::TempFolder dir;
    const Bytes old = filetest::Pattern(5565, 5);
    const Bytes fresh = filetest::Pattern(5565, 6);

    const std::string readOnly = dir / "read-only.sec";
    filetest::WriteFile(readOnly, old);
    ASSERT_TRUE(SetFileAttributesW(WideText(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorOf([&] {
                  ReplaceFileContents(readOnly, fresh.data(), fresh.size(),
                                      FileErrorTexts::BlockWrite);
              }),
              "File access denied");
    EXPECT_EQ(ErrorOf([&] {
                  ReplaceFileContents(readOnly, fresh.data(), fresh.size(),
                                      FileErrorTexts::FileStream);
              }),
              "Cannot create file " + readOnly);
    EXPECT_EQ(filetest::ReadFile(readOnly), old);
    SetFileAttributesW(WideText(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);

    // Another program holds the file open and lets no one write it.
    const std::string locked = dir / "locked.sec";
    filetest::WriteFile(locked, old);
    HANDLE holder = CreateFileW(WideText(locked).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const std::string error = ErrorOf([&] {
        ReplaceFileContents(locked, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite);
    });
    CloseHandle(holder);
    EXPECT_NE(error, "(no error)");
    EXPECT_EQ(filetest::ReadFile(locked), old) << error;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"locked.sec", "read-only.sec"}));
}

// What another program sees through a handle it opened on the file before.
Bytes ReadThrough(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) ||
        !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
        return {};
    }
    Bytes bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return {};
    }
    bytes.resize(read);
    return bytes;
}

// Another program has the file open for reading, and lets others
// read and write but not move or remove it: the file cannot be replaced, only
// written in place. Opened by the replacement's step before its rename, once
// the temporary file is complete, so the replacement itself gets that far.
class Holder {
public:
    ~Holder() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    std::function<void(const std::string&)> OpenBeforeRename(const std::string& path) {
        return [this, path](const std::string&) {
            handle_ = CreateFileW(WideText(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ == INVALID_HANDLE_VALUE) {
                throw std::runtime_error("holder: error " + std::to_string(GetLastError()));
            }
        };
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Where the file may not be replaced, it is written in place: the same file
// (the other program reads the new bytes through its own handle), grown,
// shrunk or as long, with exactly the new bytes, and nothing left beside it.
TEST(Win32FileRoutines, AFileThatMayNotBeMovedIsWrittenInPlace) {
    struct Case {
        const char* name;
        std::size_t oldSize;
        std::size_t newSize;
    } cases[] = {
        {"grows", 3000, 9000},
        {"shrinks", 9000, 3000},
        {"same length", 5565, 5565},
        {"from empty", 0, 5565},
        {"to empty", 5565, 0},
        {"one byte longer", 5565, 5566},
        {"one byte shorter", 5565, 5564},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filetest::TempFolder dir;
        const std::string path = dir / "entry.sec";
        filetest::WriteFile(path, filetest::Pattern(c.oldSize, 1));
        const Bytes fresh = filetest::Pattern(c.newSize, 2);
        Holder holder;
        EXPECT_EQ(ErrorOf([&] {
                      ReplaceFileContents(path, fresh.data(), fresh.size(),
                                          FileErrorTexts::BlockWrite,
                                          holder.OpenBeforeRename(path));
                  }),
                  "(no error)");
        ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(ReadThrough(holder.get()), fresh);
        EXPECT_EQ(filetest::ReadFile(path), fresh);
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec"}));
    }
}

// The in-place write's order, which keeps the old file whole where a write is
// refused: what goes beyond the old end first, then the old bytes, a shorter
// file cut last; a refused write puts the old length back. The step before
// each write stands for the refusal here, so that every write is refused in
// turn (Wine does not hold locked bytes against other handles); a really full
// disk is the next test's.
TEST(Win32FileRoutines, AnInPlaceWriteRefusedPartWayKeepsTheOldFile) {
    using Write = std::pair<std::uint64_t, std::size_t>;  // offset, length
    struct Case {
        const char* name;
        std::size_t oldSize;
        std::size_t newSize;
        std::vector<Write> writes;  // in this order
    } cases[] = {
        {"grows", 3000, 9000, {{3000, 6000}, {0, 3000}}},
        {"shrinks", 9000, 3000, {{0, 3000}}},
        {"same length", 5565, 5565, {{0, 5565}}},
        {"from empty", 0, 100, {{0, 100}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filetest::TempFolder dir;
        const std::string path = dir / "entry.sec";
        const Bytes old = filetest::Pattern(c.oldSize, 3);
        const Bytes fresh = filetest::Pattern(c.newSize, 4);

        // Each write as it comes, then the whole file.
        filetest::WriteFile(path, old);
        std::vector<Write> writes;
        WriteFileInPlace(path, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite,
                         [&](std::uint64_t at, std::size_t count) {
                             // Nothing is written over the old bytes while
                             // the file is short of its new length.
                             if (at < c.oldSize) {
                                 EXPECT_GE(std::filesystem::file_size(path), c.newSize);
                             }
                             writes.emplace_back(at, count);
                         });
        EXPECT_EQ(writes, c.writes);
        EXPECT_EQ(filetest::ReadFile(path), fresh);

        // Any write refused: the old file, as long as it was.
        for (std::size_t refused = 0; refused < c.writes.size(); ++refused) {
            SCOPED_TRACE("write " + std::to_string(refused) + " refused");
            filetest::WriteFile(path, old);
            std::size_t step = 0;
            EXPECT_EQ(ErrorOf([&] {
                          WriteFileInPlace(path, fresh.data(), fresh.size(),
                                           FileErrorTexts::BlockWrite,
                                           [&](std::uint64_t, std::size_t) {
                                               if (step++ == refused) {
                                                   throw EInOutError("Disk full", ERROR_DISK_FULL);
                                               }
                                           });
                      }),
                      "Disk full");
            EXPECT_EQ(filetest::ReadFile(path), old);
        }
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec"}));
    }
}

bool OnCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The Wine session's small file system (tests/windows/wine-session), reached
// through Z:, Wine's drive for the Linux root; empty where the session has
// none.
std::string SmallDisk() {
    const char* linuxPath = std::getenv("VELMORAN_WINE_SMALL_DISK");
    if (linuxPath == nullptr || *linuxPath != '/') {
        return {};
    }
    std::string path = std::string("Z:") + linuxPath;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// Closes the handle when the case ends.
struct OpenHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OpenHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

// Writes the file until the disk has no room left; the error code of the
// write refused.
DWORD FillDisk(const std::string& path) {
    OpenHandle filler{CreateFileW(WideText(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (filler.handle == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    const Bytes block(4096, 0x5A);
    for (;;) {
        DWORD written = 0;
        if (!WriteFile(filler.handle, block.data(), static_cast<DWORD>(block.size()), &written,
                       nullptr)) {
            return GetLastError();
        }
        if (written == 0) {
            return 0;
        }
    }
}

// A save onto a full disk fails as "Disk full" and leaves the old file whole,
// as long as it was, and nothing beside it: the longer content fits neither in
// the temporary file nor, where the file may not be moved, in the file itself,
// whose old bytes are written over only once its new length is had. For the
// write in place the disk fills once the temporary file is complete, which
// another program (a virus scanner, say) still holds open, so that its room is
// not had back when it is removed.
TEST(Win32FileRoutines, AFullDiskKeepsTheOldFileWhole) {
    const std::string disk = SmallDisk();
    if (disk.empty()) {
        const char* reason =
            "no small disk: VELMORAN_WINE_SMALL_DISK is unset (tests/windows/wine-session "
            "mounts one when run as root where unshare can make a mount namespace)";
        if (OnCi()) {
            FAIL() << reason;
        }
        GTEST_SKIP() << reason;
    }
    struct Case {
        const char* name;
        std::size_t oldSize;
        std::size_t newSize;
        bool inPlace;
    } cases[] = {
        {"replaced whole", 3000, 9000, false},
        {"in place", 3000, 9000, true},
        {"in place, whole pages", 8192, 12288, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filetest::TempFolder dir(std::filesystem::path(WideText(disk)));
        const std::string path = dir / "entry.sec";
        const std::string filler = dir / "filler";
        const Bytes old = filetest::Pattern(c.oldSize, 12);
        const Bytes fresh = filetest::Pattern(c.newSize, 13);
        filetest::WriteFile(path, old);

        Holder holder;
        OpenHandle scanner;
        DWORD fillCode = 0;
        std::function<void(const std::string&)> beforeRename;
        if (c.inPlace) {
            beforeRename = [&](const std::string& temp) {
                holder.OpenBeforeRename(path)(temp);
                scanner.handle =
                    CreateFileW(WideText(temp).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                fillCode = FillDisk(filler);
            };
        } else {
            fillCode = FillDisk(filler);
        }
        int code = 0;
        EXPECT_EQ(ErrorOf(
                      [&] {
                          ReplaceFileContents(path, fresh.data(), fresh.size(),
                                              FileErrorTexts::BlockWrite, beforeRename);
                      },
                      &code),
                  "Disk full")
            << "error code " << code;
        EXPECT_TRUE(fillCode == ERROR_DISK_FULL || fillCode == ERROR_HANDLE_DISK_FULL)
            << "the disk was not filled: error code " << fillCode;
        if (c.inPlace) {
            ASSERT_NE(holder.get(), INVALID_HANDLE_VALUE);
            ASSERT_NE(scanner.handle, INVALID_HANDLE_VALUE);
            EXPECT_EQ(ReadThrough(holder.get()), old);
            CloseHandle(scanner.handle);
            scanner.handle = INVALID_HANDLE_VALUE;
        }
        EXPECT_EQ(filetest::ReadFile(path), old);
        EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(WideText(path))), c.oldSize);
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec", "filler"}));
    }
}

// The target gone by the time the new file is to take its place (removed
// meanwhile, or set aside by a ReplaceFileW that stopped halfway): the
// complete new file is moved into place, and nothing is left beside it.
TEST(Win32FileRoutines, ATargetGoneBeforeTheRenameGetsTheCompleteNewFile) {
    filetest::TempFolder dir;
    const std::string path = dir / "entry.sec";
    filetest::WriteFile(path, filetest::Pattern(5565, 10));
    const Bytes fresh = filetest::Pattern(3000, 11);
    ReplaceFileContents(path, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite,
                        [&](const std::string&) {
                            if (!DeleteFileW(WideText(path).c_str())) {
                                throw std::runtime_error("cannot remove the target");
                            }
                        });
    EXPECT_EQ(filetest::ReadFile(path), fresh);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec"}));
}

// Where no temporary file can be made beside the target, whatever the reason,
// the file is written in place: on a disk with room for no more files, and in
// a folder of 247 characters, which leaves a temporary name no room within
// MAX_PATH (Windows refuses one there; Wine makes it) while "e.sec" fits.
TEST(Win32FileRoutines, WithNoTemporaryFileBesideItAFileIsWrittenInPlace) {
    const std::string disk = SmallDisk();
    if (disk.empty()) {
        const char* reason = "no small disk: VELMORAN_WINE_SMALL_DISK is unset";
        if (OnCi()) {
            FAIL() << reason;
        }
        GTEST_SKIP() << reason;
    }
    filetest::TempFolder base;
    const std::string longFolder = base / std::string(247 - base.path().size() - 1, 'd');
    ASSERT_TRUE(CreateDirectoryW(WideText(longFolder).c_str(), nullptr)) << GetLastError();
    const filetest::TempFolder onDisk(std::filesystem::path(WideText(disk)));
    struct Case {
        const char* name;
        std::string folder;
        bool fillWithFiles;
    } cases[] = {
        {"a disk with room for no more files", onDisk.path(), true},
        {"a folder of 247 characters", longFolder, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.folder + "\\e.sec";
        const Bytes old = filetest::Pattern(3000, 14);
        const Bytes fresh = filetest::Pattern(2000, 15);
        filetest::WriteFile(path, old);
        std::set<std::string> names{"e.sec"};
        DWORD fillCode = 0;
        while (c.fillWithFiles && fillCode == 0) {
            const std::string name = "f" + std::to_string(names.size());
            HANDLE file = CreateFileW(WideText(c.folder + "\\" + name).c_str(), GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) {
                fillCode = GetLastError();
            } else {
                CloseHandle(file);
                names.insert(name);
            }
        }
        int code = 0;
        EXPECT_EQ(ErrorOf(
                      [&] {
                          ReplaceFileContents(path, fresh.data(), fresh.size(),
                                              FileErrorTexts::BlockWrite);
                      },
                      &code),
                  "(no error)")
            << "error code " << code << "; the disk was filled with error code " << fillCode;
        EXPECT_EQ(filetest::ReadFile(path), fresh);
        std::set<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(WideText(c.folder))) {
            found.insert(e.path().filename().string());
        }
        EXPECT_EQ(found, names);
    }
}

// A file with several names (hard links) is written in place: every name
// sees the new content, and the names stay one file.
TEST(Win32FileRoutines, AFileWithSeveralNamesIsWrittenInPlace) {
    filetest::TempFolder dir;
    const std::string path = dir / "entry.sec";
    const std::string other = dir / "other name.sec";
    filetest::WriteFile(path, filetest::Pattern(3000, 16));
    ASSERT_TRUE(CreateHardLinkW(WideText(other).c_str(), WideText(path).c_str(), nullptr))
        << GetLastError();
    for (const std::size_t size : {std::size_t{5000}, std::size_t{1000}}) {
        const Bytes fresh = filetest::Pattern(size, 17);
        ReplaceFileContents(path, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite);
        EXPECT_EQ(filetest::ReadFile(path), fresh) << size;
        EXPECT_EQ(filetest::ReadFile(other), fresh) << size;
    }
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"entry.sec", "other name.sec"}));
}

// A symbolic link is written through: the file it names gets the new
// content, and the link stays a link.
TEST(Win32FileRoutines, ASymbolicLinkIsWrittenThroughToItsTarget) {
    filetest::TempFolder dir;
    std::filesystem::create_directory(std::filesystem::path(WideText(dir / "files")));
    const std::string target = dir / "files\\entry.sec";
    const std::string link = dir / "link.sec";
    filetest::WriteFile(target, filetest::Pattern(3000, 18));
    CreateSymbolicLinkW(WideText(link).c_str(), WideText(target).c_str(), 0);
    const DWORD attributes = GetFileAttributesW(WideText(link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // Wine (8.0) answers CreateSymbolicLinkW with success and makes
        // nothing.
        GTEST_SKIP() << "this system makes no symbolic links";
    }
    const Bytes fresh = filetest::Pattern(5000, 19);
    ReplaceFileContents(link, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(filetest::ReadFile(target), fresh);
    EXPECT_NE(GetFileAttributesW(WideText(link).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"files", "link.sec"}));
}

// The same with a link Linux made, which Wine shows as the file it names
// (tests/platform/win32/linux_link.sh makes the link, runs this and checks that
// the link stayed one).
TEST(Win32FileRoutines, ALinuxLinkIsWrittenThroughToItsTarget) {
    const char* link = std::getenv("VELMORAN_LINUX_LINK");
    const char* target = std::getenv("VELMORAN_LINUX_LINK_TARGET");
    if (link == nullptr || target == nullptr) {
        GTEST_SKIP() << "run by tests/platform/win32/linux_link.sh, which makes the link";
    }
    const Bytes fresh = filetest::Pattern(5000, 20);
    ReplaceFileContents(link, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(filetest::ReadFile(target), fresh);
}

TEST(Win32FileRoutines, AReplacedFileKeepsItsAttributes) {
    filetest::TempFolder dir;
    const std::string path = dir / "hidden.sec";
    filetest::WriteFile(path, filetest::Pattern(10, 7));
    ASSERT_TRUE(SetFileAttributesW(WideText(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    const Bytes fresh = filetest::Pattern(20, 8);
    ReplaceFileContents(path, fresh.data(), fresh.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(filetest::ReadFile(path), fresh);
    EXPECT_NE(GetFileAttributesW(WideText(path).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Win32FileRoutines, NamesAreUtf8) {
    filetest::TempFolder dir;
    const std::string path = dir /
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC.sec";  // "Grüße €.sec"
    const Bytes bytes = filetest::Pattern(64, 9);
    ReplaceFileContents(path, bytes.data(), bytes.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(ReadWholeFile(path), bytes);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(WideText(path))));
}

}  // namespace
