#include "app/PictureDialog.h"

#include "app/SlotPictures.h"

#include <algorithm>

namespace {

using imaging::Fit;
using imaging::Greys;
constexpr int Margin = 8;
constexpr int Column = Margin + SlotWidth * TPictureDialog::Zoom + 2 + 12;  // right of the view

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
    const int viewWidth = SlotWidth * Zoom;
    const int viewHeight = SlotHeight * Zoom;
    SetClientSize(Column + 208 + Margin, Margin + viewHeight + 2 + 50);

    // The views, each inside a one-pixel frame.
    EnlargedFrame = AddGraphic<TShape>();
    EnlargedFrame->SetBounds(Margin, Margin, viewWidth + 2, viewHeight + 2);
    Enlarged = AddGraphic<TImage>();
    Enlarged->SetBounds(Margin + 1, Margin + 1, viewWidth, viewHeight);
    ActualFrame = AddGraphic<TShape>();
    ActualFrame->SetBounds(Column, Margin, SlotWidth + 2, SlotHeight + 2);
    Actual = AddGraphic<TImage>();
    Actual->SetBounds(Column + 1, Margin + 1, SlotWidth, SlotHeight);

    const TFont font = DefaultControlFont();
    auto label = [&](const std::string& text, int left, int top) {
        TLabel* l = AddGraphic<TLabel>();
        l->SetBounds(left, top, 0, 14);
        l->SetFont(font);
        l->SetCaption(text);
        return l;
    };
    const int below = Margin + viewHeight + 2;
    About = label(about, Margin, below + 6);
    MoveHint = label("Where the picture is cut, drag it here or move it with the arrow keys.",
                     Margin, below + 24);
    FitLabel = label("Fit", Column, 104);
    GreysLabel = label("Greys", Column + 92, 104);
    BrightnessLabel = label("Brightness", Column, 222);
    ContrastLabel = label("Contrast", Column, 268);

    // Windowed controls in tab order, which is reading order: the choices
    // from the top down, OK and Cancel, then the turns and flips at the top
    // right, a panel of their own. The focus starts on the fit, so that
    // Return is OK until the user moves it to a button.
    FitGroup = new TRadioGroup(*this, {"As it is", "Fit", "Fill", "Stretch"}, Column, 118, 86, 96);
    GreysGroup = new TRadioGroup(*this, {"Cut", "Floyd-Steinberg", "Atkinson", "Ordered"},
                                 Column + 92, 118, 116, 96);
    Brightness = new TTrackBar(*this, -100, 100, Column, 236, 156, 28);
    BrightnessReset = new TButton(*this, "Reset", Column + 160, 238, 48, 23);
    Contrast = new TTrackBar(*this, -100, 100, Column, 282, 156, 28);
    ContrastReset = new TButton(*this, "Reset", Column + 160, 284, 48, 23);
    Invert = new TCheckBox(*this, "Invert", Column, 318, 100, 20);
    OkButton = new TButton(*this, "OK", Column + 56, below + 20, 72, 25);
    CancelButton = new TButton(*this, "Cancel", Column + 136, below + 20, 72, 25);
    RotateLeft = new TButton(*this, "Rotate left", Column + 104, Margin, 104, 23);
    RotateRight = new TButton(*this, "Rotate right", Column + 104, Margin + 24, 104, 23);
    FlipHorizontal = new TButton(*this, "Flip horizontal", Column + 104, Margin + 48, 104, 23);
    FlipVertical = new TButton(*this, "Flip vertical", Column + 104, Margin + 72, 104, 23);

    FitGroup->SetOnClick([this] {
        settings_.fit = FitChoices[std::max(0, FitGroup->ItemIndex())];
        // Each fit cuts elsewhere: the picture starts where that fit puts it.
        settings_.panX = 0;
        settings_.panY = 0;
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
