#include "platform/FileRoutines.h"
#include "platform/FileRoutinesTesting.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <thread>

using namespace filetest;

namespace {

TEST(InOutErrorText, MapsSystemErrorsToTheUsersTexts) {
    TempFolder dir;
    const std::string inFolder = dir / "x.sec";
    const std::string inMissing = dir / "missing/x.sec";
    struct Case {
        int err;
        std::string path;
        std::string text;
    } cases[] = {
        {ENOENT, inFolder, "File not found"},
        {ENOENT, "x.sec", "File not found"},  // relative to the working folder, which exists
        {ENOENT, inMissing, "Invalid filename"},
        {ENOTDIR, inFolder, "Invalid filename"},
        {EMFILE, inFolder, "Too many open files"},
        {ENFILE, inFolder, "Too many open files"},
        {EACCES, inFolder, "File access denied"},
        {EPERM, inFolder, "File access denied"},
        {EROFS, inFolder, "File access denied"},
        {EISDIR, inFolder, "File access denied"},
        {ENOSPC, inFolder, "Disk full"},
        {EDQUOT, inFolder, "Disk full"},
        {EFBIG, inFolder, "Disk full"},
        {EIO, inFolder, "I/O error 5"},
        {ELOOP, inFolder, "I/O error 40"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InOutErrorText(c.err, c.path), c.text) << "errno " << c.err << " on " << c.path;
        try {
            RaiseInOutError(c.err, c.path);
            ADD_FAILURE() << "nothing raised for errno " << c.err << " on " << c.path;
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, c.err);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

// --- Reading ---------------------------------------------------------------

TEST(ReadWholeFile, ReadsTheWholeFileAndHandsItsSizeToTheCheck) {
    TempFolder dir;
    const Bytes content = Pattern(3000);
    WriteFile(dir / "a", content);
    std::uint64_t seen = 0;
    EXPECT_EQ(ReadWholeFile(dir / "a", [&](std::uint64_t size) { seen = size; }), content);
    EXPECT_EQ(seen, 3000u);
    WriteFile(dir / "empty", {});
    EXPECT_TRUE(ReadWholeFile(dir / "empty").empty());
}

TEST(ReadWholeFile, OpensForReadingOnly) {
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    TempFolder dir;
    const Bytes content = Pattern(100);
    WriteFile(dir / "ro", content);
    ::chmod((dir / "ro").c_str(), 0444);
    ::chmod(dir.path().c_str(), 0755);
    // A process that cannot override permissions, so that asking for write
    // access would fail.
    const ChildResult r = RunInChild([&] {
        BecomeUnprivileged();
        return ReadWholeFile(dir / "ro") == content ? std::string("read") : std::string("differs");
    });
    EXPECT_EQ(r.output, "read");
}

TEST(ReadWholeFile, FailuresNameTheCauseAndLeaveNoFileOpen) {
    TempFolder dir;
    WriteFile(dir / "plain", Pattern(10));
    ::mkdir((dir / "folder").c_str(), 0755);
    struct Case {
        std::string path;
        std::string text;
        int code;
    } cases[] = {
        {dir / "absent.sec", "File not found", ENOENT},
        {dir / "nofolder/absent.sec", "Invalid filename", ENOENT},
        {dir / "plain/absent.sec", "Invalid filename", ENOTDIR},
        {dir / "folder", "File access denied", EISDIR},
    };
    for (const Case& c : cases) {
        const int before = OpenDescriptors();
        try {
            ReadWholeFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()), c.text) << c.path;
            EXPECT_EQ(e.ErrorCode, c.code) << c.path;
        }
        EXPECT_EQ(OpenDescriptors(), before) << c.path;
    }
}

TEST(ReadWholeFile, AShortReadIsReadBeyondEndOfFile) {
    TempFolder dir;
    const std::string path = dir / "shrinks";
    WriteFile(path, Pattern(500));
    const int before = OpenDescriptors();
    try {
        // The file is cut down between taking its size and reading it.
        ReadWholeFile(path, [&](std::uint64_t) { ::truncate(path.c_str(), 200); });
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_STREQ(e.what(), "Read beyond end of file");
        EXPECT_EQ(e.ErrorCode, 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ReadWholeFile, ARefusalByTheSizeCheckClosesTheFile) {
    TempFolder dir;
    WriteFile(dir / "big", Pattern(50));
    const int before = OpenDescriptors();
    EXPECT_EQ(ErrorMessage([&] {
                  ReadWholeFile(dir / "big",
                                [](std::uint64_t) { throw std::runtime_error("too long"); });
              }),
              "too long");
    EXPECT_EQ(OpenDescriptors(), before);
}

// Anything but a regular file is refused before it is opened: a named pipe
// without a writer would hold the open (or read as empty), a device reads as
// empty or endless. The text is a save's for such a target.
TEST(ReadWholeFile, RefusesWhatIsNoRegularFileWithoutOpeningIt) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir / "pipe").c_str(), (dir / "to-pipe").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/urandom", (dir / "random.sec").c_str()), 0);
    ::mkdir((dir / "folder").c_str(), 0755);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir / "socket";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {dir / "pipe", EACCES},       {dir / "to-pipe", EACCES}, {"/dev/zero", EACCES},
        {dir / "random.sec", EACCES}, {socketPath, EACCES},      {dir / "folder", EISDIR},
    };
    for (const Case& c : cases) {
        const int before = OpenDescriptors();
        // A writer that gets in only while someone has the pipe open for
        // reading: it finds no reader if the pipe is never opened.
        const int writer = ::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK);
        EXPECT_LT(writer, 0);
        try {
            ReadWholeFile(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EInOutError& e) {
            EXPECT_STREQ(e.what(), "File access denied") << c.path;
            EXPECT_EQ(e.ErrorCode, c.code) << c.path;
        }
        EXPECT_EQ(OpenDescriptors(), before) << c.path;
    }
    ::close(sock);
}

TEST(ReadWholeFile, TooManyOpenFiles) {
    TempFolder dir;
    WriteFile(dir / "a", Pattern(10));
    const ChildResult r = RunInChild(
        [&] { return ErrorMessageWithoutFreeDescriptors([&] { ReadWholeFile(dir / "a"); }); });
    EXPECT_EQ(r.output, "Too many open files");
}

// --- Replacing -------------------------------------------------------------

TEST(ReplaceFileContents, CreatesANewFileWithTheUmasksPermissions) {
    TempFolder dir;
    const Bytes content = Pattern(5565);
    const mode_t saved = ::umask(027);
    ReplaceFileContents(dir / "new.sec", content.data(), content.size(),
                        FileErrorTexts::BlockWrite);
    ::umask(saved);
    EXPECT_EQ(ReadFile(dir / "new.sec"), content);
    EXPECT_EQ(ModeOf(dir / "new.sec"), 0640u);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"new.sec"}));
}

TEST(ReplaceFileContents, ReplacesAnExistingFileKeepingItsPermissionsAndOwner) {
    TempFolder dir;
    const std::string path = dir / "old.sec";
    WriteFile(path, Pattern(9000));
    ::chmod(path.c_str(), 0604);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    }
    const Bytes content = Pattern(5565, 99);
    ReplaceFileContents(path, content.data(), content.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(ReadFile(path), content);
    EXPECT_EQ(ModeOf(path), 0604u);
    if (root) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"old.sec"}));
}

TEST(ReplaceFileContents, ASymbolicLinkStaysALinkToTheReplacedFile) {
    TempFolder dir;
    ::mkdir((dir / "real").c_str(), 0755);
    WriteFile(dir / "real/target.sec", Pattern(40));
    ::chmod((dir / "real/target.sec").c_str(), 0660);
    // A relative link to a link: the file at the end of the chain is replaced.
    ASSERT_EQ(::symlink("real/target.sec", (dir / "inner").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "inner").c_str(), (dir / "outer").c_str()), 0);
    // A dangling link names the file it creates.
    ASSERT_EQ(::symlink("real/later.sec", (dir / "dangling").c_str()), 0);

    const Bytes content = Pattern(5565, 3);
    ReplaceFileContents(dir / "outer", content.data(), content.size(), FileErrorTexts::BlockWrite);
    ReplaceFileContents(dir / "dangling", content.data(), content.size(),
                        FileErrorTexts::FileStream);

    for (const char* link : {"inner", "outer", "dangling"}) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
    }
    EXPECT_EQ(std::filesystem::read_symlink(dir / "inner"), "real/target.sec");
    EXPECT_EQ(std::filesystem::read_symlink(dir / "outer"), dir / "inner");
    EXPECT_EQ(ReadFile(dir / "real/target.sec"), content);
    EXPECT_EQ(ModeOf(dir / "real/target.sec"), 0660u);
    EXPECT_EQ(ReadFile(dir / "real/later.sec"), content);
    std::set<std::string> real;
    for (const auto& e : std::filesystem::directory_iterator(dir / "real")) {
        real.insert(e.path().filename().string());
    }
    EXPECT_EQ(real, (std::set<std::string>{"target.sec", "later.sec"}));
}

// Every failure, in both wordings: the old file is untouched and nothing is
// left behind in the folder.
TEST(ReplaceFileContents, FailuresKeepTheOldFileAndLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::string name;                        // file name within the folder
        std::function<void(TempFolder&)> setup;  // what is on disk first
        std::function<void()> limit;             // run in the child first
        bool noDescriptors;                      // no free file descriptor
        std::string section;                     // section-file text
        std::string picture;                     // picture-file text ("" = create)
    };
    const Case cases[] = {
        {"missing folder", "nofolder/x.sec", [](TempFolder&) {}, {}, false, "Invalid filename", ""},
        {"path through a file",
         "plain/x.sec",
         [](TempFolder&) {},
         {},
         false,
         "Invalid filename",
         ""},
        {"read-only file",
         "old.sec",
         [](TempFolder& d) { ::chmod((d / "old.sec").c_str(), 0444); },
         {},
         false,
         "File access denied",
         ""},
        {"folder as target", "folder", [](TempFolder&) {}, {}, false, "File access denied", ""},
        {"link loop",
         "loop",
         [](TempFolder& d) { ::symlink("loop", (d / "loop").c_str()); },
         {},
         false,
         "I/O error 40",
         ""},
        {"full disk", "old.sec", [](TempFolder&) {}, [] { LimitFileSize(1000); }, false,
         "Disk full", "Stream write error"},
        {"full disk, new file", "new.sec", [](TempFolder&) {}, [] { LimitFileSize(0); }, false,
         "Disk full", "Stream write error"},
        {"too many open files", "old.sec", [](TempFolder&) {}, {}, true, "Too many open files", ""},
    };
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 42);
    for (const Case& c : cases) {
        for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
            TempFolder dir;
            WriteFile(dir / "old.sec", old);
            WriteFile(dir / "plain", old);
            ::mkdir((dir / "folder").c_str(), 0755);
            c.setup(dir);
            const std::set<std::string> before = dir.Entries();
            const std::string path = dir / c.name;
            const ChildResult r = RunInChild([&] {
                if (c.limit) {
                    c.limit();
                }
                const auto step = [&] {
                    ReplaceFileContents(path, content.data(), content.size(), texts);
                };
                return c.noDescriptors ? ErrorMessageWithoutFreeDescriptors(step)
                                       : ErrorMessage(step);
            });
            const bool section = texts == FileErrorTexts::BlockWrite;
            const std::string expected =
                section ? c.section
                        : (c.picture.empty() ? "Cannot create file " + path : c.picture);
            EXPECT_EQ(r.output, expected) << c.what << (section ? " (section)" : " (picture)");
            EXPECT_EQ(ReadFile(dir / "old.sec"), old) << c.what;
            EXPECT_EQ(dir.Entries(), before) << c.what;
        }
    }
}

TEST(ReplaceFileContents, AnErrorJustBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
    TempFolder dir;
    const Bytes old = Pattern(7000);
    WriteFile(dir / "old.sec", old);
    const Bytes content = Pattern(5565, 1);
    std::optional<Bytes> atRename;
    const std::string text = ErrorMessage([&] {
        ReplaceFileContents(dir / "old.sec", content.data(), content.size(),
                            FileErrorTexts::BlockWrite, [&](const std::string& temp) {
                                atRename = ReadFile(temp);
                                throw std::runtime_error("stopped");
                            });
    });
    EXPECT_EQ(text, "stopped");
    ASSERT_TRUE(atRename.has_value());
    EXPECT_EQ(*atRename, content) << "the new content is complete before the rename";
    EXPECT_EQ(ReadFile(dir / "old.sec"), old);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"old.sec"}));
}

TEST(ReplaceFileContents, AProgramKilledJustBeforeTheRenameLeavesTheOldFileWhole) {
    TempFolder dir;
    const Bytes old = Pattern(7000);
    WriteFile(dir / "old.sec", old);
    const Bytes content = Pattern(5565, 5);
    const ChildResult r = RunInChild([&] {
        ReplaceFileContents(dir / "old.sec", content.data(), content.size(),
                            FileErrorTexts::BlockWrite, [](const std::string&) { ::_exit(9); });
        return std::string("renamed");
    });
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(ReadFile(dir / "old.sec"), old);
    // A killed program cannot tidy up: its hidden temporary stays beside the
    // old file, and a later save still works.
    EXPECT_EQ(dir.Entries().size(), 2u);
    ReplaceFileContents(dir / "old.sec", content.data(), content.size(),
                        FileErrorTexts::BlockWrite);
    EXPECT_EQ(ReadFile(dir / "old.sec"), content);
}

// --- Where the file cannot be replaced whole ---------------------------------

ino_t InodeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return st.st_ino;
}

// A FAT file system refuses owners and permission bits (ENOSYS); saving there
// still replaces the file whole, and creates a new one.
TEST(ReplaceFileContents, SavesOntoAFatFileSystem) {
    SKIP_UNLESS_AVAILABLE(FatMount::Unavailable());
    FatMount fat;
    WriteFile(fat / "probe", {});
    ASSERT_NE(::chmod((fat / "probe").c_str(), 0644), 0) << "this FAT file system takes chmod";
    ::unlink((fat / "probe").c_str());
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 11);
    for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
        const bool section = texts == FileErrorTexts::BlockWrite;
        SCOPED_TRACE(section ? "section" : "picture");
        const std::string existing = fat / (section ? "16-04.sec" : "slot1.bmp");
        const std::string fresh = fat / (section ? "new.sec" : "new.bmp");
        WriteFile(existing, old);
        EXPECT_EQ(ErrorMessage([&] {
                      ReplaceFileContents(existing, content.data(), content.size(), texts);
                  }),
                  "(no error)");
        EXPECT_EQ(ErrorMessage(
                      [&] { ReplaceFileContents(fresh, content.data(), content.size(), texts); }),
                  "(no error)");
        EXPECT_EQ(ReadFile(existing), content);
        EXPECT_EQ(ReadFile(fresh), content);
    }
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(fat.path())) {
        names.insert(e.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"16-04.sec", "new.sec", "slot1.bmp", "new.bmp"}));
}

// Run as a user whom permission bits stop. "locked" is a folder that user may
// not create files in; "shared" a folder with the sticky bit that everyone may
// create files in, holding a writable file of another user. Where no temporary
// file can be made, or it may not take the target's place, the file is written
// in place (same inode); elsewhere it is replaced whole (new inode).
TEST(ReplaceFileContents, FoldersTheUserMayNotCreateOrReplaceFilesIn) {
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    const bool root = ::geteuid() == 0;
    enum class Way { Replaced, InPlace, Refused };
    struct Case {
        const char* what;
        std::string name;             // within the scratch folder
        bool needsRoot;               // needs a file of another user
        std::function<void()> limit;  // run in the child first
        Way way;
        std::string section;  // text when refused, "" for none
        std::string picture;  // text when refused ("" = cannot create)
    };
    const Case cases[] = {
        {"writable file, locked folder", "locked/mine.sec", false, {}, Way::InPlace, "", ""},
        {"new file, locked folder",
         "locked/new.sec",
         false,
         {},
         Way::Refused,
         "File access denied",
         ""},
        {"read-only file, locked folder",
         "locked/readonly.sec",
         false,
         {},
         Way::Refused,
         "File access denied",
         ""},
        {"writable file, locked folder, full disk", "locked/mine.sec", false,
         [] { LimitFileSize(1000); }, Way::Refused, "Disk full", "Stream write error"},
        {"another user's writable file, shared folder",
         "shared/theirs.sec",
         true,
         {},
         Way::InPlace,
         "",
         ""},
        {"own file, shared folder", "shared/mine.sec", false, {}, Way::Replaced, "", ""},
    };
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 77);
    for (const Case& c : cases) {
        if (c.needsRoot && !root) {
            continue;  // a plain user cannot set up another user's file
        }
        for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
            const bool section = texts == FileErrorTexts::BlockWrite;
            SCOPED_TRACE(std::string(c.what) + (section ? " (section)" : " (picture)"));
            TempFolder dir;
            ::chmod(dir.path().c_str(), 0755);
            ::mkdir((dir / "locked").c_str(), 0755);
            ::mkdir((dir / "shared").c_str(), 0755);
            ::chmod((dir / "shared").c_str(), 01777);
            for (const char* name : {"locked/mine.sec", "locked/readonly.sec", "shared/mine.sec",
                                     "shared/theirs.sec"}) {
                WriteFile(dir / name, old);
            }
            GiveToUnprivileged(dir / "locked/mine.sec", 0644);
            GiveToUnprivileged(dir / "locked/readonly.sec", 0444);
            GiveToUnprivileged(dir / "shared/mine.sec", 0640);
            ::chmod((dir / "shared/theirs.sec").c_str(), 0666);
            if (!root) {  // a plain user's own folder, locked against the user
                ::chmod((dir / "locked").c_str(), 0555);
            }

            const std::string path = dir / c.name;
            const bool existed = std::filesystem::exists(path);
            const ino_t inode = existed ? InodeOf(path) : 0;
            const mode_t mode = existed ? ModeOf(path) : 0;
            const ChildResult r = RunInChild([&] {
                BecomeUnprivileged();
                if (c.limit) {
                    c.limit();
                }
                return ErrorMessage(
                    [&] { ReplaceFileContents(path, content.data(), content.size(), texts); });
            });
            ::chmod((dir / "locked").c_str(), 0755);

            if (c.way == Way::Refused) {
                const std::string expected =
                    section ? c.section
                            : (c.picture.empty() ? "Cannot create file " + path : c.picture);
                EXPECT_EQ(r.output, expected);
                // A refused save changes nothing; one that would be written in
                // place fails before an old byte is overwritten.
                EXPECT_EQ(std::filesystem::exists(path), existed);
                if (existed) {
                    EXPECT_EQ(ReadFile(path), old);
                }
            } else {
                EXPECT_EQ(r.output, "(no error)");
                EXPECT_EQ(ReadFile(path), content);
                EXPECT_EQ(ModeOf(path), mode);
                if (c.way == Way::InPlace) {
                    EXPECT_EQ(InodeOf(path), inode) << "written in place";
                } else {
                    EXPECT_NE(InodeOf(path), inode) << "replaced whole";
                }
            }
            std::set<std::string> locked, shared;
            for (const auto& e : std::filesystem::directory_iterator(dir / "locked")) {
                locked.insert(e.path().filename().string());
            }
            for (const auto& e : std::filesystem::directory_iterator(dir / "shared")) {
                shared.insert(e.path().filename().string());
            }
            EXPECT_EQ(locked, (std::set<std::string>{"mine.sec", "readonly.sec"}));
            EXPECT_EQ(shared, (std::set<std::string>{"mine.sec", "theirs.sec"}));
        }
    }
}

// A target the rename cannot replace, though the file itself may be written:
// here a file bind-mounted over itself in a mount namespace of the test's own,
// where rename fails with EBUSY. The save falls back to writing in place: the
// new content in the same file (same inode), no temporary file left beside it.
TEST(ReplaceFileContents, ATargetTheRenameCannotReplaceIsWrittenInPlace) {
    SKIP_UNLESS_AVAILABLE(TmpfsMount::Unavailable());
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 17);
    for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
        SCOPED_TRACE(texts == FileErrorTexts::BlockWrite ? "section" : "picture");
        TempFolder dir;
        const std::string path = dir / "16-04.sec";
        WriteFile(path, old);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        const ChildResult r = RunInChild([&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                return std::string("cannot bind the file over itself: ") + std::strerror(errno);
            }
            // The setting holds: a rename onto the file is refused as busy.
            const std::string probe = dir / "probe";
            WriteFile(probe, Bytes{1});
            if (::rename(probe.c_str(), path.c_str()) == 0 || errno != EBUSY) {
                return std::string("a rename onto the bound file did not fail with EBUSY");
            }
            ::unlink(probe.c_str());
            std::string message = ErrorMessage(
                [&] { ReplaceFileContents(path, content.data(), content.size(), texts); });
            struct stat after {};
            if (::stat(path.c_str(), &after) != 0) {
                return message + " (and the file is gone)";
            }
            if (after.st_ino != before.st_ino) {
                message += " (another inode)";
            }
            if (ReadFile(path) != content) {
                message += " (not the new content)";
            }
            ::umount2(path.c_str(), MNT_DETACH);
            return message;
        });
        EXPECT_EQ(r.output, NoError);
        EXPECT_EQ(ReadFile(path), content);
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            names.insert(e.path().filename().string());
        }
        EXPECT_EQ(names, std::set<std::string>{"16-04.sec"});
    }
}

// --- Nothing lost where the file is written in place ----------------------------

// A disk that fills up during a save that is written in place fails before an
// old byte is overwritten: the file keeps its old content and length. Cases on
// a small tmpfs: a file in a folder the user may not create files in, a file
// with two names; and, for comparison, a file replaced whole.
TEST(ReplaceFileContents, AFullDiskKeepsTheOldFileWhole) {
    SKIP_UNLESS_AVAILABLE(TmpfsMount::Unavailable());
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    struct Case {
        const char* what;
        std::string name;  // the file saved, on the tmpfs
        bool asUser;       // saved by the unprivileged user
    };
    const Case cases[] = {
        {"the user's file in a locked folder", "locked/mine.sec", true},
        {"a file with a second name", "open/linked.sec", false},
        {"a file replaced whole", "open/plain.sec", false},
    };
    const Bytes old = Pattern(2000);
    const Bytes content = Pattern(9000, 5);  // needs blocks the disk no longer has
    for (const Case& c : cases) {
        for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
            const bool section = texts == FileErrorTexts::BlockWrite;
            SCOPED_TRACE(std::string(c.what) + (section ? " (section)" : " (picture)"));
            TmpfsMount disk("256k");
            ::mkdir((disk / "locked").c_str(), 0755);
            ::mkdir((disk / "open").c_str(), 0755);
            for (const char* name : {"locked/mine.sec", "open/linked.sec", "open/plain.sec"}) {
                WriteFile(disk / name, old);
            }
            ::link((disk / "open/linked.sec").c_str(), (disk / "open/other.sec").c_str());
            GiveToUnprivileged(disk / "locked/mine.sec", 0644);
            FillUp(disk / "filler");
            const std::string path = disk / c.name;
            const std::set<std::string> before = {"linked.sec", "other.sec", "plain.sec"};

            const ChildResult r = RunInChild([&] {
                if (c.asUser) {
                    BecomeUnprivileged();
                }
                return ErrorMessage(
                    [&] { ReplaceFileContents(path, content.data(), content.size(), texts); });
            });
            EXPECT_EQ(r.output, section ? "Disk full" : "Stream write error");
            EXPECT_EQ(ReadFile(path), old);
            std::set<std::string> names;
            for (const auto& e : std::filesystem::directory_iterator(disk / "open")) {
                names.insert(e.path().filename().string());
            }
            EXPECT_EQ(names, before);
        }
    }
}

// FAT takes no reservation of space; the part beyond the old end is written
// first, and given back when the disk is full.
TEST(ReplaceFileContents, AFullFatDiskKeepsTheOldFileWhole) {
    SKIP_UNLESS_AVAILABLE(FatMount::Unavailable());
    FatMount fat;
    const Bytes old = Pattern(3000);
    const Bytes content = Pattern(9000, 8);
    WriteFile(fat / "16-04.sec", old);
    FillUp(fat / "filler");
    // fusefat reports a full disk as EPERM, so a section file's text is the
    // system's word for that ("File access denied"), not "Disk full".
    for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
        const bool section = texts == FileErrorTexts::BlockWrite;
        SCOPED_TRACE(section ? "section" : "picture");
        const std::string path = fat / "16-04.sec";
        const std::string expected = section ? "File access denied" : "Stream write error";
        EXPECT_EQ(
            ErrorMessage([&] { WriteFileInPlace(path, content.data(), content.size(), texts); }),
            expected);
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(
            ErrorMessage([&] { ReplaceFileContents(path, content.data(), content.size(), texts); }),
            expected);
        EXPECT_EQ(ReadFile(path), old);
    }
    // A file removed while open stays as ".fuse_hidden..." until FUSE hears of
    // its last close, which the kernel tells it after close() has returned:
    // such a name is waited out for a moment, and one still open stays.
    std::set<std::string> names;
    for (int attempt = 0; attempt < 100; ++attempt) {
        names.clear();
        bool hidden = false;
        for (const auto& e : std::filesystem::directory_iterator(fat.path())) {
            names.insert(e.path().filename().string());
            hidden = hidden || e.path().filename().string().starts_with(".fuse_hidden");
        }
        if (!hidden) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(names, (std::set<std::string>{"16-04.sec", "filler"}));
    // With room again the same write goes through, longer and shorter.
    ::unlink((fat / "filler").c_str());
    for (const Bytes& next : {content, Pattern(100, 9)}) {
        WriteFileInPlace(fat / "16-04.sec", next.data(), next.size(), FileErrorTexts::BlockWrite);
        EXPECT_EQ(ReadFile(fat / "16-04.sec"), next);
    }
}

TEST(ReplaceFileContents, EveryNameOfAFileGetsTheNewContent) {
    TempFolder dir;
    WriteFile(dir / "a.sec", Pattern(7000));
    ASSERT_EQ(::link((dir / "a.sec").c_str(), (dir / "b.sec").c_str()), 0);
    const ino_t inode = InodeOf(dir / "a.sec");
    const Bytes content = Pattern(5565, 21);
    ReplaceFileContents(dir / "a.sec", content.data(), content.size(), FileErrorTexts::BlockWrite);
    EXPECT_EQ(ReadFile(dir / "a.sec"), content);
    EXPECT_EQ(ReadFile(dir / "b.sec"), content);
    EXPECT_EQ(InodeOf(dir / "a.sec"), inode);
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"a.sec", "b.sec"}));
}

// The extended attributes of a file, by name.
std::map<std::string, std::string> Attributes(const std::string& path) {
    std::map<std::string, std::string> result;
    std::string list(65536, '\0');
    const ssize_t n = ::llistxattr(path.c_str(), list.data(), list.size());
    if (n < 0) {
        return result;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        result[name] = value;
    }
    return result;
}

std::string Describe(const std::map<std::string, std::string>& attributes) {
    std::string text;
    for (const auto& [name, value] : attributes) {
        text += name + "(" + std::to_string(value.size()) + " bytes) ";
    }
    return text.empty() ? "none" : text;
}

// Why ACLs and attributes cannot be set in the temporary folder, "" when they can.
Lack AttributesUnavailable() {
    if (!OnPath("setfacl") || !OnPath("setfattr")) {
        return {
            "setfacl and setfattr are not installed (packages acl, attr): run scripts/setup "
            "as root"};
    }
    TempFolder probe;
    WriteFile(probe / "f", {});
    if (RunQuietly({"setfattr", "-n", "user.velmoran", "-v", "1", probe / "f"}) != 0 ||
        RunQuietly({"setfacl", "-m", "u:65534:r", probe / "f"}) != 0) {
        return {"the temporary folder's file system takes no user attributes or ACLs", false};
    }
    return {};
}

// Owner, group, permission bits, ACL and every other attribute survive a
// save. Where the new file can get them all, the file is replaced whole; where
// one of them cannot be given to a new file, it is written in place.
TEST(ReplaceFileContents, KeepsOwnerGroupModeAclsAndAttributes) {
    SKIP_UNLESS_AVAILABLE(AttributesUnavailable());
    const bool root = ::geteuid() == 0;
    enum class Way { Replaced, InPlace };
    struct Case {
        const char* what;
        bool asUser;     // saved by the unprivileged user, the file's owner unless said
        bool needsRoot;  // the setup needs root
        std::vector<std::vector<std::string>> setup;  // commands on <file>, <folder>
        std::function<void(const std::string& file)> more;
        Way way;
    };
    const Case cases[] = {
        {"an ACL and a user attribute",
         false,
         false,
         {{"setfacl", "-m", "u:65534:rw,g:65534:r", "<file>"},
          {"setfattr", "-n", "user.note", "-v", "kept", "<file>"}},
         {},
         Way::Replaced},
        {"a folder's default ACL stays off the file",
         false,
         false,
         {{"setfacl", "-d", "-m", "u:65534:rwx", "<folder>"}},
         {},
         Way::Replaced},
        {"the user's own file with its ACL",
         true,
         false,
         {{"setfacl", "-m", "u:65534:r", "<file>"},
          {"setfattr", "-n", "user.note", "-v", "kept", "<file>"}},
         {},
         Way::Replaced},
        {"an attribute only root may set",
         true,
         true,
         {{"setfattr", "-n", "security.velmoran", "-v", "kept", "<file>"}},
         {},
         Way::InPlace},
        {"another user's file the user may write",
         true,
         true,
         {{"setfacl", "-m", std::string("u:") + TestUserName + ":rw", "<file>"}},
         [](const std::string& file) { ::chown(file.c_str(), 0, 0); },
         Way::InPlace},
        {"a group the user is not in",
         true,
         true,
         {},
         [](const std::string& file) {
             ::chown(file.c_str(), UnprivilegedAccount()->uid, 0);
             ::chmod(file.c_str(), 0664);
         },
         Way::InPlace},
    };
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            continue;  // a plain user cannot set this up
        }
        if (c.asUser && !UnprivilegedAccount()) {
            continue;  // the permission test below says why
        }
        TempFolder dir;
        ::chmod(dir.path().c_str(), 0755);
        const std::string folder = dir / "folder";
        const std::string file = folder + "/16-04.sec";
        ::mkdir(folder.c_str(), 0755);
        WriteFile(file, old);
        ::chmod(file.c_str(), 0640);
        if (c.asUser) {
            GiveToUnprivileged(folder, 0755);
            GiveToUnprivileged(file, 0640);
        }
        for (std::vector<std::string> command : c.setup) {
            for (std::string& arg : command) {
                arg = arg == "<file>" ? file : arg == "<folder>" ? folder : arg;
            }
            ASSERT_EQ(RunQuietly(command), 0) << command[0] << " " << command[command.size() - 2];
        }
        if (c.more) {
            c.more(file);
        }
        struct stat before {};
        ASSERT_EQ(::stat(file.c_str(), &before), 0);
        const auto attributes = Attributes(file);

        const ChildResult r = RunInChild([&] {
            if (c.asUser) {
                BecomeUnprivileged();
            }
            return ErrorMessage([&] {
                ReplaceFileContents(file, content.data(), content.size(),
                                    FileErrorTexts::BlockWrite);
            });
        });
        EXPECT_EQ(r.output, "(no error)");
        EXPECT_EQ(ReadFile(file), content);
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(Attributes(file), attributes)
            << "before: " << Describe(attributes) << "; after: " << Describe(Attributes(file));
        if (c.way == Way::InPlace) {
            EXPECT_EQ(after.st_ino, before.st_ino) << "written in place";
        } else {
            EXPECT_NE(after.st_ino, before.st_ino) << "replaced whole";
        }
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) {
            names.insert(e.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"16-04.sec"}));
    }
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
}

// With fs.protected_symlinks the kernel does not follow a link in a shared
// sticky folder that neither the user nor the folder's owner made. A link
// planted there by another user must not redirect a save onto the user's own
// file.
TEST(ReplaceFileContents, ALinkTheKernelWillNotFollowIsRefused) {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    std::string value;
    setting >> value;
    if (value != "1") {
        GTEST_SKIP() << "fs.protected_symlinks is " << (value.empty() ? "unknown" : value)
                     << " here, so the kernel follows such a link and there is no refusal to "
                        "show (the setting is left as it is)";
    }
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of a third user can only be set up by root";
    }
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 41);
    for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
        const bool section = texts == FileErrorTexts::BlockWrite;
        SCOPED_TRACE(section ? "section" : "picture");
        TempFolder dir;
        ::chmod(dir.path().c_str(), 0755);
        ::mkdir((dir / "home").c_str(), 0755);
        ::mkdir((dir / "shared").c_str(), 0755);
        ::chmod((dir / "shared").c_str(), 01777);
        WriteFile(dir / "home/own.sec", old);
        GiveToUnprivileged(dir / "home", 0755);
        GiveToUnprivileged(dir / "home/own.sec", 0644);
        const std::string planted = dir / "shared/16-04.sec";
        ASSERT_EQ(::symlink((dir / "home/own.sec").c_str(), planted.c_str()), 0);
        ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);  // nobody's link

        const ChildResult r = RunInChild([&] {
            BecomeUnprivileged();
            return ErrorMessage(
                [&] { ReplaceFileContents(planted, content.data(), content.size(), texts); });
        });
        EXPECT_EQ(r.output, section ? "File access denied" : "Cannot create file " + planted);
        EXPECT_EQ(ReadFile(dir / "home/own.sec"), old);
        EXPECT_TRUE(std::filesystem::is_symlink(planted));
    }
}

// The same rule where it does not hang on a system setting: on a file system
// mounted nosymfollow the kernel follows no link at all, though the link can
// still be read. A save through such a link is refused and the file it names
// keeps its bytes; a save that read the link and went on by hand would write
// the file outside the mount.
TEST(ReplaceFileContents, ALinkOnANoSymFollowMountIsRefused) {
    SKIP_UNLESS_AVAILABLE(TmpfsMount::Unavailable());
    const Bytes old = Pattern(7000);
    const Bytes content = Pattern(5565, 41);
    for (FileErrorTexts texts : {FileErrorTexts::BlockWrite, FileErrorTexts::FileStream}) {
        const bool section = texts == FileErrorTexts::BlockWrite;
        SCOPED_TRACE(section ? "section" : "picture");
        TempFolder dir;
        WriteFile(dir / "own.sec", old);
        const ChildResult r = RunInChild([&] {
            TmpfsMount disk("64k", MS_NOSYMFOLLOW);
            const std::string link = disk / "16-04.sec";
            if (::symlink((dir / "own.sec").c_str(), link.c_str()) != 0) {
                return std::string("cannot make the link");
            }
            const int probe = ::open(link.c_str(), O_RDONLY);
            if (probe >= 0) {
                ::close(probe);
                return std::string("skip: this kernel follows links on a nosymfollow mount");
            }
            std::string message = ErrorMessage(
                [&] { ReplaceFileContents(link, content.data(), content.size(), texts); });
            if (const auto at = message.find(link); at != std::string::npos) {
                message.replace(at, link.size(), "<link>");
            }
            if (!std::filesystem::is_symlink(link)) {
                message += " (and the link is gone)";
            }
            return message;
        });
        if (r.output.starts_with("skip: ")) {
            GTEST_SKIP() << r.output.substr(6);
        }
        const std::string refused = "I/O error " + std::to_string(ELOOP);
        EXPECT_EQ(r.output, section ? refused : "Cannot create file <link>");
        EXPECT_EQ(ReadFile(dir / "own.sec"), old);
    }
}

}  // namespace
