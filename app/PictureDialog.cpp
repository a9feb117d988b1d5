#include "app/PictureDialog.h"

#include "app/DialogLayout.h"
#include "app/SlotPictures.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using imaging::Fit;
using imaging::Greys;

const Fit FitChoices[] = {Fit::AsItIs, Fit::Fit, Fit::Fill, Fit::Stretch};
const Greys GreysChoices[] = {Greys::Cut, Greys::FloydSteinberg, Greys::Atkinson, Greys::Ordered};

template <class Choice, std::size_t N>
int IndexOf(const Choice (&choices)[N], Choice value) {
    for (std::size_t i = 0; i < N; ++i) {
        if (choices[i] == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace

TPictureDialog::TPictureDialog(imaging::Image source, std::function<imaging::Image()> full,
                               const imaging::Settings& start, const std::string& about)
    : preview_(std::move(source)), full_(std::move(full)), settings_(start) {
    SetCaption("Picture");
    // Laid out from the dialog's font (DialogLayout): at 96 dots per inch
    // as it has always been; with large text the column of controls right
    // of the views grows with its captions, while the views keep their size.
    const DialogLayout layout;
    const int margin = layout.Margin();
    const int gap = layout.Gap();
    const int line = layout.Line();
    const int viewWidth = SlotWidth * Zoom;
    const int viewHeight = SlotHeight * Zoom;
    const int column = margin + viewWidth + 2 + gap;  // right of the view

    const std::vector<std::string> fitItems = {"As it is", "Fit", "Fill", "Stretch"};
    const std::vector<std::string> greysItems = {"Cut", "Floyd-Steinberg", "Atkinson", "Ordered"};
    const TControlSize turn = layout.Buttons(
        {"Rotate left", "Rotate right", "Flip horizontal", "Flip vertical"}, {104, 23});
    TControlSize fit = layout.RadioGroup(fitItems, {86, 0});
    TControlSize greys = layout.RadioGroup(greysItems, {116, 0});
    fit.Height = greys.Height = std::max(fit.Height, greys.Height);
    const TControlSize reset = layout.Buttons({"Reset"}, {48, 23});
    const TControlSize invert = layout.CheckBox("Invert", {100, 20});
    const TControlSize ok = layout.Buttons({"OK", "Cancel"}, {72, 25});
    const int columnWidth = std::max(
        {208, SlotWidth + 2 + 6 + turn.Width, fit.Width + 6 + greys.Width, 2 * ok.Width + 8});
    const TControlSize slider = layout.Slider(columnWidth - reset.Width - 4);

    // The column, top to bottom: the preview with the turns beside it, the
    // two choices under their labels, the sliders under theirs, Invert.
    const int turnLeft = column + SlotWidth + 2 + 6;
    const int choicesTop =
        std::max(margin + SlotHeight + 2, margin + 4 * (turn.Height + 1) - 1) + 1;
    const int groupsTop = choicesTop + line;
    const int brightnessTop = groupsTop + fit.Height + gap;
    const int brightnessSliderTop = brightnessTop + line;
    const int contrastTop = brightnessSliderTop + slider.Height + 4;
    const int contrastSliderTop = contrastTop + line;
    const int invertTop = contrastSliderTop + slider.Height + gap;
    const int columnBottom = invertTop + invert.Height;

    // Below the view the picture's name and the hint; OK and Cancel at the
    // column's foot. Where the hint is wider than the view, both lines go
    // below everything else. (At 192 dots per inch the dialog, with its
    // frame, still fits a screen of 1280 x 800.)
    const std::string hint =
        "Where the picture is cut, drag it here or move it with the arrow keys.";
    const int below = margin + viewHeight + 2;
    const int okTop = columnBottom + 4;
    const bool hintUnderView = margin + TextWidth(layout.Font(), hint) <= column - gap;
    const int labelsTop = hintUnderView ? below + 4 : std::max(below, okTop + ok.Height) + gap;
    const int labelsBottom = labelsTop + 2 * line + 2;
    SetClientSize(std::max(column + columnWidth,
                           hintUnderView ? 0 : margin + TextWidth(layout.Font(), hint)) +
                      margin,
                  std::max(okTop + ok.Height, labelsBottom) + margin);

    // The views, each inside a one-pixel frame.
    EnlargedFrame = AddGraphic<TShape>();
    EnlargedFrame->SetBounds(margin, margin, viewWidth + 2, viewHeight + 2);
    Enlarged = AddGraphic<TImage>();
    Enlarged->SetBounds(margin + 1, margin + 1, viewWidth, viewHeight);
    ActualFrame = AddGraphic<TShape>();
    ActualFrame->SetBounds(column, margin, SlotWidth + 2, SlotHeight + 2);
    Actual = AddGraphic<TImage>();
    Actual->SetBounds(column + 1, margin + 1, SlotWidth, SlotHeight);

    About = layout.AddLabel(*this, about, margin, labelsTop);
    MoveHint = layout.AddLabel(*this, hint, margin, labelsTop + line + 2);
    FitLabel = layout.AddLabel(*this, "Fit", column, choicesTop);
    GreysLabel = layout.AddLabel(*this, "Greys", column + fit.Width + 6, choicesTop);
    BrightnessLabel = layout.AddLabel(*this, "Brightness", column, brightnessTop);
    ContrastLabel = layout.AddLabel(*this, "Contrast", column, contrastTop);

    // Windowed controls in tab order, which is reading order: the choices
    // from the top down, OK and Cancel, then the turns and flips at the top
    // right, a panel of their own. The focus starts on the fit, so that
    // Return is OK until the user moves it to a button.
    FitGroup = layout.AddRadioGroup(*this, fitItems, column, groupsTop, fit);
    GreysGroup = layout.AddRadioGroup(*this, greysItems, column + fit.Width + 6, groupsTop, greys);
    const int resetLeft = column + columnWidth - reset.Width;
    const int resetDown = (slider.Height - reset.Height) / 2;
    Brightness =
        new TTrackBar(*this, -100, 100, column, brightnessSliderTop, slider.Width, slider.Height);
    BrightnessReset =
        layout.AddButton(*this, "Reset", resetLeft, brightnessSliderTop + resetDown, reset);
    Contrast =
        new TTrackBar(*this, -100, 100, column, contrastSliderTop, slider.Width, slider.Height);
    ContrastReset =
        layout.AddButton(*this, "Reset", resetLeft, contrastSliderTop + resetDown, reset);
    Invert = layout.AddCheckBox(*this, "Invert", column, invertTop, invert);
    const int cancelLeft = column + columnWidth - ok.Width;
    OkButton = layout.AddButton(*this, "OK", cancelLeft - 8 - ok.Width, okTop, ok);
    CancelButton = layout.AddButton(*this, "Cancel", cancelLeft, okTop, ok);
    RotateLeft = layout.AddButton(*this, "Rotate left", turnLeft, margin, turn);
    RotateRight = layout.AddButton(*this, "Rotate right", turnLeft, margin + turn.Height + 1, turn);
    FlipHorizontal =
        layout.AddButton(*this, "Flip horizontal", turnLeft, margin + 2 * (turn.Height + 1), turn);
    FlipVertical =
        layout.AddButton(*this, "Flip vertical", turnLeft, margin + 3 * (turn.Height + 1), turn);

    FitGroup->SetOnClick([this] {
        const imaging::Settings before = settings_;
        settings_.fit = FitChoices[std::max(0, FitGroup->ItemIndex())];
        // Each fit cuts elsewhere: the picture starts where that fit puts it.
        settings_.panX = 0;
        settings_.panY = 0;
        try {
            // The full size may have to be read again, and the file may have
            // changed or gone meanwhile, or memory run short: then the
            // dialog stays on the fit it showed, and the box says why.
            CurrentPreview();
        } catch (...) {
            settings_ = before;
            ShowSettings();
            throw;
        }
        Changed();
    });
    GreysGroup->SetOnClick([this] {
        settings_.greys = GreysChoices[std::max(0, GreysGroup->ItemIndex())];
        Changed();
    });
    Brightness->SetOnChange([this] {
        settings_.brightness = Brightness->Position();
        Changed();
    });
    Contrast->SetOnChange([this] {
        settings_.contrast = Contrast->Position();
        Changed();
    });
    BrightnessReset->SetOnClick([this] {
        settings_.brightness = 0;
        Brightness->SetPosition(0);
        Changed();
    });
    ContrastReset->SetOnClick([this] {
        settings_.contrast = 0;
        Contrast->SetPosition(0);
        Changed();
    });
    Invert->SetOnClick([this] {
        settings_.invert = Invert->Checked();
        Changed();
    });
    RotateLeft->SetOnClick([this] {
        settings_ = imaging::TurnedLeft(settings_);
        Changed();
    });
    RotateRight->SetOnClick([this] {
        settings_ = imaging::TurnedRight(settings_);
        Changed();
    });
    FlipHorizontal->SetOnClick([this] {
        settings_ = imaging::FlippedHorizontally(settings_);
        Changed();
    });
    FlipVertical->SetOnClick([this] {
        settings_ = imaging::FlippedVertically(settings_);
        Changed();
    });
    OkButton->SetOnClick([this] { SetModalResult(mrOk); });
    // Return presses the focused button, OK while the focus is on none.
    SetDefaultButton(OkButton);
    CancelButton->SetOnClick([this] { SetModalResult(mrCancel); });
    AddKeyHandler([this](const TKeyPress& key) { return KeyPressed(key); });
    AddMouseHandler([this](const TMouseEvent& event) { Mouse(event); });

    // What a screen reader calls the controls whose caption does not say it:
    // the views, the choices, the sliders (the labels beside them are only
    // drawn), and the two Reset buttons.
    Actual->SetAccessibleName("Preview");
    Actual->SetAccessibleDescription("The picture as the phone shows it");
    Enlarged->SetAccessibleName("Enlarged preview");
    Enlarged->SetAccessibleDescription(
        "Four times as large; drag it, or use the arrow keys, to move where the picture is cut");
    FitGroup->SetAccessibleName("Fit");
    GreysGroup->SetAccessibleName("Greys");
    Brightness->SetAccessibleName("Brightness");
    Contrast->SetAccessibleName("Contrast");
    BrightnessReset->SetAccessibleName("Reset brightness");
    ContrastReset->SetAccessibleName("Reset contrast");

    settings_.quarterTurns = ((settings_.quarterTurns % 4) + 4) % 4;
    settings_.brightness = std::clamp(settings_.brightness, -100, 100);
    settings_.contrast = std::clamp(settings_.contrast, -100, 100);
    ShowSettings();
    Render();
}

void TPictureDialog::ShowSettings() {
    FitGroup->SetItemIndex(IndexOf(FitChoices, settings_.fit));
    GreysGroup->SetItemIndex(IndexOf(GreysChoices, settings_.greys));
    Brightness->SetPosition(settings_.brightness);
    Contrast->SetPosition(settings_.contrast);
    Invert->SetChecked(settings_.invert);
}

imaging::Preview& TPictureDialog::CurrentPreview() {
    if (settings_.fit == Fit::AsItIs && full_) {
        if (!fullPreview_) {
            fullPreview_.emplace(full_());
        }
        return *fullPreview_;
    }
    return preview_;
}

imaging::Preview::PanRange TPictureDialog::PanLimits() {
    return CurrentPreview().PanLimits(settings_);
}

void TPictureDialog::Render() {
    imaging::Preview& preview = CurrentPreview();
    const imaging::Preview::PanRange range = preview.PanLimits(settings_);
    settings_.panX = std::clamp(settings_.panX, range.minX, range.maxX);
    settings_.panY = std::clamp(settings_.panY, range.minY, range.maxY);
    levels_ = preview.Render(settings_, edits_);
    Actual->Picture().Assign(LevelsPicture(levels_));
    Enlarged->Picture().Assign(LevelsPicture(levels_, Zoom));
    Invalidate(Actual->BoundsRect());
    Invalidate(Enlarged->BoundsRect());
}

void TPictureDialog::SetEdits(const imaging::LevelEdits& edits) {
    edits_ = edits;
    Render();
}

void TPictureDialog::Changed() {
    Render();
}

void TPictureDialog::MovePicture(int dx, int dy) {
    // The picture moves with the hand: where it is cut moves the other way.
    settings_.panX -= dx;
    settings_.panY -= dy;
    Render();
}

bool TPictureDialog::KeyPressed(const TKeyPress& key) {
    if (key.ctrl || key.alt) {
        return false;
    }
    if (key.key == vkEscape && !key.shift) {
        SetModalResult(mrCancel);
        return true;
    }
    int dx = 0;
    int dy = 0;
    switch (key.key) {
        case vkLeft:
            dx = -1;
            break;
        case vkRight:
            dx = 1;
            break;
        case vkUp:
            dy = -1;
            break;
        case vkDown:
            dy = 1;
            break;
        default:
            return false;
    }
    // A slider and a choice keep their own arrow keys.
    const TWinControl* focused = FocusedControl();
    if (focused == Brightness || focused == Contrast || focused == FitGroup ||
        focused == GreysGroup) {
        return false;
    }
    // Shift moves by a phone pixel's ten.
    const int step = key.shift ? 10 : 1;
    MovePicture(dx * step, dy * step);
    return true;
}

void TPictureDialog::Mouse(const TMouseEvent& event) {
    const TRect& view = Enlarged->BoundsRect();
    switch (event.action) {
        case TMouseEvent::Action::Down:
            if (event.button == TMouseEvent::Button::Left && event.x >= view.Left &&
                event.x < view.Right() && event.y >= view.Top && event.y < view.Bottom()) {
                dragging_ = true;
                dragX_ = event.x;
                dragY_ = event.y;
                dragPanX_ = settings_.panX;
                dragPanY_ = settings_.panY;
                // The arrow keys move the picture from here on.
                FocusForm();
            }
            break;
        case TMouseEvent::Action::Move:
        case TMouseEvent::Action::Up:
            if (dragging_) {
                const int panX = dragPanX_ - (event.x - dragX_) / Zoom;
                const int panY = dragPanY_ - (event.y - dragY_) / Zoom;
                if (panX != settings_.panX || panY != settings_.panY) {
                    settings_.panX = panX;
                    settings_.panY = panY;
                    Render();
                }
                if (event.action == TMouseEvent::Action::Up &&
                    event.button == TMouseEvent::Button::Left) {
                    dragging_ = false;
                }
            }
            break;
    }
}
