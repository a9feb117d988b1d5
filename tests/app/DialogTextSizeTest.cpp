// The dialogs the program adds, at the desktop's text size now (the test is
// run at 96, 144 and 192 dots per inch: Qt's font DPI on Linux, from which
// Qt 6 scales the whole window, with a scalable font in place of the bitmap
// MS Sans Serif; the Wine session's LogPixels on Windows, from which the
// program scales itself): every caption of a button, check box and
// radio button is whole in the room its control gives it, as the system's
// style draws the control, every control lies inside what holds it and over
// no other, and the dialog fits a screen of 1280 x 800. (The test's display
// is smaller than that: the dialogs lay out for 1280 x 800, the least they
// take the room of.)
#include "app/PictureDialog.h"
#include "app/TouchUpDialog.h"
#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<TForm>()> make;
};

std::unique_ptr<TForm> PictureDialog() {
    imaging::Image source{40, 30, std::vector<std::uint32_t>(40 * 30, 0xFF808080u)};
    return std::make_unique<TPictureDialog>(source, nullptr, imaging::Settings{},
                                            "a picture with a long name.png, 40 x 30");
}

// The editor on a picture of four bands of grey.
std::unique_ptr<TForm> TouchUpDialog() {
    imaging::Levels picture{};
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] =
            static_cast<std::uint8_t>(i / imaging::TargetWidth * 4 / imaging::TargetHeight);
    }
    return std::make_unique<TTouchUpDialog>(picture);
}

class DialogTextSize : public MainWindowTest {};

TEST_F(DialogTextSize, EveryCaptionWholeAndTheDialogOnTheScreen) {
    const DialogCase dialogs[] = {
        {"Picture", PictureDialog},
        {"Touch up", TouchUpDialog},
    };
    for (const DialogCase& c : dialogs) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TForm> dialog = c.make();
        const std::vector<CaptionRoom> captions = MeasureCaptions(*dialog);
        EXPECT_FALSE(captions.empty());
        for (const CaptionRoom& caption : captions) {
            EXPECT_LE(caption.textWidth, caption.roomWidth)
                << '"' << caption.caption << "\" is cut off at the side";
            EXPECT_LE(caption.textHeight, caption.roomHeight)
                << '"' << caption.caption << "\" is cut off at the top or bottom";
            EXPECT_TRUE(caption.inside) << '"' << caption.caption << "\" lies outside its holder";
        }
        // No control over another: the layout moves them as the text grows.
        const std::vector<TWinControl*> controls = dialog->TabOrder();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            for (std::size_t j = i + 1; j < controls.size(); ++j) {
                const TRect& a = controls[i]->BoundsRect();
                const TRect& b = controls[j]->BoundsRect();
                const bool apart = a.Right() <= b.Left || b.Right() <= a.Left ||
                                   a.Bottom() <= b.Top || b.Bottom() <= a.Top;
                EXPECT_TRUE(apart)
                    << "controls " << i << " (" << a.Left << ", " << a.Top << ", " << a.Width
                    << " x " << a.Height << ") and " << j << " (" << b.Left << ", " << b.Top << ", "
                    << b.Width << " x " << b.Height << ") overlap";
            }
        }
        const ScreenSize size = WindowSize(*dialog);
        EXPECT_LE(size.width, 1280) << "client " << dialog->ClientWidth();
        EXPECT_LE(size.height, 800) << "client " << dialog->ClientHeight();
    }
}

}  // namespace
