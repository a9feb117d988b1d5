// The Touch up editor's picture and tools, without a window: what a press,
// a drag, a key or a typed text does to the slot's 96 x 77 levels, the
// selection that floats above them, and the editor's own undo history. The
// dialog of each system turns its pointer and keys into these calls and
// paints Shown(); the tests drive the same calls. Standard library only.
#pragma once

#include "imaging/Drawing.h"
#include "imaging/PixelFont.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imaging {

enum class Tool { Pencil, Line, Rectangle, Fill, Select, Text, Pick };

// The left button draws with the drawing grey, the right one with the second.
enum class Button { Left, Right };

// Pixels lifted off the picture by a selection, or pasted: a rectangle at a
// place that may lie partly outside the slot while it floats. It keeps all its
// pixels there; what lies outside is cut only when it is put down.
struct Floating {
    PixelRect place;
    std::vector<std::uint8_t> pixels;  // place.width x place.height, rows from the top
    friend bool operator==(const Floating&, const Floating&) = default;
};

// What one step of the editor's history holds: the picture beneath, and the
// floating selection above it, if any.
struct EditState {
    Levels base{};
    std::optional<Floating> floating;
    friend bool operator==(const EditState&, const EditState&) = default;
};

// The picture as it shows: the floating selection laid on the base, clipped.
Levels Flatten(const EditState& state);

// The editor's undo history: a list of states and the one shown. A new step
// drops the steps that were undone; beyond `limit` steps the oldest go.
class EditSteps {
public:
    explicit EditSteps(EditState start, std::size_t limit = 1000);

    const EditState& Current() const { return states_[index_]; }
    void Push(EditState next);      // a new step
    void Replace(EditState state);  // the current step changed in place
    bool CanUndo() const { return index_ > 0; }
    bool CanRedo() const { return index_ + 1 < states_.size(); }
    bool Undo();
    bool Redo();

private:
    std::vector<EditState> states_;
    std::size_t index_ = 0;
    std::size_t limit_;
};

class TouchUp {
public:
    // Throws std::invalid_argument for a level above 3.
    explicit TouchUp(const Levels& picture);

    // --- Settings.
    Tool CurrentTool() const { return tool_; }
    // Finishes what the old tool had under way: a selection is put down, a
    // typed text put in, a shape being drawn dropped.
    void SetTool(Tool tool);
    std::uint8_t Grey() const { return grey_; }
    std::uint8_t SecondGrey() const { return secondGrey_; }
    void SetGrey(std::uint8_t grey);  // both throw std::invalid_argument above 3
    void SetSecondGrey(std::uint8_t grey);
    void SwapGreys();
    bool FilledRectangles() const { return filled_; }
    void SetFilledRectangles(bool filled) { filled_ = filled; }
    std::size_t FontIndex() const { return font_; }
    void SetFontIndex(std::size_t index);  // into PixelFonts(); beyond: the last
    int TextScale() const { return scale_; }
    void SetTextScale(int scale);  // clamped to 1 .. 3
    bool TextOutline() const { return outline_; }
    void SetTextOutline(bool outline) { outline_ = outline; }

    // --- The pointer, in slot pixels (outside the slot is clipped).
    void Press(Point p, Button button, bool shift = false);
    void Move(Point p);
    void Release(Point p);
    bool PressUnderWay() const { return press_.has_value(); }

    // --- The keyboard cursor, a pixel of the slot, (0, 0) at the start. A
    // press follows it: Space acts at it as the left button would.
    Point Cursor() const { return cursor_; }
    // The arrow keys: moves the cursor, and what is under way with it (a
    // stroke, a shape's second corner); with the Select tool a selection that
    // stands is moved instead, the cursor along.
    void MoveCursor(int dx, int dy);
    void SpaceDown(bool shift = false);
    void SpaceUp();

    // --- Text, placed by a press of the Text tool.
    bool TextUnderWay() const { return textAt_.has_value(); }
    const std::string& Text() const { return text_; }
    void Type(std::string_view utf8);  // control characters are left out
    void Backspace();                  // the last character
    void PutTextIn();                  // the text becomes pixels, one step
    // Where the next character goes (the text's cell height tall).
    std::optional<PixelRect> TextCaret() const;

    // Drops what is under way: a shape or stroke being drawn, a text being
    // typed; a selection that stands is put down. False when nothing was.
    bool Escape();

    // --- The selection.
    std::optional<PixelRect> Selection() const;  // where it floats now
    std::optional<PixelRect> Selecting() const;  // a rectangle being spanned
    bool Copy();    // the selection's pixels to the editor's own clipboard
    bool Paste();   // them as a new floating selection at the cursor
    bool Delete();  // the selection dropped: what it covered becomes white
    // Of the selection, or of the whole picture when nothing is selected.
    void Invert();
    void FlipHorizontally();
    void FlipVertically();

    // --- History and results.
    bool CanUndo() const;
    bool CanRedo() const { return steps_.CanRedo(); }
    bool Undo();  // first drops what is under way, as Escape would
    bool Redo();
    const Levels& Original() const { return original_; }
    // What the canvas shows: the picture, the selection, the shape being
    // drawn and the text being typed.
    Levels Shown() const;
    // What OK stores: the picture with the selection put down and a typed text
    // put in; a shape still being drawn is left out.
    Levels Result() const;
    bool Changed() const { return Result() != original_; }

private:
    enum class PressKind { Stroke, Shape, Span, Drag };
    struct PressState {
        PressKind kind;
        std::uint8_t grey;
        Point start;
        Point last;
        bool keyboard;
        Levels working{};  // the stroke so far
    };

    TextStyle Style() const;
    void PutDown();
    void FinishUnderWay();
    void Transform(void (*whole)(Levels&), void (*pixels)(Floating&));
    void MoveSelectionBy(int dx, int dy);

    Levels original_;
    EditSteps steps_;
    Tool tool_ = Tool::Pencil;
    std::uint8_t grey_ = 0;
    std::uint8_t secondGrey_ = 3;
    bool filled_ = false;
    std::size_t font_ = 1;
    int scale_ = 1;
    bool outline_ = false;
    Point cursor_{};
    std::optional<Point> lastPencil_;
    std::optional<PressState> press_;
    std::optional<Point> textAt_;
    std::string text_;
    std::optional<Floating> clipboard_;
};

}  // namespace imaging
