// The Picture dialog: how a picture file becomes a phone picture. A form of
// its own, built from the window framework's controls, so one dialog runs the
// same on every system, each drawing it with its native controls. It shows
// the slot's 96 x 77 result in the four display greys at 1:1 and enlarged
// (each phone pixel a crisp square), updated live as the user changes the
// fit, the greys, brightness and contrast, invert, rotation and flips, or
// moves the picture where it is cut (drag in the enlarged view, or the arrow
// keys while the focus is not on a slider or a choice). OK ends it with mrOk
// and the result, as Return does while the focus is on no other button (a
// focused button takes Return itself); Cancel, Esc or the close box with
// mrCancel.
#pragma once

#include "imaging/Imaging.h"
#include "platform/Controls.h"

#include <functional>
#include <optional>
#include <string>

class TPictureDialog final : public TForm {
public:
    // source: the picture upright, possibly reduced by the decoder. full,
    // when given, gives it upright at its full size: what "As it is" shows,
    // pixel for pixel; it is asked for once, when "As it is" is first chosen.
    // about: a line that names the picture (file and size).
    TPictureDialog(imaging::Image source, std::function<imaging::Image()> full,
                   const imaging::Settings& start, const std::string& about);

    // The settings shown now (the pan clamped to what the fit allows).
    const imaging::Settings& Settings() const { return settings_; }
    // The slot's levels for them, with the hand edits laid over them.
    const imaging::Levels& Result() const { return levels_; }
    // The hand edits laid over the picture's levels (none to start). They
    // stay while the settings change: the picture is rendered again under
    // them.
    const imaging::LevelEdits& Edits() const { return edits_; }
    void SetEdits(const imaging::LevelEdits& edits);
    // The picture as it came, upright (possibly reduced).
    const imaging::Image& Source() const { return preview_.Source(); }
    // How far the picture can be moved under the settings shown.
    imaging::Preview::PanRange PanLimits();

    // Each phone pixel is this many pixels of the enlarged view.
    static constexpr int Zoom = 4;

    TShape* EnlargedFrame;
    TImage* Enlarged;
    TShape* ActualFrame;
    TImage* Actual;
    TLabel* About;
    TLabel* MoveHint;
    TLabel* FitLabel;
    TLabel* GreysLabel;
    TLabel* BrightnessLabel;
    TLabel* ContrastLabel;
    TRadioGroup* FitGroup;
    TRadioGroup* GreysGroup;
    TTrackBar* Brightness;
    TButton* BrightnessReset;
    TTrackBar* Contrast;
    TButton* ContrastReset;
    TCheckBox* Invert;
    TButton* RotateLeft;
    TButton* RotateRight;
    TButton* FlipHorizontal;
    TButton* FlipVertical;
    TButton* OkButton;
    TButton* CancelButton;

private:
    void ShowSettings();
    void Changed();
    void MovePicture(int dx, int dy);
    void Render();
    imaging::Preview& CurrentPreview();
    bool KeyPressed(const TKeyPress& key);
    void Mouse(const TMouseEvent& event);

    imaging::Preview preview_;
    std::function<imaging::Image()> full_;
    std::optional<imaging::Preview> fullPreview_;
    imaging::Settings settings_;
    imaging::LevelEdits edits_;
    imaging::Levels levels_{};
    // A drag in the enlarged view: where it started and the pan then.
    bool dragging_ = false;
    int dragX_ = 0;
    int dragY_ = 0;
    int dragPanX_ = 0;
    int dragPanY_ = 0;
};
