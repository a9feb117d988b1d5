// The file routines over the Windows API: the texts for Windows' error codes,
// and a replacement that never leaves the old file cut short or half written.
#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"
#include "platform/win32/Win32Native.h"
#include "tests/support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int code = 0;
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(c.path); }, &code), c.text);
        EXPECT_EQ(code, c.code);
    }
    EXPECT_EQ(InOutErrorText(ERROR_TOO_MANY_OPEN_FILES, "x"), "Too many open files");
    EXPECT_EQ(InOutErrorText(ERROR_DISK_FULL, "x"), "Disk full");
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
