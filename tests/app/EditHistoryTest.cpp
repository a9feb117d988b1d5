// Undo and Redo through the real window: each command that changes the entry
// is clicked as a user clicks it, then taken back and done again, and the
// entry, the pictures and the Save BMP switches compared with what they were,
// byte for byte and pixel for pixel.
#include "app/EditHistory.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "section/SectionBuffer.h"
#include "tests/support/BmpBytes.h"
#include "tests/support/Entries.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What a step puts back: the entry, the three pictures, the three switches.
struct WindowState {
    std::vector<std::uint8_t> entry;
    std::array<TPixelBuffer, 3> pictures;
    std::array<bool, 3> saveEnabled{};
};

WindowState Now() {
    WindowState state;
    state.entry = BufferCopy();
    for (int slot = 1; slot <= 3; ++slot) {
        state.pictures[slot - 1] = Form1->SlotImage(slot)->Picture().Image();
        state.saveEnabled[slot - 1] = Form1->SlotSaveButton(slot)->Enabled();
    }
    return state;
}

::testing::AssertionResult Same(const WindowState& got, const WindowState& want) {
    if (::testing::AssertionResult bytes = SameBytes(got.entry, want.entry); !bytes) {
        return bytes << " (the entry)";
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (!(got.pictures[i] == want.pictures[i])) {
            return ::testing::AssertionFailure()
                   << "picture " << i + 1 << " is " << got.pictures[i].Width() << " x "
                   << got.pictures[i].Height() << ", expected " << want.pictures[i].Width() << " x "
                   << want.pictures[i].Height() << " or other pixels";
        }
        if (got.saveEnabled[i] != want.saveEnabled[i]) {
            return ::testing::AssertionFailure()
                   << "Save BMP " << i + 1 << " is " << (got.saveEnabled[i] ? "on" : "off");
        }
    }
    return ::testing::AssertionSuccess();
}

// A 24-bit bitmap of seeded colours.
Bytes ColourBitmap(int width, int height, unsigned seed) {
    BmpSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bitCount = 24;
    const int stride = (width * 3 + 3) / 4 * 4;
    std::mt19937 rng(seed);
    spec.pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    for (auto& b : spec.pixels) {
        b = static_cast<std::uint8_t>(rng());
    }
    return Build(spec);
}

// The cases' steps reach the fixture's files through a reference to it.
class History : public ScriptedWindowTest {
public:
    using MainWindowTest::dir;
    using MainWindowTest::WriteBytes;

    void SetUp() override {
        ScriptedWindowTest::SetUp();
        history = units.history;
    }

    // A section file with valid slots of seeded bytes.
    std::string SectionFile(unsigned seed) {
        return WriteBytes("entry" + std::to_string(seed) + ".sec", entries::ValidEntry(seed));
    }
    std::string PictureFile(int width, int height, unsigned seed) {
        return WriteBytes("picture" + std::to_string(seed) + ".bmp",
                          ColourBitmap(width, height, seed));
    }

    EditHistory* history = nullptr;
};

// Every kind of step, from a window that already holds a section with every
// Save BMP on (so that Clear and a download's repair have something to
// change): undo puts back the state before, byte for byte; redo the state
// after; and again.
TEST_F(History, EveryKindOfStepIsTakenBackAndDoneAgain) {
    struct Case {
        const char* name;
        std::function<void(History&, ModalDriver&)> step;
    };
    const Case cases[] = {
        {"Clear 1", [](History&, ModalDriver&) { Click(*Form1->Button4); }},
        {"Clear 2", [](History&, ModalDriver&) { Click(*Form1->Button5); }},
        {"Clear 3", [](History&, ModalDriver&) { Click(*Form1->Button6); }},
        {"Load BMP 1",
         [](History& t, ModalDriver& d) {
             d.Choose(t.PictureFile(96, 77, 11));
             Click(*Form1->Button7);
         }},
        {"Load BMP 2, a bigger picture",
         [](History& t, ModalDriver& d) {
             d.Choose(t.PictureFile(130, 90, 12));
             Click(*Form1->Button8);
         }},
        {"Load BMP 3, a smaller picture",
         [](History& t, ModalDriver& d) {
             d.Choose(t.PictureFile(20, 10, 13));
             Click(*Form1->Button9);
         }},
        {"Load section",
         [](History& t, ModalDriver& d) {
             d.Choose(t.SectionFile(14));
             Click(*Form1->Button14);
         }},
        {"Download, slot 2 invalid",
         [](History&, ModalDriver&) {
             entries::Bytes bytes = entries::ValidEntry(15);
             entries::MarkSlot(bytes.data(), 2, false);
             ScriptedGBP::script.readBytes = bytes;
             Click(*Form1->Button11);
         }},
        {"Download of nothing",
         [](History&, ModalDriver&) {
             ScriptedGBP::script.readBytes.clear();
             Click(*Form1->Button11);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const WindowState startUp = Now();
        ModalDriver driver;
        driver.Choose(SectionFile(1));
        Click(*Form1->Button14);
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        const std::size_t stepsBefore = history->UndoSteps();
        const WindowState before = Now();

        c.step(*this, driver);
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
        const WindowState after = Now();
        ASSERT_FALSE(Same(after, before)) << "the step changed nothing";
        EXPECT_EQ(history->UndoSteps(), stepsBefore + 1);

        history->Undo();
        EXPECT_TRUE(Same(Now(), before)) << "after undo";
        EXPECT_TRUE(history->CanRedo());
        history->Redo();
        EXPECT_TRUE(Same(Now(), after)) << "after redo";
        history->Undo();
        EXPECT_TRUE(Same(Now(), before)) << "after a second undo";
        history->Undo();
        EXPECT_TRUE(Same(Now(), startUp)) << "after the undo of the section loaded first";
        EXPECT_FALSE(history->CanUndo());
        history->Redo();
        history->Redo();
        EXPECT_TRUE(Same(Now(), after)) << "after redoing both";
        EXPECT_FALSE(history->CanRedo());
    }
}

// What changes nothing leaves no step: the commands that only read the entry,
// a cancelled dialog, a failed command, a Clear of a slot already blank.
TEST_F(History, WhatChangesNothingIsNoStep) {
    struct Case {
        const char* name;
        std::function<void(History&, ModalDriver&)> command;
        std::function<void()> first = [] {};
    };
    const Case cases[] = {
        {"Upload", [](History&, ModalDriver&) { Click(*Form1->Button12); }},
        {"Save section",
         [](History& t, ModalDriver& d) {
             d.Choose(t.dir / "saved.sec");
             Click(*Form1->Button13);
         }},
        {"Save BMP",
         [](History& t, ModalDriver& d) {
             d.Choose(t.dir / "saved.bmp");
             Click(*Form1->Button1);
         }},
        {"Load BMP cancelled",
         [](History&, ModalDriver& d) {
             d.Cancel();
             Click(*Form1->Button7);
         }},
        {"Load section of a file too long",
         [](History& t, ModalDriver& d) {
             d.Choose(t.WriteBytes("long.sec", entries::Bytes(SectionSize + 1, 0x60)));
             Click(*Form1->Button14);
         }},
        {"Load BMP of a file that is no bitmap",
         [](History& t, ModalDriver& d) {
             d.Choose(t.WriteBytes("not.bmp", entries::Bytes(100, 0x42)));
             Click(*Form1->Button8);
         }},
        {"Download without the phone",
         [](History&, ModalDriver&) {
             ScriptedGBP::script.initResult = 0;
             Click(*Form1->Button11);
         }},
        {"Clear of slot 3, already blank", [](History&, ModalDriver&) { Click(*Form1->Button6); },
         [] { Click(*Form1->Button6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        ModalDriver driver;
        driver.Choose(SectionFile(2));
        Click(*Form1->Button14);
        c.first();
        const WindowState before = Now();
        const std::size_t steps = history->UndoSteps();

        c.command(*this, driver);
        EXPECT_TRUE(Same(Now(), before));
        EXPECT_EQ(history->UndoSteps(), steps);
    }
}

TEST_F(History, UndoAndRedoWithNothingToDoChangeNothing) {
    const WindowState start = Now();
    EXPECT_FALSE(history->CanUndo());
    EXPECT_FALSE(history->CanRedo());
    history->Undo();
    history->Redo();
    EXPECT_TRUE(Same(Now(), start));
}

// Steps are taken back newest first and done again oldest first; a new step
// forgets what was undone.
TEST_F(History, StepsGoBackInOrderAndANewStepForgetsTheUndone) {
    ModalDriver driver;
    std::vector<WindowState> states{Now()};
    driver.Choose(SectionFile(3));
    Click(*Form1->Button14);
    states.push_back(Now());
    Click(*Form1->Button5);
    states.push_back(Now());
    driver.Choose(PictureFile(96, 77, 4));
    Click(*Form1->Button9);
    states.push_back(Now());
    ASSERT_EQ(history->UndoSteps(), 3u);

    for (std::size_t i = states.size() - 1; i-- > 0;) {
        history->Undo();
        EXPECT_TRUE(Same(Now(), states[i])) << "undone back to state " << i;
    }
    for (std::size_t i = 1; i < states.size(); ++i) {
        history->Redo();
        EXPECT_TRUE(Same(Now(), states[i])) << "redone to state " << i;
    }
    history->Undo();
    history->Undo();
    EXPECT_EQ(history->RedoSteps(), 2u);
    Click(*Form1->Button4);
    EXPECT_FALSE(history->CanRedo());
    history->Undo();
    EXPECT_TRUE(Same(Now(), states[1]));
}

// A change that fails after altering the entry leaves a step, and its error
// still reaches the error box; one that fails first leaves none.
TEST_F(History, AFailedChangeLeavesAStepOnlyWhenItChangedSomething) {
    const WindowState start = Now();
    ModalDriver driver;
    Form1->RunCommand([this] {
        history->Run([] {
            SectionBuffer[100] = 0x12;
            throw std::runtime_error("Half done");
        });
    });
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, "Half done.");
    EXPECT_EQ(history->UndoSteps(), 1u);
    history->Undo();
    EXPECT_TRUE(Same(Now(), start));

    Form1->RunCommand([this] { history->Run([] { throw std::runtime_error("Refused"); }); });
    EXPECT_EQ(driver.boxes.size(), 2u);
    EXPECT_FALSE(history->CanUndo());
}

// The bound: however many steps, the history holds no more than its bound
// (undoing trades one state for another: within one state of slot-sized
// pictures); the oldest steps go first; every step kept is taken back and done
// again; the newest step can always be taken back, even one whose picture
// alone is over the bound.
TEST_F(History, TheHistoryKeepsToItsBound) {
    constexpr std::size_t bound = 1u << 20;  // room for a few dozen steps
    history->SetByteBound(bound);

    ModalDriver driver;
    std::vector<WindowState> states{Now()};
    for (unsigned step = 0; step < 60; ++step) {
        driver.Choose(PictureFile(96, 77, 100 + step));
        Click(step % 2 ? *Form1->Button7 : *Form1->Button8);
        states.push_back(Now());
        ASSERT_LE(history->HeldBytes(), bound) << "after step " << step;
    }
    const std::size_t kept = history->UndoSteps();
    EXPECT_LT(kept, 60u) << "nothing was dropped";
    EXPECT_GT(kept, 10u) << "the bound holds too few steps";
    constexpr std::size_t oneState = SectionSize + 3 * (96 * 77 * 4 + 64);
    for (std::size_t i = 0; i < kept; ++i) {
        history->Undo();
        ASSERT_TRUE(Same(Now(), states[states.size() - 2 - i])) << "undo " << i + 1;
        ASSERT_LE(history->HeldBytes(), bound + oneState) << "after undo " << i + 1;
    }
    EXPECT_FALSE(history->CanUndo());
    ASSERT_EQ(history->RedoSteps(), kept);
    for (std::size_t i = kept; i-- > 0;) {
        history->Redo();
        ASSERT_TRUE(Same(Now(), states[states.size() - 1 - i])) << "redo to " << i << " from last";
        ASSERT_LE(history->HeldBytes(), bound + oneState);
    }

    // A picture of 4 MB, over the bound alone: loading it is taken back and
    // done again; the step after it, whose state before holds that picture,
    // stays, as the only one left.
    const WindowState beforeBig = Now();
    driver.Choose(PictureFile(1024, 1024, 7));
    Click(*Form1->Button9);
    ASSERT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    const WindowState big = Now();
    EXPECT_EQ(big.pictures[2].Width(), 1024);
    history->Undo();
    EXPECT_TRUE(Same(Now(), beforeBig));
    history->Redo();
    EXPECT_TRUE(Same(Now(), big));
    Click(*Form1->Button6);
    EXPECT_EQ(history->UndoSteps(), 1u);
    history->Undo();
    EXPECT_TRUE(Same(Now(), big));
}

// The default bound holds the steps of a long session: three hundred changes
// of one slot-sized picture each are all kept.
TEST_F(History, TheDefaultBoundHoldsHundredsOfSteps) {
    EXPECT_EQ(history->ByteBound(), std::size_t{32} << 20);
    for (unsigned step = 0; step < 300; ++step) {
        history->Run([step] {
            Form1->SlotImage(static_cast<int>(step % 3) + 1)
                ->Picture()
                .Assign(TPixelBuffer(96, 77, 0xFF000000u | step));
        });
    }
    EXPECT_EQ(history->UndoSteps(), 300u);
    EXPECT_LE(history->HeldBytes(), history->ByteBound());
}

}  // namespace
