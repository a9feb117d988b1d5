// "Touch up...": the pixel editor of a picture, a form of its own built from
// the window framework's controls (like the Picture dialog), so it runs the
// same on every system. It shows the slot's 96 x 77 pixels enlarged (6x to
// start, 2x to 10x) with a grid that can be switched off, and at 1:1 beside
// them (with large text on a small screen, its controls in columns and the
// start zoom lower, so that it fits a screen of 1280 x 800), and edits them with the tools of
// imaging::TouchUp: pencil, line, rectangle, fill, select, text in a bitmap font and pick, by mouse
// and by keyboard alike.
//
// The keyboard: the canvas has the focus when the dialog opens (Tab moves on
// to the controls and back); a one-pixel cursor framed on the canvas starts
// at (0, 0), the arrow keys move it (with Shift eight pixels) and Space acts
// there as the left button would. P, L, R (Shift+R: filled), F, S, T and K
// choose the tools, 1 to 4 the drawing grey (black, dark grey, light grey,
// white), X swaps the drawing and the second grey, G the grid, + and - the
// zoom, I inverts, H and V flip (the selection, or the whole picture),
// Ctrl+C, Ctrl+V and Delete copy, paste and clear the selection, Ctrl+Z and
// Ctrl+Y (and on Linux Ctrl+Shift+Z) undo and redo. Return puts a typed
// text in, or else presses the focused button or OK, the default; Escape
// drops what is under way, or else is Cancel.
#pragma once

#include "imaging/TouchUp.h"
#include "platform/Controls.h"

#include <array>
#include <functional>
#include <optional>

class SlotMenus;
class TForm1;

class TTouchUpDialog final : public TForm {
public:
    explicit TTouchUpDialog(const imaging::Levels& picture);

    imaging::TouchUp& Editor() { return editor_; }
    const imaging::TouchUp& Editor() const { return editor_; }

    // Each phone pixel is Zoom() x Zoom() pixels of the canvas.
    int Zoom() const { return zoom_; }
    void SetZoom(int zoom);  // clamped to MinZoom .. MaxZoom
    static constexpr int MinZoom = 2;
    static constexpr int MaxZoom = 10;
    // Where the screen has room for the canvas at it; with large text on a
    // small screen the editor starts lower.
    static constexpr int StartZoom = 6;
    bool GridShown() const { return grid_; }
    // The slot pixel under a point of the client area (it may lie outside
    // the slot), and the client point at the middle of a slot pixel.
    imaging::Point PixelAt(int x, int y) const;
    imaging::Point PointOf(imaging::Point pixel) const;
    // Whether the canvas, not a control, has the keyboard focus.
    bool CanvasFocused() const { return FocusedControl() == nullptr; }

    TShape* CanvasFrame;
    TImage* Canvas;
    TShape* ActualFrame;
    TImage* Actual;
    std::array<TShape*, 4> Swatches{};
    TShape* DrawingSwatch;
    TShape* SecondSwatch;
    TLabel* Status;
    TRadioGroup* Tools;
    TRadioGroup* DrawingGrey;
    TRadioGroup* SecondGrey;
    TCheckBox* FilledRectangles;
    TCheckBox* Grid;
    TCheckBox* TextOutline;
    TRadioGroup* Font;
    TRadioGroup* Scale;
    TButton* InvertButton;
    TButton* SwapButton;
    TButton* FlipHorizontalButton;
    TButton* FlipVerticalButton;
    TButton* ZoomInButton;
    TButton* ZoomOutButton;
    TButton* UndoButton;
    TButton* RedoButton;
    TButton* OkButton;
    TButton* CancelButton;

private:
    bool KeyPressed(const TKeyPress& key);
    bool CanvasKey(const TKeyPress& key);
    void KeyReleased(const TKeyPress& key);
    bool Typed(const std::string& text);
    void Mouse(const TMouseEvent& event);
    // Runs an action of the editor, then shows the result and the settings.
    void Act(const std::function<void()>& action);
    void Show();
    void Paint();
    void ScrollToCursor();

    imaging::TouchUp editor_;
    int zoom_ = StartZoom;
    // The canvas's size: the whole picture at the start zoom.
    int viewWidth_ = 0;
    int viewHeight_ = 0;
    bool grid_ = true;
    // The canvas's first shown screen pixel when the picture is larger than
    // the view (zoomed in beyond it).
    int scrollX_ = 0;
    int scrollY_ = 0;
    bool pressed_ = false;
    // What the canvas showed when it was last painted.
    struct Painted {
        imaging::Levels levels;
        imaging::Point cursor;
        int zoom;
        int scrollX;
        int scrollY;
        bool grid;
        std::optional<imaging::PixelRect> selection;
        std::optional<imaging::PixelRect> selecting;
        std::optional<imaging::PixelRect> caret;
    };
    std::optional<Painted> painted_;
};

// Runs a change of the entry as a step of the history of changes.
using TouchUpStepRunner = std::function<void(const std::function<void()>& change)>;

// Adds "Touch up..." to the pictures' menus, and opens it too by a double
// click on a picture. OK stores the picture in the slot through the slot
// codec, as one change that asStep runs; nothing when it is unchanged.
void AttachTouchUp(TForm1& window, SlotMenus& menus, TouchUpStepRunner asStep);
