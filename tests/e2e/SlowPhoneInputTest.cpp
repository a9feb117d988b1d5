// The real window, the real phone library and the phone emulator thinking
// before each answer, on an X display of the test's own: slot 1's Clear and
// an Upload clicked from outside, as the window system delivers a user's
// clicks, while a Download waits on the phone are dropped when it ends. The
// phone's entry is not written and the window keeps what was read.
#include "section/SectionBuffer.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using emulator_harness::EmulatorOptions;
using emulator_harness::EmulatorProcess;
using emulator_harness::Patient;

class SlowPhone : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        WaitUntilShown(*Form1);
    }
};

TEST_F(SlowPhone, ClicksGivenDuringADownloadAreDropped) {
    // Every answer 400 ms late: a Download takes seconds.
    EmulatorOptions options = Patient({"--answer-delay", "400"});
    options.initial = entries::ValidEntry(3);
    EmulatorProcess phone(options);
    const ScreenPoint upload = ScreenMiddle(*Form1->Button12);
    const ScreenPoint clear = ScreenMiddle(*Form1->Button4);
    std::atomic<bool> ended{false};
    std::atomic<bool> late{false};
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        ClickFromOutsideAt(clear);
        ClickFromOutsideAt(upload);
        late = ended.load();
    });
    ModalDriver driver;
    Click(*Form1->Button11);
    ended = true;
    user.join();
    // What the program did not drop would run now.
    for (int i = 0; i < 20; ++i) {
        ProcessEvents();
    }
    ASSERT_FALSE(late) << "the clicks came only after the Download had ended: the machine is "
                          "too busy for this test";
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(SameBytes(BufferCopy(), *options.initial));
    EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    // An Upload would have sent the whole entry.
    EXPECT_LT(phone.Counts().received, SectionSize);
    phone.Stop();
    EXPECT_TRUE(SameBytes(phone.Store(), *options.initial));
}

}  // namespace
