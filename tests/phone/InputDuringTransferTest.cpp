// Input given to the window while a transfer holds the program's thread: the
// phone answers only after the user has clicked or pressed a key, from
// outside the program as the window system delivers it. None of it is carried
// out once the transfer ends; the transfer itself runs as always.
#include "section/SectionBuffer.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <functional>

namespace {

class InputDuringTransfer : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        WaitUntilShown(*Form1);
    }
};

TEST_F(InputDuringTransfer, IsDroppedWhenTheTransferEnds) {
    const auto entry = entries::ValidEntry(5);
    const std::string download = "InitGBPMode,ReadNVMFile,EndGBPMode";
    const std::string upload = "InitGBPMode,ClearNVMFile,WriteNVMFile,EndGBPMode";
    struct Case {
        const char* name;
        TButton* TForm1::*command;
        const char* waitingIn;  // the call during which the user acts
        std::function<void()> give;
        std::string calls;
    } cases[] = {
        {"Upload clicked during a Download", &TForm1::Button11, "ReadNVMFile",
         [] { ClickFromOutside(*Form1->Button12); }, download},
        {"slot 1's Clear clicked during a Download", &TForm1::Button11, "ReadNVMFile",
         [] { ClickFromOutside(*Form1->Button4); }, download},
        {"the space bar on the focused Download during a Download", &TForm1::Button11,
         "ReadNVMFile", [] { PressSpaceFromOutside(); }, download},
        {"Download clicked during an Upload", &TForm1::Button12, "WriteNVMFile",
         [] { ClickFromOutside(*Form1->Button11); }, upload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedGBP::Reset();
        ScriptedGBP::script.readBytes = entry;
        bool given = false;
        ScriptedGBP::whileCalled = [&](const std::string& name) {
            if (!given && name == c.waitingIn) {
                given = true;
                c.give();
            }
        };
        TButton& command = *(Form1->*c.command);
        command.SetFocus();
        ModalDriver driver;
        Click(command);
        // What the user gave and the program did not drop would run now.
        ProcessEvents();
        EXPECT_TRUE(given);
        EXPECT_TRUE(driver.boxes.empty());
        EXPECT_EQ(ScriptedGBP::CallNames(), c.calls);
        for (int n = 1; n <= SlotCount; ++n) {
            EXPECT_TRUE(SlotIsValid(n)) << "slot " << n;
            EXPECT_FALSE(AllWhite(Form1->SlotImage(n)->Picture().Image())) << "slot " << n;
        }
        EXPECT_EQ(Form1->Caption(), "Velmoran 1.0");
    }
}

// Input given after the transfer has ended is handled as always.
TEST_F(InputDuringTransfer, InputAfterwardsIsHandled) {
    ScriptedGBP::script.readBytes = entries::ValidEntry(5);
    Click(*Form1->Button11);
    ClickFromOutside(*Form1->Button12);
    for (int tries = 0; tries < 100 && ScriptedGBP::calls.size() < 7; ++tries) {
        ProcessEvents();
    }
    EXPECT_EQ(ScriptedGBP::CallNames(),
              "InitGBPMode,ReadNVMFile,EndGBPMode,"
              "InitGBPMode,ClearNVMFile,WriteNVMFile,EndGBPMode");
}

}  // namespace
