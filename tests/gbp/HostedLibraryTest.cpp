// A Windows phone library named in libGBP.so's place, as far as it goes
// without Wine: a named file that cannot serve fails InitGBPMode before Wine
// is started, the trace says why in the installer's check's words, and the
// other calls then fail without a session and leave the caller's buffer
// alone. (The library run under Wine: tests/windows, hosted_gbp_end_to_end.sh.)
#include "gbp/include/GBP.h"
#include "tests/support/Environment.h"
#include "tests/support/StderrCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(HostedLibrary, ANamedFileThatCannotServeFailsBeforeWine) {
    const fs::path folder = fs::temp_directory_path() / ("gbp-hosted-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "config" / "gbp");
    std::ofstream(folder / "notes.txt") << "not a library\n";
    struct Case {
        std::string name;
        std::string library;  // GBP_LIBRARY; empty: the link in the configuration folder
        std::string link;     // where that link points
        std::string traced;
    };
    const std::string missing = (folder / "nowhere" / "GBP.DLL").string();
    const std::string text = (folder / "notes.txt").string();
    const std::string link = (folder / "config" / "gbp" / "GBP.DLL").string();
    const std::vector<Case> cases = {
        {"GBP_LIBRARY naming no file", missing, "",
         "The phone library " + missing + " cannot be used: No such file or directory"},
        {"GBP_LIBRARY naming a folder", folder.string(), "",
         "The phone library " + folder.string() + " is not a file"},
        {"GBP_LIBRARY naming a text file", text, "",
         "The phone library " + text + " is not a Windows DLL"},
        {"the per-user link to no file", "", missing,
         "The phone library " + link + " cannot be used: No such file or directory"},
        {"the per-user link to a text file", "", text,
         "The phone library " + link + " is not a Windows DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment env;
        env.Set("XDG_CONFIG_HOME", (folder / "config").string());
        env.Set("XDG_DATA_HOME", (folder / "data").string());
        env.Set("GBP_TRACE", "1");
        // A device our own protocol would open: not used while a library is named.
        env.Set("GBP_COM4", "/dev/null");
        fs::remove(link);
        if (c.library.empty()) {
            env.Unset("GBP_LIBRARY");
            fs::create_symlink(c.link, link);
        } else {
            env.Set("GBP_LIBRARY", c.library);
        }
        StderrCapture capture;
        EXPECT_EQ(InitGBPMode(4), GBP_PORT_ERROR);
        std::vector<std::uint8_t> buffer(5565, 0xAB);
        EXPECT_EQ(ReadNVMFile(16, 4, buffer.data(), 0), GBP_NOT_OPEN);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(5565, 0xAB));
        EXPECT_EQ(WriteNVMFile(16, 4, buffer.data(), 5565), GBP_NOT_OPEN);
        EXPECT_EQ(ClearNVMFile(16, 4), GBP_NOT_OPEN);
        EndGBPMode();
        const std::string trace = capture.Text();
        EXPECT_NE(trace.find("GBP: " + c.traced + "\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find("COM4 is /dev/null"), std::string::npos) << trace;
        // Nothing of Wine was touched.
        EXPECT_FALSE(fs::exists(folder / "data")) << trace;
    }
    fs::remove_all(folder);
}

}  // namespace
