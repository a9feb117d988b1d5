/*
 * Drives the main window's commands against a separate phone emulator process: Button11 fills the
 * section buffer from the phone and Button12 writes the buffer to it. Each test sets
 * EmulatorOptions and starts an EmulatorProcess, which holds the phone on the port for its
 * lifetime. It then calls Run and checks the buffer, the emulator's store, sec file and counts,
 * and any message boxes shown. Emulator options such as mute, refusals, dropped lines and
 * corrupted bytes choose which failure path the window must handle.
 */
#include "section/SectionBuffer.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/Entries.h"
#include "tests/support/Environment.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/GuiTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using emulator_harness::EmulatorOptions;
using emulator_harness::EmulatorProcess;
using emulator_harness::Patient;
using Clock = std::chrono::steady_clock;
using entries::Repaired;
using entries::ValidEntry;

class EndToEnd : public MainWindowTest {
protected:
    // Runs a command and returns the texts of the boxes it showed.
    std::vector<std::string> Run(TButton* button, double* seconds = nullptr) {
        // Created before the click so it records every box the command opens; their texts are
        // copied out of driver.boxes afterwards.
        ModalDriver driver;
        // The timing spans only the Click, so it measures the whole command when the click returns
        // only after the command has finished.
        const auto start = Clock::now();
        Click(*button);
        if (seconds) {
            *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::vector<std::string> texts;
        for (const auto& b : driver.boxes) {
            texts.push_back(b.text);
        }
        // Every command, failing or not, must leave the caption as it was.
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
        return texts;
    }
    // A transfer that succeeds takes a fraction of a second (the line's
    // pace); one whose reads wait out their deadlines before returning takes
    // seconds. Generous, for a loaded machine.
    static constexpr double MostSeconds = 1.5;
};

TEST_F(EndToEnd, DownloadShowsTheSamplePictures) {
    ASSERT_TRUE(std::filesystem::exists(SAMPLE_SECTION))
        << "no sample section at " << SAMPLE_SECTION;
    const std::vector<std::uint8_t> bytes = filetest::ReadFile(SAMPLE_SECTION);
    // The sample must be exactly one whole entry long, since the buffer is later compared with it
    // byte for byte.
    ASSERT_EQ(bytes.size(), 5565u);
    EmulatorOptions options = Patient();
    options.initial = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    EmulatorProcess phone(options);
    double seconds = 0;
    EXPECT_TRUE(Run(Form1->Button11, &seconds).empty());
    EXPECT_LT(seconds, MostSeconds);
    EXPECT_EQ(BufferCopy(), *options.initial);
    // The emulator reports the line settings the library set on its side of the terminal.
    EXPECT_EQ(phone.Counts().line, "115200/8N1");
    // A good download leaves all three slots valid and their buttons enabled.
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(SlotIsValid(n)) << "slot " << n;
    }
    for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
        EXPECT_TRUE(b->Enabled());
    }
}

TEST_F(EndToEnd, UploadThenDownloadRoundTrip) {
    EmulatorOptions options = Patient();
    options.initial = ValidEntry(3);
    EmulatorProcess phone(options);
    ASSERT_TRUE(Run(Form1->Button11).empty());
    ASSERT_EQ(BufferCopy(), *options.initial);

    Click(*Form1->Button5);  // clear slot 2: the edit
    // Snapshot taken after the clear, so the upload is checked against the edited buffer, not the
    // downloaded one.
    const auto edited = BufferCopy();
    double seconds = 0;
    ASSERT_TRUE(Run(Form1->Button12, &seconds).empty());
    EXPECT_LT(seconds, MostSeconds);
    EXPECT_EQ(phone.Store(), edited);

    // Filling the buffer with 0x11 makes a download that changed nothing show up as a mismatch.
    std::memset(SectionBuffer, 0x11, SectionSize);
    ASSERT_TRUE(Run(Form1->Button11).empty());
    EXPECT_EQ(BufferCopy(), edited);
    EXPECT_FALSE(SlotIsValid(2));
    phone.Stop();
    // After Stop the store still holds the upload, while the sec file the emulator started from
    // stays unchanged.
    EXPECT_EQ(phone.Store(), edited);
    EXPECT_EQ(phone.Sec(), *options.initial) << "the emulator wrote to its --sec file";
}

TEST_F(EndToEnd, NoPhoneOnThePort) {
    // A device that does not exist fails at once; a line nobody answers
    // within the library's bound, here with its default timeouts.
    ScopedEnvironment com("GBP_COM4", "/dev/velmoran-no-such-device");
    const auto before = BufferCopy();
    double seconds = 0;
    EXPECT_EQ(Run(Form1->Button11, &seconds),
              std::vector<std::string>{"Unable to initialize GBP mode"});
    // A looser bound than MostSeconds, since a failed start may wait out the library's default
    // timeouts.
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(BufferCopy(), before);

    // Not built with Patient: the mute emulator takes bytes but never replies, so the start fails
    // as it does with no device.
    EmulatorOptions muteOptions;
    muteOptions.args = {"--mute"};
    EmulatorProcess mute(muteOptions);
    EXPECT_EQ(Run(Form1->Button12, &seconds),
              std::vector<std::string>{"Unable to initialize GBP mode"});
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(BufferCopy(), before);
}

TEST_F(EndToEnd, PhoneRefusesEraseOrWrite) {
    struct Case {
        const char* option;
        const char* box;
    } cases[] = {{"--refuse-erase", "Cannot clear old NVM entry"},
                 {"--refuse-write", "Unable to write NVM entry"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        EmulatorOptions options = Patient({c.option});
        options.initial = ValidEntry(5);
        EmulatorProcess phone(options);
        const auto before = BufferCopy();
        EXPECT_EQ(Run(Form1->Button12), std::vector<std::string>{c.box});
        EXPECT_EQ(BufferCopy(), before);
        phone.Stop();
        // A refused erase leaves the phone's entry as it was; a refused write follows an erase
        // that did succeed, so the store is all 0xFF.
        if (std::string(c.option) == "--refuse-erase") {
            EXPECT_EQ(phone.Store(), *options.initial) << "the phone's entry must stay";
        } else {
            EXPECT_EQ(phone.Store(), std::vector<std::uint8_t>(SectionSize, 0xFF))
                << "the erase before the refused write was done";
        }
    }
}

TEST_F(EndToEnd, DownloadThroughThePerUserLinkAlone) {
    // A program started from the desktop menu has no GBP_COM4: the port is
    // mapped only by the link ~/.config/gbp/com4 (here made by the emulator).
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmoran-home-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::string home = pattern;
    ScopedEnvironment environment;
    // With these unset, the port can be found only through the link under the new HOME.
    for (const char* name : {"XDG_CONFIG_HOME", "WINEPREFIX", "GBP_COM4"}) {
        environment.Unset(name);
    }
    environment.Set("HOME", home);
    std::filesystem::create_directories(home + "/.config/gbp");
    {
        EmulatorOptions options = Patient({"--link", home + "/.config/gbp/com4"});
        options.exportDevice = false;
        options.initial = ValidEntry(13);
        EmulatorProcess phone(options);
        EXPECT_TRUE(Run(Form1->Button11).empty());
        EXPECT_EQ(BufferCopy(), *options.initial);
    }
    // Runs after the emulator's scope has closed, so the phone is gone before HOME is restored and
    // the folder removed.
    environment.Restore();
    std::filesystem::remove_all(home);
}

TEST_F(EndToEnd, LinkDroppedDuringReadIsNotReported) {
    // With 1024-byte chunks and a budget of 3000 bytes over both directions, the line drops
    // partway through the read.
    EmulatorOptions options = Patient({"--max-chunk", "1024", "--drop-after", "3000"});
    options.initial = ValidEntry(9);
    EmulatorProcess phone(options);
    EXPECT_TRUE(Run(Form1->Button11).empty());
    const auto got = BufferCopy();
    // At least the first piece came in before the line dropped.
    bool matched = false;
    // Tries 1024, 2048, 3072 and so on up to SectionSize as the number of bytes received, and
    // stops at the first whose repaired form matches the buffer.
    for (std::size_t count = 1024; count <= SectionSize && !matched; count += 1024) {
        matched = got == Repaired(*options.initial, count);
    }
    EXPECT_TRUE(matched) << "the buffer is not a repaired prefix of the phone's entry: "
                         << Hex(got, 0, 16);
    EXPECT_FALSE(SlotIsValid(3));
    for (TButton* b : {Form1->Button1, Form1->Button2, Form1->Button3}) {
        EXPECT_TRUE(b->Enabled());
    }
}

TEST_F(EndToEnd, LinkDroppedDuringWriteIsReported) {
    EmulatorOptions options = Patient({"--max-chunk", "1024", "--drop-after", "2500"});
    EmulatorProcess phone(options);
    const auto before = BufferCopy();
    // Unlike a dropped read, a dropped write shows a box, and the buffer stays as it was.
    EXPECT_EQ(Run(Form1->Button12), std::vector<std::string>{"Unable to write NVM entry"});
    EXPECT_EQ(BufferCopy(), before);
}

TEST_F(EndToEnd, CorruptedBytesAreAbsorbedByRetries) {
    EmulatorOptions options =
        Patient({"--max-chunk", "512", "--corrupt", "0.0002", "--seed", "42"});
    options.initial = ValidEntry(11);
    // A damaged reply costs its attempt's whole timeout: the library's own
    // default keeps the run short and is still far beyond the phone's delay.
    options.timeoutMs = 250;
    // Six attempts give each damaged reply room to be retried before the command gives up.
    options.retries = 6;
    EmulatorProcess phone(options);
    EXPECT_TRUE(Run(Form1->Button11).empty());
    EXPECT_EQ(BufferCopy(), *options.initial);
    Click(*Form1->Button4);
    const auto edited = BufferCopy();
    EXPECT_TRUE(Run(Form1->Button12).empty());
    phone.Stop();
    EXPECT_EQ(phone.Store(), edited);
    // Guards against a pass where no byte was damaged at all.
    EXPECT_GT(phone.Counts().corrupted, 0u) << "the line was not damaged at all";
}

}  // namespace
