// The built program itself, started as a user starts it: its own start-up, an
// empty home folder, and an unprivileged user. A driver preloaded into it plays
// the user (qt/ProgramDriver.cpp) and writes down the dialogs and boxes it met.
#include "platform/BitmapFile.h"
#include "section/EntryLayout.h"
#include "tests/support/ByteChecks.h"
#include "tests/support/Entries.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/types.h>

using namespace filetest;

namespace {

using Line = std::vector<std::string>;

std::vector<Line> ReadLines(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        Line fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = text.find('\t', from)) != std::string::npos; from = tab + 1) {
            fields.push_back(text.substr(from, tab - from));
        }
        fields.push_back(text.substr(from));
        lines.push_back(fields);
    }
    return lines;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything below Folder, one path a line; empty for an empty folder.
std::string Contents(const std::string& folder) {
    std::string out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        out += e.path().string() + "\n";
    }
    return out;
}

void Copy(const std::string& from, const std::string& to, mode_t mode) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), mode);
}

struct Launch {
    std::vector<std::string> script;
    std::string folder;  // the program's current folder
    std::string home;    // HOME
    std::string config;  // XDG_CONFIG_HOME, unset when empty
    bool unprivileged = false;
};

struct Outcome {
    bool exited = false;
    int status = -1;
    std::vector<Line> log;
    std::string output;

    std::vector<Line> Kind(const std::string& kind) const {
        std::vector<Line> found;
        for (const Line& l : log) {
            if (!l.empty() && l[0] == kind) {
                found.push_back(l);
            }
        }
        return found;
    }
    std::string Describe() const {
        std::ostringstream out;
        out << (exited ? "exit status " + std::to_string(status) : std::string("killed"))
            << "\ndriver log:\n";
        for (const Line& l : log) {
            for (const std::string& f : l) {
                out << f << " | ";
            }
            out << "\n";
        }
        out << "program output:\n" << output;
        return out.str();
    }
};

// Every sanitizer report goes to the program's standard error, which the test
// keeps, since the sanitizer run's log folder may not be writable by the user
// the program runs as; the suppressions go along in a copy anyone can read.
std::string WithOption(const char* name, const std::string& extra) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(name) + "=" + value + ":" + extra;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(stage.path().c_str(), 0755);
        Copy(VELMORAN_PROGRAM, stage / "velmoran", 0755);
        Copy(VELMORAN_GBP_LIBRARY, stage / "libGBP.so", 0755);
        Copy(VELMORAN_TEST_DRIVER, stage / "driver.so", 0755);
        if (UnprivilegedAccount()) {
            GiveToUnprivileged(work.path(), 0755);
        } else {
            ::chmod(work.path().c_str(), 0755);
        }
    }

    // A new folder in the scratch folder, owned like it.
    std::string Folder(const std::string& name) {
        const std::string path = work / name;
        std::filesystem::create_directories(path);
        if (UnprivilegedAccount()) {
            GiveToUnprivileged(path, 0755);
        }
        return path;
    }

    // The program gets the arguments after its name.
    Outcome Run(const Launch& launch, const std::vector<std::string>& programArguments = {}) {
        const std::string n = std::to_string(++runs_);
        const std::string script = work / ("script" + n);
        const std::string log = work / ("log" + n);
        const std::string output = work / ("output" + n);
        {
            std::ofstream out(script);
            for (const std::string& step : launch.script) {
                out << step << "\n";
            }
        }
        ::chmod(script.c_str(), 0644);
        // Qt wants a runtime folder of the user's own, closed to others.
        const std::string runtime = work / ("runtime" + n);
        ::mkdir(runtime.c_str(), 0700);
        if (launch.unprivileged) {
            GiveToUnprivileged(runtime, 0700);
        }

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('='));
            if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name.rfind("LD_", 0) == 0 ||
                name.rfind("QT_", 0) == 0 || name.rfind("VELMORAN_", 0) == 0 ||
                name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" || name == "LSAN_OPTIONS") {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("HOME=" + launch.home);
        if (!launch.config.empty()) {
            env.push_back("XDG_CONFIG_HOME=" + launch.config);
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("LD_LIBRARY_PATH=" + stage.path());
        env.push_back("LD_PRELOAD=" + (stage / "driver.so"));
        env.push_back("VELMORAN_TEST_DRIVER_SCRIPT=" + script);
        env.push_back("VELMORAN_TEST_DRIVER_LOG=" + log);
        for (const std::string& option :
             {WithOption("ASAN_OPTIONS", "log_path=stderr:verify_asan_link_order=0"),
              WithOption("UBSAN_OPTIONS", "log_path=stderr"), LeakOptions()}) {
            if (!option.empty()) {
                env.push_back(option);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::string program = stage / "velmoran";
        std::vector<std::string> arguments{program};
        arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);

        const std::optional<Account> account = UnprivilegedAccount();
        const bool drop = launch.unprivileged && ::geteuid() == 0;
        if (launch.unprivileged && !account) {
            throw std::runtime_error(NoUnprivilegedUserReason());
        }
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (drop && !BecomeUnprivileged(*account)) {
                ::_exit(125);
            }
            if (::chdir(launch.folder.c_str()) != 0) {
                ::_exit(126);
            }
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        Outcome outcome;
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 12000 && !ended; ++i) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        outcome.exited = ended && WIFEXITED(status);
        outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.log = ReadLines(log);
        outcome.output = ReadText(output);
        const bool report = outcome.output.find("Sanitizer") != std::string::npos ||
                            outcome.output.find("runtime error:") != std::string::npos;
        if (report) {
            std::cout << "sanitizer report from the program:\n" << outcome.output << std::endl;
        }
        EXPECT_FALSE(report);
        EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome.Describe();
        EXPECT_TRUE(!outcome.log.empty() && outcome.log.back() == Line{"done"})
            << outcome.Describe();
        return outcome;
    }

    // The leak checker's options with its suppressions copied where the
    // program's user can read them.
    std::string LeakOptions() {
        const char* value = std::getenv("LSAN_OPTIONS");
        if (value == nullptr) {
            return "";
        }
        std::string options = value;
        const std::string key = "suppressions=";
        if (const std::size_t at = options.find(key); at != std::string::npos) {
            const std::size_t end = options.find(':', at);
            const std::string file =
                options.substr(at + key.size(), end == std::string::npos ? std::string::npos
                                                                         : end - at - key.size());
            Copy(file, stage / "lsan.supp", 0644);
            options.replace(at + key.size(), file.size(), stage / "lsan.supp");
        }
        return "LSAN_OPTIONS=" + options;
    }

    TempFolder stage;  // the program, its library and the driver, for anyone to run
    TempFolder work;   // what the program reads and writes
    int runs_ = 0;
};

// The program's own start sets the application title, which captions its
// error box; the window keeps its own caption.
TEST_F(Program, StartsWithItsTitleOnTheErrorBox) {
    const std::string missing = work / "missing.sec";
    const Outcome run = Run({{"choose " + missing, "click Load section"},
                             work.path(),
                             Folder("home"),
                             Folder("config"),
                             false});
    ASSERT_EQ(run.Kind("window").size(), 1u) << run.Describe();
    EXPECT_EQ(run.Kind("window")[0], (Line{"window", "Velmoran 1.0"}));
    ASSERT_EQ(run.Kind("box").size(), 1u) << run.Describe();
    EXPECT_EQ(run.Kind("box")[0], (Line{"box", "Velmoran", "critical", "File not found."}));
}

// The program loads its phone library at the first Download, not at its
// start: with a library in libGBP.so's place (found first, through
// LD_LIBRARY_PATH) that lacks the five exports, the window starts all the
// same, and the Download says what the system's loader found wrong, in the
// program's error box; the program goes on and ends normally.
TEST_F(Program, SaysAtTheFirstDownloadWhyItsPhoneLibraryCannotServeIt) {
    Copy(VELMORAN_LIBRARY_WITHOUT_EXPORTS, stage / "libGBP.so", 0755);
    const Outcome run = Run({{"click Download", "click Download"},
                             work.path(),
                             Folder("home"),
                             Folder("config"),
                             false});
    ASSERT_EQ(run.Kind("window").size(), 1u) << run.Describe();
    const std::vector<Line> boxes = run.Kind("box");
    ASSERT_EQ(boxes.size(), 2u) << run.Describe();
    for (const Line& box : boxes) {
        ASSERT_EQ(box.size(), 4u) << run.Describe();
        EXPECT_EQ(box[1], "Velmoran");
        EXPECT_EQ(box[2], "critical");
        EXPECT_EQ(box[3].rfind("Error while loading shared libraries: ", 0), 0u) << box[3];
        EXPECT_NE(box[3].find("libGBP.so: undefined symbol: InitGBPMode"), std::string::npos)
            << box[3];
    }
}

// --help and --version answer on standard output and end the program
// without a window: they work without any display. An unknown option is
// refused on standard error.
TEST_F(Program, AnswersHelpAndVersionWithoutAWindow) {
    struct Case {
        std::string arguments;
        int status;
        std::string has;  // in what it printed
        bool onOutput;    // standard output, else standard error
    } cases[] = {
        {"--help", 0, "Usage: velmoran [OPTION]... [--] [FILE.sec]", true},
        {"--version", 0, "Velmoran 1.0\n", true},
        {"x.sec --version", 0, "Velmoran 1.0\n", true},
        {"--bogus", 2, "velmoran: unknown option --bogus", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const std::string out = work / "out", err = work / "err";
        // Help and version need no display of any kind; an option is refused
        // once the toolkit has taken its own, so that one gets Qt's headless
        // platform.
        const std::string platform =
            c.status == 2 ? "QT_QPA_PLATFORM=offscreen" : "-u QT_QPA_PLATFORM";
        const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u LD_PRELOAD " + platform +
                                    " LD_LIBRARY_PATH=" + stage.path() + " " +
                                    (stage / "velmoran") + " " + c.arguments + " >" + out + " 2>" +
                                    err;
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << command;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << ReadText(err);
        EXPECT_NE(ReadText(c.onOutput ? out : err).find(c.has), std::string::npos)
            << "output: " << ReadText(out) << "\nerrors: " << ReadText(err);
        EXPECT_EQ(ReadText(c.onOutput ? err : out).find("velmoran"), std::string::npos);
    }
}

// Dialogs open in the program's current folder on every run, remember their
// last use for the rest of the run only, and nothing is written under the
// home or configuration folder.
TEST_F(Program, KeepsNothingBetweenRuns) {
    const std::string start = Folder("start");
    const std::string kept = Folder("kept");
    const std::string home = Folder("home");
    const std::string config = Folder("config");
    const TPixelBuffer picture(96, 77, 0xFF808080u);
    WriteFile(kept + "/in.bmp", EncodeBitmap24(picture));
    ::chmod((kept + "/in.bmp").c_str(), 0644);

    const Outcome first = Run({{"cancel", "click Load section",                        //
                                "choose " + kept + "/kept.sec", "click Save section",  //
                                "cancel", "click Save section",                        //
                                "choose " + kept + "/in.bmp", "click Load BMP 1",      //
                                "choose " + kept + "/out.bmp", "click Save BMP 1",     //
                                "cancel", "click Load BMP 2"},
                               start,
                               home,
                               config,
                               false});
    EXPECT_TRUE(first.Kind("box").empty()) << first.Describe();
    const std::vector<Line> dialogs = first.Kind("dialog");
    ASSERT_EQ(dialogs.size(), 6u) << first.Describe();
    EXPECT_EQ(dialogs[0][2], start) << "the first dialog of a run opens in the current folder";
    EXPECT_EQ(dialogs[2][2], kept) << "a dialog remembers its last use within the run";
    EXPECT_EQ(dialogs[2][3], kept + "/kept.sec");
    EXPECT_EQ(dialogs[5][2], kept);
    EXPECT_TRUE(std::filesystem::exists(kept + "/kept.sec"));
    EXPECT_TRUE(std::filesystem::exists(kept + "/out.bmp"));
    EXPECT_EQ(Contents(home), "");
    EXPECT_EQ(Contents(config), "");

    const Outcome second = Run({{"cancel", "click Save section", "cancel", "click Load BMP 1"},
                                start,
                                home,
                                config,
                                false});
    const std::vector<Line> again = second.Kind("dialog");
    ASSERT_EQ(again.size(), 2u) << second.Describe();
    EXPECT_EQ(again[0][2], start) << "the next run does not open where the last one was";
    EXPECT_EQ(again[1][2], start);
    EXPECT_EQ(Contents(home), "");
    EXPECT_EQ(Contents(config), "");
}

// A user who may write a file but not create files in its folder (a shared
// folder, a file handed over by an administrator) can save onto it; a new
// name there is refused with the usual texts.
TEST_F(Program, SavesOntoWritableFilesInAFolderTheUserCannotCreateFilesIn) {
    SKIP_UNLESS_AVAILABLE(UnprivilegedUserLack());
    const std::string locked = work / "locked";
    ::mkdir(locked.c_str(), 0755);  // the test's own: the program's user may not create files
    const Bytes old = Bytes(300, 'o');
    for (const char* name : {"16-04.sec", "slot.bmp"}) {
        WriteFile(locked + "/" + name, old);
        GiveToUnprivileged(locked + "/" + name, 0644);
    }
    if (::geteuid() != 0) {
        ::chmod(locked.c_str(), 0555);
    }
    const TPixelBuffer picture(96, 77, 0xFFC0C0C0u);
    WriteFile(work / "in.bmp", EncodeBitmap24(picture));
    ::chmod((work / "in.bmp").c_str(), 0644);

    const Outcome run = Run({{"choose " + locked + "/16-04.sec", "click Save section",  //
                              "choose " + work / "in.bmp", "click Load BMP 1",          //
                              "choose " + locked + "/slot.bmp", "click Save BMP 1",     //
                              "choose " + locked + "/new.sec", "click Save section",    //
                              "choose " + locked + "/new.bmp", "click Save BMP 1"},
                             work.path(),
                             Folder("home"),
                             "",
                             true});
    ::chmod(locked.c_str(), 0755);

    EXPECT_EQ(run.Kind("box"),
              (std::vector<Line>{
                  {"box", "Velmoran", "critical", "File access denied."},
                  {"box", "Velmoran", "critical", "Cannot create file " + locked + "/new.bmp."}}))
        << run.Describe();
    Bytes section(SectionSize, BlankByte);
    std::copy(StartupHeader.begin(), StartupHeader.end(), section.begin());
    EXPECT_EQ(ReadFile(locked + "/16-04.sec"), section);
    EXPECT_EQ(ReadBitmapFile(locked + "/slot.bmp"), picture);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(locked)) {
        names.insert(e.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"16-04.sec", "slot.bmp"}));
}

}  // namespace

// The words of the desktop entry's Exec line with its field code for one file
// (%f) replaced by the file, as a desktop starts the program with it.
std::vector<std::string> DesktopEntryArguments(const std::string& file) {
    std::ifstream entry(VELMORAN_DESKTOP_ENTRY);
    std::string line;
    while (std::getline(entry, line) && line.rfind("Exec=", 0) != 0) {
    }
    std::istringstream words(line.substr(5));
    std::vector<std::string> arguments;
    for (std::string word; words >> word;) {
        arguments.push_back(word == "%f" ? file : word);
    }
    return arguments;
}

// Started with a section file, from a shell or as the desktop entry starts
// it, the program shows that entry at once: Save section writes it back byte
// for byte. A file it cannot load, or more than one, gives the error box over
// the window with Load section's texts after the file's name, and the
// start-up entry stays. "--" ends the options: a file named like one follows
// it.
TEST_F(Program, StartsWithTheSectionFileItIsGiven) {
    const std::string folder = Folder("files");
    Bytes entry = entries::ValidEntry(21);
    entries::MarkSlot(entry.data(), 3, false);
    const std::string given = folder + "/16-04 from the phone.sec";
    WriteFile(given, entry);
    const std::string tooLong = folder + "/long.sec";
    WriteFile(tooLong, Bytes(SectionSize + 1, 0x60));
    const std::string dashed = folder + "/-dashed.sec";
    WriteFile(dashed, entry);
    const std::string aFolder = Folder("files/a folder.sec");
    for (const std::string& file : {given, tooLong, dashed}) {
        ::chmod(file.c_str(), 0644);
    }
    const std::vector<std::string> fromDesktop = DesktopEntryArguments(given);
    ASSERT_EQ(fromDesktop.size(), 2u) << "the desktop entry's Exec line";
    EXPECT_EQ(fromDesktop[0], "velmoran");

    const Bytes startUp = [] {
        Bytes bytes(SectionSize, BlankByte);
        std::copy(StartupHeader.begin(), StartupHeader.end(), bytes.begin());
        return bytes;
    }();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string box;  // empty: none
        Bytes saved;
    };
    const Case cases[] = {
        {"from a shell", {given}, "", entries::Repaired(entry)},
        {"as the desktop entry starts it",
         {fromDesktop.begin() + 1, fromDesktop.end()},
         "",
         entries::Repaired(entry)},
        {"after --", {"--", dashed}, "", entries::Repaired(entry)},
        {"a file that is not there",
         {folder + "/missing.sec"},
         folder + "/missing.sec: File not found.",
         startUp},
        {"a folder", {aFolder}, aFolder + " is a folder, not a section file.", startUp},
        {"a file too long",
         {tooLong},
         tooLong + ": The file is 5566 bytes long; a section file holds at most 5565 bytes.",
         startUp},
        {"two files",
         {given, given},
         "Velmoran opens one section file at a time; it was given 2 files.",
         startUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string saved = Folder("saved") + "/saved.sec";
        std::filesystem::remove(saved);
        // What the program does at its start comes before the user's first click.
        const Outcome run = Run({{"pause 500", "choose " + saved, "click Save section"},
                                 folder,
                                 Folder("home"),
                                 "",
                                 false},
                                c.arguments);
        const std::vector<Line> boxes = run.Kind("box");
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << run.Describe();
        } else {
            ASSERT_EQ(boxes.size(), 1u) << run.Describe();
            EXPECT_EQ(boxes[0], (Line{"box", "Velmoran", "critical", c.box}));
        }
        EXPECT_TRUE(SameBytes(ReadFile(saved), c.saved));
    }
}
