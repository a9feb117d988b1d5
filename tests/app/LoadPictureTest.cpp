// "Load picture..." through the real window: each picture's context menu by
// mouse and by keyboard, the file dialog, the Picture dialog (a change, OK,
// Cancel, moving where the picture is cut), every format the system reads
// and every bad input a user may hand it. The picture files are made at build
// time by make_pictures.sh.
#include "app/LoadPicture.h"
#include "app/PictureDialog.h"
#include "app/SlotPictures.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/PictureReader.h"
#include "section/EntryLayout.h"
#include "section/SectionBuffer.h"
#include "section/SlotCodec.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// The folder the build made the pictures in, with the system's separator.
std::string Picture(const std::string& name) {
#ifdef _WIN32
    return std::string(VELMORAN_TEST_PICTURES) + "\\" + name;
#else
    return std::string(VELMORAN_TEST_PICTURES) + "/" + name;
#endif
}

constexpr TKeyPress MenuKey{vkApps, false, false, false};
constexpr TKeyPress ShiftF10{vkF10, true, false, false};

TImage* SlotImage(int Slot) {
    return Form1->SlotImage(Slot);
}

std::vector<unsigned char> SlotBytes(int Slot) {
    const std::size_t offsets[] = {Slot1Offset, Slot2Offset, Slot3Offset};
    const unsigned char* start = SectionBuffer + offsets[Slot - 1];
    return {start, start + SlotSize};
}

// The slot's picture after the dialog's result was stored: its levels in the
// display greys.
bool ShowsResult(int Slot, const imaging::Levels& levels) {
    return SlotImage(Slot)->Picture().Image() == LevelsPicture(levels);
}

using DialogScript = std::function<void(TPictureDialog&)>;

class LoadPicture : public ScriptedWindowTest {
protected:
    void SetUp() override {
        ScriptedWindowTest::SetUp();
        Form1->ShowFirstTime();
        ProcessEvents();
    }

    // Opens the picture's menu with a right click in its middle, chooses
    // "Load picture...", the file, and hands the Picture dialog to the
    // script (none: the dialog is closed).
    void Load(ModalDriver& driver, int Slot, const std::string& file, DialogScript script) {
        driver.ChooseMenuItem("Load picture...");
        driver.Choose(file);
        if (script) {
            driver.OnModalForm([script](TForm& form) {
                auto* dialog = dynamic_cast<TPictureDialog*>(&form);
                ASSERT_NE(dialog, nullptr) << "the modal form is " << form.Caption();
                script(*dialog);
            });
        }
        const TRect& r = SlotImage(Slot)->BoundsRect();
        RightClickForMenu(driver, *Form1, r.Left + r.Width / 2, r.Top + r.Height / 2);
    }
};

TEST_F(LoadPicture, EachPictureHasItsMenuUnderTheMouse) {
    for (int Slot = 1; Slot <= 3; ++Slot) {
        SCOPED_TRACE("slot " + std::to_string(Slot));
        ModalDriver driver;
        const TRect& r = SlotImage(Slot)->BoundsRect();
        // Its corners belong to it, as any point inside.
        for (const auto& [x, y] : {std::pair{r.Left, r.Top}, {r.Right() - 1, r.Bottom() - 1}}) {
            RightClickForMenu(driver, *Form1, x, y);
        }
        ASSERT_EQ(driver.menus.size(), 2u);
        for (const SeenMenu& menu : driver.menus) {
            // The other units' items follow (tests/app/EditingCommandsTest.cpp).
            ASSERT_FALSE(menu.items.empty());
            EXPECT_EQ(menu.items.front(), "Load picture...");
            EXPECT_TRUE(menu.enabled.front());
        }
        EXPECT_TRUE(driver.dialogs.empty());
    }
    // Beside the pictures there is none.
    ModalDriver driver;
    for (const auto& [x, y] : {std::pair{104, 40}, {150, 290}, {50, 95}, {230, 270}}) {
        RightClick(*Form1, x, y);
    }
    EXPECT_TRUE(driver.menus.empty());
}

TEST_F(LoadPicture, MenuKeyAndShiftF10OnAPicturesButtons) {
    struct Row {
        const char* what;
        TWinControl* focused;
        TKeyPress key;
        int Slot;  // whose menu opens; 0: none
    };
    const Row rows[] = {
        {"Clear 1, Menu", Form1->Button4, MenuKey, 1},
        {"Load BMP 1, Shift+F10", Form1->Button7, ShiftF10, 1},
        {"Clear 2, Shift+F10", Form1->Button5, ShiftF10, 2},
        {"Load BMP 2, Menu", Form1->Button8, MenuKey, 2},
        {"Clear 3, Menu", Form1->Button6, MenuKey, 3},
        {"Load BMP 3, Shift+F10", Form1->Button9, ShiftF10, 3},
        {"Download, Menu", Form1->Button11, MenuKey, 0},
        {"COM ports, Shift+F10", Form1->RadioGroup1, ShiftF10, 0},
        {"Load section, Menu", Form1->Button14, MenuKey, 0},
        {"Clear 1, F10 alone", Form1->Button4, TKeyPress{vkF10, false, false, false}, 0},
        {"Clear 1, Ctrl+F10", Form1->Button4, TKeyPress{vkF10, true, true, false}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModalDriver driver;
        driver.ChooseMenuItem("Load picture...");
        driver.Choose(Picture("phone.bmp"));
        driver.OnModalForm(
            [](TForm& form) { Click(*dynamic_cast<TPictureDialog&>(form).OkButton); });
        Form1->Button4->SetFocus();
        PressKey(*row.focused, row.key);
        ProcessEvents();
        if (row.Slot == 0) {
            EXPECT_TRUE(driver.menus.empty());
            continue;
        }
        ASSERT_EQ(driver.menus.size(), 1u);
        ASSERT_EQ(driver.forms, std::vector<std::string>{"Picture"});
        for (int Slot = 1; Slot <= 3; ++Slot) {
            EXPECT_EQ(AllWhite(SlotImage(Slot)->Picture().Image()), Slot != row.Slot)
                << "slot " << Slot;
        }
        // Clear.
        TButton* clear[] = {Form1->Button4, Form1->Button5, Form1->Button6};
        Click(*clear[row.Slot - 1]);
    }
}

TEST_F(LoadPicture, APhonePictureGoesInAsLoadBmpTakesIt) {
    ModalDriver driver;
    driver.Choose(Picture("phone.bmp"));
    Click(*Form1->Button7);
    imaging::Settings shown;
    Load(driver, 2, Picture("phone.bmp"), [&](TPictureDialog& dialog) {
        EXPECT_EQ(dialog.Caption(), "Picture");
        shown = dialog.Settings();
        Click(*dialog.OkButton);
    });
    EXPECT_EQ(shown.fit, imaging::Fit::AsItIs);
    EXPECT_EQ(shown.greys, imaging::Greys::Cut);
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
    EXPECT_EQ(SlotImage(2)->Picture().Image(), SlotImage(1)->Picture().Image());
    EXPECT_EQ(SlotBytes(2), SlotBytes(1));
    EXPECT_TRUE(Form1->Button2->Enabled());
    // The file dialog lists the pictures the system reads, and every file.
    ASSERT_EQ(driver.dialogs.size(), 2u);
    const SeenDialog& seen = driver.dialogs.back();
    EXPECT_EQ(seen.title, "Load picture");
    EXPECT_EQ(seen.filters, (std::vector<std::string>{"Pictures", "Any file"}));
}

TEST_F(LoadPicture, OkStoresWhatThePreviewShows) {
    struct Row {
        const char* what;
        std::function<void(TPictureDialog&)> ok;
    };
    const Row rows[] = {
        {"OK button", [](TPictureDialog& d) { Click(*d.OkButton); }},
        {"Return", [](TPictureDialog& d) { PressKey(*d.Invert, TKeyPress{vkReturn}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModalDriver driver;
        imaging::Levels result{};
        Load(driver, 3, Picture("photo.png"), [&](TPictureDialog& dialog) {
            const imaging::Levels before = dialog.Result();
            const bool inverted = dialog.Settings().invert;
            Click(*dialog.Invert);
            EXPECT_NE(dialog.Settings().invert, inverted);
            EXPECT_EQ(dialog.Invert->Checked(), dialog.Settings().invert);
            EXPECT_NE(dialog.Result(), before);
            result = dialog.Result();
            // Both views show it: 1:1, and enlarged with each phone pixel a
            // square of Zoom x Zoom.
            EXPECT_EQ(dialog.Actual->Picture().Image(), LevelsPicture(result));
            EXPECT_EQ(dialog.Enlarged->Picture().Image(),
                      LevelsPicture(result, TPictureDialog::Zoom));
            const TPixelBuffer shot = GrabClient(dialog);
            const TRect view = dialog.Enlarged->BoundsRect();
            for (int y = 0; y < SlotHeight; y += 7) {
                for (int x = 0; x < SlotWidth; x += 5) {
                    const std::uint32_t expected = dialog.Actual->Picture().Image().At(x, y);
                    const int z = TPictureDialog::Zoom;
                    for (const auto& [dx, dy] : {std::pair{0, 0}, {z - 1, z - 1}}) {
                        ASSERT_EQ(shot.At(view.Left + x * z + dx, view.Top + y * z + dy), expected)
                            << "phone pixel " << x << ',' << y;
                    }
                }
            }
            row.ok(dialog);
        });
        EXPECT_TRUE(driver.boxes.empty());
        EXPECT_TRUE(ShowsResult(3, result));
        EXPECT_TRUE(Form1->Button3->Enabled());
        // The slot holds the picture: drawing the slot again changes nothing.
        DrawSlot(3);
        EXPECT_TRUE(ShowsResult(3, result));
        Click(*Form1->Button6);
    }
}

TEST_F(LoadPicture, HandEditsStayWhileTheSettingsChange) {
    // Edits laid over the picture survive every later change of settings,
    // and OK stores the edited levels.
    ModalDriver driver;
    imaging::Levels result{};
    Load(driver, 2, Picture("photo.png"), [&](TPictureDialog& dialog) {
        imaging::LevelEdits edits;
        edits.Set(0, 0, 0);
        edits.Set(50, 40, 3);
        edits.Set(SlotWidth - 1, SlotHeight - 1, 1);
        dialog.SetEdits(edits);
        const std::function<void()> changes[] = {
            [&] { MoveTrackBar(*dialog.Brightness, 60); },
            [&] { MoveTrackBar(*dialog.Contrast, -40); },
            [&] { Click(*dialog.Invert); },
            [&] { ClickItem(*dialog.GreysGroup, 3); },
            [&] { Click(*dialog.RotateRight); },
            [&] { ClickItem(*dialog.FitGroup, 1); },
        };
        int step = 0;
        for (const std::function<void()>& change : changes) {
            change();
            ++step;
            const imaging::Levels want =
                edits.Over(imaging::Preview(dialog.Source()).Render(dialog.Settings()));
            EXPECT_EQ(dialog.Result(), want) << "after change " << step;
            EXPECT_EQ(dialog.Actual->Picture().Image(), LevelsPicture(want));
        }
        EXPECT_EQ(dialog.Edits(), edits);
        result = dialog.Result();
        Click(*dialog.OkButton);
    });
    EXPECT_TRUE(driver.boxes.empty());
    EXPECT_TRUE(ShowsResult(2, result));
    EXPECT_EQ(ReadSlotLevels(2), result);
}

TEST_F(LoadPicture, TabOrderRunsInReadingOrder) {
    ModalDriver driver;
    std::vector<TWinControl*> order, want;
    Load(driver, 1, Picture("photo.png"), [&](TPictureDialog& d) {
        order = d.TabOrder();
        // The choices from the top down, OK and Cancel, then the panel of
        // turns and flips at the top right, from its top down.
        want = {d.FitGroup,      d.GreysGroup,     d.Brightness,  d.BrightnessReset, d.Contrast,
                d.ContrastReset, d.Invert,         d.OkButton,    d.CancelButton,    d.RotateLeft,
                d.RotateRight,   d.FlipHorizontal, d.FlipVertical};
        for (std::size_t i = 1; i < order.size(); ++i) {
            if (order[i] == d.RotateLeft) {
                continue;  // the panel starts at the top again
            }
            // Each control lies below the one before, or beside it on its right.
            const TRect a = order[i - 1]->BoundsRect(), b = order[i]->BoundsRect();
            EXPECT_TRUE(b.Top >= a.Bottom() || b.Left >= a.Right())
                << "stop " << i << ": " << a << " then " << b;
        }
        Click(*d.CancelButton);
    });
    EXPECT_EQ(order, want);
}

TEST_F(LoadPicture, ReturnPressesTheFocusedButtonAndOkOnAnyOtherControl) {
    // Through the keyboard path of the window system: the focused push
    // button takes Return, as Space; on any other control OK does.
    struct Row {
        const char* what;
        std::function<TWinControl*(TPictureDialog&)> focus;
        int result;  // mrNone: the dialog stays open
        std::function<bool(const imaging::Settings&)> done;
    };
    const auto unchanged = [](const imaging::Settings& s) { return s == imaging::Settings{}; };
    const Row rows[] = {
        {"Cancel", [](TPictureDialog& d) { return d.CancelButton; }, mrCancel, unchanged},
        {"Rotate left", [](TPictureDialog& d) { return d.RotateLeft; }, mrNone,
         [](const imaging::Settings& s) { return s.quarterTurns == 3; }},
        {"Flip vertical", [](TPictureDialog& d) { return d.FlipVertical; }, mrNone,
         [](const imaging::Settings& s) { return s.flipVertical && s.quarterTurns == 0; }},
        {"Reset of the contrast", [](TPictureDialog& d) { return d.ContrastReset; }, mrNone,
         [](const imaging::Settings& s) { return s.contrast == 0; }},
        {"OK", [](TPictureDialog& d) { return d.OkButton; }, mrOk, unchanged},
        {"the fit", [](TPictureDialog& d) { return d.FitGroup; }, mrOk, unchanged},
        {"a slider", [](TPictureDialog& d) { return d.Brightness; }, mrOk, unchanged},
        {"Invert", [](TPictureDialog& d) { return d.Invert; }, mrOk, unchanged},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("Return on ") + row.what);
        ModalDriver driver;
        int result = -1;
        imaging::Settings after;
        Load(driver, 1, Picture("photo.png"), [&](TPictureDialog& dialog) {
            MoveTrackBar(*dialog.Contrast, 30);
            if (row.focus(dialog) != dialog.ContrastReset) {
                Click(*dialog.ContrastReset);
            }
            PressKey(*row.focus(dialog), TKeyPress{vkReturn});
            result = dialog.ModalResult();
            after = dialog.Settings();
            if (result == mrNone) {
                Click(*dialog.CancelButton);
            }
        });
        EXPECT_EQ(result, row.result);
        EXPECT_TRUE(row.done(after))
            << "turns " << after.quarterTurns << ", flips " << after.flipHorizontal
            << after.flipVertical << ", contrast " << after.contrast;
        EXPECT_EQ(Form1->Button1->Enabled(), row.result == mrOk);
        EXPECT_TRUE(driver.boxes.empty());
        Click(*Form1->Button4);
    }
}

TEST_F(LoadPicture, CancelEscAndTheCloseBoxChangeNothing) {
    struct Row {
        const char* what;
        std::function<void(TPictureDialog&)> end;
    };
    const Row rows[] = {
        {"Cancel", [](TPictureDialog& d) { Click(*d.CancelButton); }},
        {"Esc", [](TPictureDialog& d) { PressKey(*d.FlipVertical, TKeyPress{vkEscape}); }},
        {"close box", [](TPictureDialog&) {}},
    };
    // Slot 1 holds a picture already.
    {
        ModalDriver driver;
        driver.Choose(Picture("phone.bmp"));
        Click(*Form1->Button7);
    }
    const std::vector<unsigned char> buffer = BufferCopy();
    const TPixelBuffer picture = SlotImage(1)->Picture().Image();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ModalDriver driver;
        Load(driver, 1, Picture("photo.png"), [&](TPictureDialog& dialog) {
            Click(*dialog.RotateRight);
            ClickItem(*dialog.GreysGroup, 3);
            row.end(dialog);
        });
        EXPECT_EQ(driver.forms, std::vector<std::string>{"Picture"});
        EXPECT_TRUE(driver.boxes.empty());
        EXPECT_EQ(BufferCopy(), buffer);
        EXPECT_EQ(SlotImage(1)->Picture().Image(), picture);
    }
    // Nothing was remembered either: the next picture starts as the first.
    ModalDriver driver;
    imaging::Settings shown;
    Load(driver, 2, Picture("photo.png"), [&](TPictureDialog& d) { shown = d.Settings(); });
    EXPECT_EQ(shown.quarterTurns, 0);
    EXPECT_EQ(shown.greys, imaging::Greys::FloydSteinberg);
}

TEST_F(LoadPicture, SettingsAreRememberedForTheRun) {
    ModalDriver driver;
    Load(driver, 1, Picture("photo.png"), [](TPictureDialog& dialog) {
        ClickItem(*dialog.GreysGroup, 2);
        ClickItem(*dialog.FitGroup, 1);
        MoveTrackBar(*dialog.Brightness, 30);
        MoveTrackBar(*dialog.Contrast, -20);
        const imaging::Levels before = dialog.Result();
        MoveTrackBar(*dialog.Contrast, 40);
        EXPECT_NE(dialog.Result(), before);
        Click(*dialog.ContrastReset);
        EXPECT_EQ(dialog.Contrast->Position(), 0);
        EXPECT_EQ(dialog.Settings().contrast, 0);
        MoveTrackBar(*dialog.Contrast, -20);
        Click(*dialog.FlipHorizontal);
        Click(*dialog.OkButton);
    });
    imaging::Settings shown;
    bool controlsAgree = false;
    Load(driver, 2, Picture("photo.jpg"), [&](TPictureDialog& dialog) {
        shown = dialog.Settings();
        controlsAgree = dialog.GreysGroup->ItemIndex() == 2 && dialog.FitGroup->ItemIndex() == 1 &&
                        dialog.Brightness->Position() == 30 && dialog.Contrast->Position() == -20;
        Click(*dialog.BrightnessReset);
        EXPECT_EQ(dialog.Settings().brightness, 0);
    });
    EXPECT_EQ(shown.greys, imaging::Greys::Atkinson);
    EXPECT_EQ(shown.fit, imaging::Fit::Fit);
    EXPECT_EQ(shown.brightness, 30);
    EXPECT_EQ(shown.contrast, -20);
    // A flip belongs to the picture it was made for.
    EXPECT_FALSE(shown.flipHorizontal);
    EXPECT_TRUE(controlsAgree);
    // A phone picture still goes in as it is.
    Load(driver, 3, Picture("phone.bmp"),
         [&](TPictureDialog& dialog) { shown = dialog.Settings(); });
    EXPECT_EQ(shown.fit, imaging::Fit::AsItIs);
    EXPECT_EQ(shown.greys, imaging::Greys::Cut);
    EXPECT_EQ(shown.brightness, 0);
}

TEST_F(LoadPicture, EachPictureStartsFromItsOwnDefaults) {
    // A phone picture stored as the program set it up ("As it is", "Cut"),
    // then turned, flipped and moved: the next photo starts from a photo's
    // defaults, upright and centred. What was chosen by hand on it stays.
    ModalDriver driver;
    Load(driver, 1, Picture("phone.bmp"), [](TPictureDialog& dialog) { Click(*dialog.OkButton); });
    imaging::Settings shown;
    Load(driver, 2, Picture("wide.png"), [&](TPictureDialog& dialog) {
        shown = dialog.Settings();
        Click(*dialog.RotateRight);
        Click(*dialog.FlipVertical);
        PressKey(dialog, TKeyPress{vkLeft});
        Click(*dialog.Invert);
        Click(*dialog.OkButton);
    });
    EXPECT_EQ(shown, imaging::Settings{}) << "after a phone picture";
    Load(driver, 3, Picture("photo.png"), [&](TPictureDialog& dialog) {
        shown = dialog.Settings();
        Click(*dialog.OkButton);
    });
    imaging::Settings want;
    want.invert = true;
    EXPECT_EQ(shown, want) << "after a turned, flipped, moved and inverted photo: invert "
                           << shown.invert << ", turns " << shown.quarterTurns << ", flips "
                           << shown.flipHorizontal << shown.flipVertical << ", pan " << shown.panX
                           << ',' << shown.panY << ", fit " << int(shown.fit);
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(LoadPicture, DragAndArrowKeysMoveWhereThePictureIsCut) {
    ModalDriver driver;
    Load(driver, 1, Picture("wide.png"), [](TPictureDialog& dialog) {
        ClickItem(*dialog.FitGroup, 2);  // Fill: 400 x 50 is cut at its sides
        const imaging::Preview::PanRange range = dialog.PanLimits();
        ASSERT_LT(range.minX, -20);
        ASSERT_GT(range.maxX, 20);
        EXPECT_EQ(range.minY, range.maxY);
        const int panX = dialog.Settings().panX;
        const imaging::Levels before = dialog.Result();
        const TRect view = dialog.Enlarged->BoundsRect();
        const int midX = view.Left + view.Width / 2;
        const int midY = view.Top + view.Height / 2;
        // The picture follows the hand: where it is cut moves the other way.
        Drag(dialog, midX, midY, midX + 10 * TPictureDialog::Zoom, midY);
        EXPECT_EQ(dialog.Settings().panX, panX - 10);
        EXPECT_NE(dialog.Result(), before);
        PressKey(dialog, TKeyPress{vkLeft});
        EXPECT_EQ(dialog.Settings().panX, panX - 9);
        PressKey(*dialog.OkButton, TKeyPress{vkLeft, true, false, false});
        EXPECT_EQ(dialog.Settings().panX, panX + 1);
        // A slider keeps its arrow keys.
        PressKey(*dialog.Brightness, TKeyPress{vkRight});
        EXPECT_EQ(dialog.Settings().panX, panX + 1);
        EXPECT_EQ(dialog.Brightness->Position(), 1);
        EXPECT_EQ(dialog.Settings().brightness, 1);
        // Far beyond the picture's end it stops at it.
        for (int i = 0; i < 4; ++i) {
            Drag(dialog, view.Left, midY, view.Right() - 1, midY);
        }
        EXPECT_EQ(dialog.Settings().panX, range.minX);
        // Stretch cuts nothing: nothing moves.
        ClickItem(*dialog.FitGroup, 3);
        Drag(dialog, midX, midY, midX + 40, midY + 40);
        EXPECT_EQ(dialog.Settings().panX, 0);
        EXPECT_EQ(dialog.Settings().panY, 0);
        Click(*dialog.OkButton);
    });
    EXPECT_TRUE(driver.boxes.empty());
}

TEST_F(LoadPicture, EveryTextFitsItsControl) {
    imaging::Image picture;
    picture.width = 10;
    picture.height = 10;
    picture.pixels.assign(100, 0xFF336699u);
    TPictureDialog dialog(picture, {}, imaging::Settings{}, "picture.png, 10 x 10 pixels");
    const TFont font = DefaultControlFont();
    // A button's text within its bevel; a check box's or radio item's after
    // its box (about 20 pixels).
    for (TButton* b :
         {dialog.BrightnessReset, dialog.ContrastReset, dialog.RotateLeft, dialog.RotateRight,
          dialog.FlipHorizontal, dialog.FlipVertical, dialog.OkButton, dialog.CancelButton}) {
        EXPECT_LE(TextWidth(font, b->Caption()), b->BoundsRect().Width - 8) << b->Caption();
    }
    EXPECT_LE(TextWidth(font, dialog.Invert->Caption()) + 20, dialog.Invert->BoundsRect().Width);
    for (TRadioGroup* group : {dialog.FitGroup, dialog.GreysGroup}) {
        for (int i = 0; i < group->Count(); ++i) {
            // Items start 8 pixels into the frame and end 4 before its edge.
            EXPECT_LE(TextWidth(font, group->Item(i)) + 20, group->BoundsRect().Width - 12)
                << group->Item(i);
        }
    }
    // Everything lies inside the client area, and the views do not overlap
    // the controls.
    for (TWinControl* control : dialog.WinControls()) {
        const TRect r = control->BoundsRect();
        EXPECT_LE(r.Right(), dialog.ClientWidth());
        EXPECT_LE(r.Bottom(), dialog.ClientHeight());
        EXPECT_GE(r.Left, dialog.Enlarged->BoundsRect().Right());
    }
    for (const auto& graphic : dialog.GraphicControls()) {
        EXPECT_LE(graphic->BoundsRect().Right(), dialog.ClientWidth());
        EXPECT_LE(graphic->BoundsRect().Bottom(), dialog.ClientHeight());
    }
}

// Every format the system reads, upright, transparent parts on white.
TEST_F(LoadPicture, ReadsEveryCommonFormat) {
    struct Row {
        const char* file;
        int width, height;  // upright
        bool turned;        // a quarter clockwise by its orientation tag
        bool alpha;         // its left half transparent
    };
    const Row rows[] = {
        {"photo.png", 40, 30, false, false},        {"photo.jpg", 40, 30, false, false},
        {"photo.gif", 40, 30, false, false},        {"photo.tif", 40, 30, false, false},
        {"photo.bmp", 40, 30, false, false},        {"photo.webp", 40, 30, false, false},
        {"oriented.jpg", 30, 40, true, false},      {"cmyk.jpg", 40, 30, false, false},
        {"palette-alpha.png", 40, 30, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
#ifdef _WIN32
        // Wine's Windows Imaging Component has no WebP decoder.
        if (std::string(row.file) == "photo.webp") {
            continue;
        }
#endif
        ModalDriver driver;
        imaging::Image source;
        imaging::Levels stretched{};
        std::string about;
        Load(driver, 1, Picture(row.file), [&](TPictureDialog& dialog) {
            source = dialog.Source();
            about = dialog.About->Caption();
            ClickItem(*dialog.FitGroup, 3);
            ClickItem(*dialog.GreysGroup, 0);
            stretched = dialog.Result();
            Click(*dialog.CancelButton);
        });
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
        ASSERT_EQ(driver.forms.size(), 1u);
        ASSERT_EQ(source.width, row.width);
        ASSERT_EQ(source.height, row.height);
        // The caption gives the size as the picture is shown, upright.
        EXPECT_EQ(about, std::string(row.file) + ", " + std::to_string(row.width) + " x " +
                             std::to_string(row.height) + " pixels");
        auto at = [&](int x, int y) {
            return source.pixels[static_cast<std::size_t>(y) * source.width + x];
        };
        auto near = [](std::uint32_t pixel, std::uint32_t rgb) {
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>((pixel >> shift) & 0xFFu);
                const int b = static_cast<int>((rgb >> shift) & 0xFFu);
                if (std::abs(a - b) > 40) {
                    return false;
                }
            }
            return true;
        };
        if (row.alpha) {
            EXPECT_EQ(at(5, 15) >> 24, 0u) << DescribePixel(at(5, 15));
            EXPECT_EQ(at(35, 15) >> 24, 0xFFu);
            // On white: the left half white, the right half black.
            EXPECT_EQ(stretched[40 * 96 + 10], 3);
            EXPECT_EQ(stretched[40 * 96 + 80], 0);
        } else if (row.turned) {
            EXPECT_TRUE(near(at(10, 5), 0xFF0000)) << DescribePixel(at(10, 5));
            EXPECT_TRUE(near(at(10, 35), 0x0000FF)) << DescribePixel(at(10, 35));
            EXPECT_TRUE(near(at(28, 20), 0xFFFFFF)) << DescribePixel(at(28, 20));
        } else {
            EXPECT_TRUE(near(at(5, 15), 0xFF0000)) << DescribePixel(at(5, 15));
            EXPECT_TRUE(near(at(35, 15), 0x0000FF)) << DescribePixel(at(35, 15));
            EXPECT_TRUE(near(at(20, 1), 0xFFFFFF)) << DescribePixel(at(20, 1));
        }
    }
}

// The largest pictures the bounds allow are read, each bound alone: a side
// of 49999 pixels, and 100 megapixels of 16-bit RGBA (800 MB at its own
// depth, which is never held: it is decoded to 8 bits as it is read, and
// reduced for the first preview). "As it is" then shows the picture's
// top-left corner at its full size, and can move over all of it. The
// pictures one pixel beyond are refused (BadInputsAreRefusedWithAClearText).
TEST_F(LoadPicture, PicturesUpToTheBoundsAreRead) {
    struct Row {
        const char* file;
        int width, height;
    };
    const Row rows[] = {
        {"side-49999.png", 49999, 2},
        {"mp-10000x10000-rgba16.png", 10000, 10000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ModalDriver driver;
        std::string about;
        imaging::Preview::PanRange pan;
        imaging::Levels levels{};
        Load(driver, 1, Picture(row.file), [&](TPictureDialog& dialog) {
            about = dialog.About->Caption();
            ClickItem(*dialog.FitGroup, 0);    // As it is
            ClickItem(*dialog.GreysGroup, 0);  // Cut
            pan = dialog.PanLimits();
            levels = dialog.Result();
            Click(*dialog.CancelButton);
        });
        ASSERT_TRUE(driver.boxes.empty()) << driver.boxes.front().text;
        ASSERT_EQ(driver.forms.size(), 1u);
        EXPECT_NE(about.find(std::to_string(row.width) + " x " + std::to_string(row.height)),
                  std::string::npos)
            << about;
        EXPECT_EQ(pan.maxX, row.width - std::min(row.width, 96));
        EXPECT_EQ(pan.maxY, row.height - std::min(row.height, 77));
        // Every pixel is grey 0x808080, the slot's level 1; below a picture
        // of two rows the slot is white.
        for (int y = 0; y < 77; ++y) {
            for (int x = 0; x < 96; ++x) {
                ASSERT_EQ(levels[static_cast<std::size_t>(y) * 96 + x], y < row.height ? 1 : 3)
                    << "at " << x << "," << y;
            }
        }
    }
}

// "As it is" on a picture first decoded reduced reads its file again, and
// only while it is still the file opened: one cut short, written over by
// another of the same length or removed since is refused with its reason
// (the Picture dialog then stays on the fit it showed), never decoded in its
// place. The step that reads it is driven here without the dialog.
TEST_F(LoadPicture, AsItIsReadsTheFileOnlyWhileItIsTheOneOpened) {
    struct Row {
        const char* what;
        std::function<void(const std::string&)> change;
        std::function<std::string(const std::string&)> text;  // none: read
    };
    const filetest::Bytes bytes = filetest::ReadFile(Picture("big.jpg"));
    auto changed = [](const std::string& f) { return ChangedPictureFileText(f); };
    const Row rows[] = {
        {"as it was", [](const std::string&) {}, nullptr},
        {"cut short",
         [&](const std::string& f) { std::filesystem::resize_file(f, bytes.size() / 2); }, changed},
        {"another file of the same length put in its place",
         [&](const std::string& f) {
             filetest::Bytes other = bytes;
             other[other.size() / 2] ^= 0x01;  // in the coded data: another picture
             filetest::WriteFile(f + ".new", other);
             std::filesystem::rename(f + ".new", f);
         },
         changed},
        {"removed", [](const std::string& f) { std::filesystem::remove(f); },
         [](const std::string& f) { return GonePictureFileText(f, "File not found"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = dir / "picture.jpg";
        filetest::WriteFile(file, bytes);
        OpenedPicture opened = OpenPicture(file);
        ASSERT_TRUE(opened.full) << "the first preview was not reduced";
        EXPECT_EQ(opened.source.width, 800);
        row.change(file);
        try {
            const imaging::Image full = opened.full();
            EXPECT_FALSE(row.text) << "read although it is no longer the file opened";
            EXPECT_EQ(full.width, 1600);
            EXPECT_EQ(full.height, 1200);
        } catch (const std::runtime_error& error) {
            ASSERT_TRUE(row.text) << error.what();
            EXPECT_EQ(error.what(), row.text(file));
        }
        std::filesystem::remove(file);
    }
}

// In the Picture dialog: "As it is" that cannot be had (the file changed
// since it was opened) is said in the error box, and the dialog stays on the
// fit and the preview it showed.
TEST_F(LoadPicture, AsItIsThatCannotBeReadLeavesTheDialogAsItWas) {
    imaging::Image picture;
    picture.width = 400;
    picture.height = 300;
    picture.pixels.assign(400u * 300u, 0xFF336699u);
    const std::string file = "picture.jpg";
    TPictureDialog dialog(
        picture,
        [file]() -> imaging::Image { throw std::runtime_error(ChangedPictureFileText(file)); },
        imaging::Settings{}, "picture.jpg, 800 x 600 pixels");
    dialog.ShowFirstTime();
    ProcessEvents();
    const int fit = dialog.FitGroup->ItemIndex();
    ASSERT_NE(fit, 0);
    const imaging::Settings settings = dialog.Settings();
    const imaging::Levels levels = dialog.Result();
    ModalDriver driver;
    ClickItem(*dialog.FitGroup, 0);  // As it is
    ProcessEvents();
    ASSERT_EQ(driver.boxes.size(), 1u);
    EXPECT_EQ(driver.boxes[0].text, ChangedPictureFileText(file) + ".");
    EXPECT_EQ(driver.boxes[0].icon, BoxIcon::Error);
    EXPECT_EQ(dialog.FitGroup->ItemIndex(), fit);
    EXPECT_TRUE(dialog.Settings().fit == settings.fit);
    EXPECT_EQ(dialog.Result(), levels);
}

// Each bad input: its text in the error box, no Picture dialog, the slot as
// it was.
TEST_F(LoadPicture, BadInputsAreRefusedWithAClearText) {
    struct Row {
        std::string file;
        std::string text;
    };
    auto unreadable = [](const std::string& f) {
        return "The picture in " + f +
               " cannot be read: it is damaged, cut short, or of a kind this system does not "
               "read.";
    };
    auto tooLarge = [](const std::string& f, const std::string& size = "50000 x 50000") {
        return "The picture in " + f + " is too large (" + size +
               " pixels; at most 49999 on a side and 100 megapixels are read).";
    };
    std::vector<Row> rows = {
        {Picture("words.png"), "The file " + Picture("words.png") +
                                   " is not a picture of a format this system can read."},
        {Picture("empty.png"),
         "The file " + Picture("empty.png") + " is empty: it holds no picture."},
        {Picture("truncated.jpg"), unreadable(Picture("truncated.jpg"))},
        {Picture("sixteen-bit.jpg"), unreadable(Picture("sixteen-bit.jpg"))},
        {Picture("bomb.png"), tooLarge(Picture("bomb.png"))},
        {Picture("bomb.gif"), tooLarge(Picture("bomb.gif"))},
        // Whole pictures one pixel beyond each bound, alone.
        {Picture("side-50000.png"), tooLarge(Picture("side-50000.png"), "50000 x 2")},
        {Picture("mp-10001x10000.png"), tooLarge(Picture("mp-10001x10000.png"), "10001 x 10000")},
        // Gone between the file dialog and the reading.
        {dir / "vanished.png",
         "Cannot read picture file " + (dir / "vanished.png") + ": File not found."},
    };
#ifndef _WIN32
    const std::string fifo = dir / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    rows.push_back({fifo, fifo + " is a named pipe, not a file: pictures are read from files."});
    rows.push_back(
        {"/dev/zero", "/dev/zero is a device, not a file: pictures are read from files."});
#endif
    // Every format cut short, whatever its decoder makes of what is there.
    for (const char* cut :
         {"cut-detailed.png", "cut-detailed.jpg", "cut-progressive.jpg", "cut-3000.jpg",
          "cut-detailed.gif", "cut-detailed.tif", "cut-detailed.webp", "cut-detailed.bmp"}) {
#ifdef _WIN32
        // Wine's imaging component has no WebP decoder: not a format it reads.
        if (std::string(cut) == "cut-detailed.webp") {
            continue;
        }
#endif
        rows.push_back({Picture(cut), unreadable(Picture(cut))});
    }
    {
        ModalDriver driver;
        driver.Choose(Picture("phone.bmp"));
        Click(*Form1->Button8);
    }
    const std::vector<unsigned char> buffer = BufferCopy();
    const TPixelBuffer picture = SlotImage(2)->Picture().Image();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        ModalDriver driver;
        Load(driver, 2, row.file, [](TPictureDialog& d) { Click(*d.OkButton); });
        EXPECT_TRUE(driver.forms.empty());
        ASSERT_EQ(driver.boxes.size(), 1u);
        EXPECT_EQ(driver.boxes[0].text, row.text);
        EXPECT_EQ(driver.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(driver.boxes[0].caption, "Velmoran");
        EXPECT_EQ(BufferCopy(), buffer);
        EXPECT_EQ(SlotImage(2)->Picture().Image(), picture);
    }
}

}  // namespace
