// The Touch up editor's tools over the slot's levels, and its history.
#include "imaging/TouchUp.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace imaging {

namespace {

// The lightest of the levels 0 to 3; lifting a selection leaves it where the pixels were.
constexpr std::uint8_t White = 3;

std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * TargetWidth + static_cast<std::size_t>(x);
}

// Copies only the part of the floating rectangle that lies on the slot, mapping each slot pixel
// back by place's corner: with place.x = -2, slot column 0 takes the selection's column 2.
void LayOn(Levels& levels, const Floating& floating) {
    const PixelRect& place = floating.place;
    const PixelRect inside = ClipToSlot(place);
    for (int y = inside.y; y < inside.y + inside.height; ++y) {
        for (int x = inside.x; x < inside.x + inside.width; ++x) {
            levels[Index(x, y)] = floating.pixels[static_cast<std::size_t>(y - place.y) *
                                                      static_cast<std::size_t>(place.width) +
                                                  static_cast<std::size_t>(x - place.x)];
        }
    }
}

// 3 - level swaps 0 with 3 and 1 with 2.
void InvertPixels(Floating& floating) {
    for (auto& level : floating.pixels) {
        level = static_cast<std::uint8_t>(3 - level);
    }
}

void FlipPixelsHorizontally(Floating& floating) {
    const auto width = static_cast<std::ptrdiff_t>(floating.place.width);
    // pixels holds whole rows of place.width, so stepping by width lands on end() after the last
    // row.
    for (auto row = floating.pixels.begin(); row != floating.pixels.end(); row += width) {
        std::reverse(row, row + width);
    }
}

void FlipPixelsVertically(Floating& floating) {
    const auto width = static_cast<std::ptrdiff_t>(floating.place.width);
    auto top = floating.pixels.begin();
    auto bottom = floating.pixels.end() - width;
    // Swaps the outermost remaining rows and steps inward; with an odd height the middle row
    // stays.
    while (top < bottom) {
        std::swap_ranges(top, top + width, bottom);
        top += width;
        bottom -= width;
    }
}

// Where a selection may float: at least one of its pixels stays on the slot,
// so that it can always be seen and brought back.
PixelRect Kept(PixelRect place) {
    // A width of 10 allows x from -9, covering columns -9 to 0, up to TargetWidth - 1, where only
    // its first column shows.
    place.x = std::clamp(place.x, 1 - place.width, TargetWidth - 1);
    place.y = std::clamp(place.y, 1 - place.height, TargetHeight - 1);
    return place;
}

}  // namespace

Levels Flatten(const EditState& state) {
    Levels levels = state.base;
    if (state.floating) {
        LayOn(levels, *state.floating);
    }
    return levels;
}

// A limit of 0 is raised to 1, so a Push leaves at least one step to undo.
EditSteps::EditSteps(EditState start, std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {
    states_.push_back(std::move(start));
}

void EditSteps::Push(EditState next) {
    // Drops the undone steps after the current one before the new step goes in.
    states_.resize(index_ + 1);
    states_.push_back(std::move(next));
    // limit counts undo steps, so limit + 1 states are kept: with limit 2, states a b c and a Push
    // of d leave b c d with index 2.
    if (states_.size() > limit_ + 1) {
        states_.erase(states_.begin());
    }
    index_ = states_.size() - 1;
}

void EditSteps::Replace(EditState state) {
    // The step's old content is lost, and Undo goes to the step before it.
    states_[index_] = std::move(state);
}

bool EditSteps::Undo() {
    if (!CanUndo()) {
        return false;
    }
    --index_;
    return true;
}

bool EditSteps::Redo() {
    if (!CanRedo()) {
        return false;
    }
    ++index_;
    return true;
}

// steps_ starts with the picture and no selection; CheckGrey then checks every level.
TouchUp::TouchUp(const Levels& picture) : original_(picture), steps_(EditState{picture, {}}) {
    for (std::uint8_t level : picture) {
        CheckGrey(level);
    }
}

void TouchUp::SetTool(Tool tool) {
    // A press under way is dropped, not finished.
    press_.reset();
    if (tool != Tool::Select) {
        PutDown();
    }
    if (tool != Tool::Text) {
        PutTextIn();
    }
    tool_ = tool;
}

void TouchUp::SetGrey(std::uint8_t grey) {
    CheckGrey(grey);
    grey_ = grey;
}

void TouchUp::SetSecondGrey(std::uint8_t grey) {
    CheckGrey(grey);
    secondGrey_ = grey;
}

void TouchUp::SwapGreys() {
    std::swap(grey_, secondGrey_);
}

void TouchUp::SetFontIndex(std::size_t index) {
    // An index past the end of PixelFonts() selects its last font.
    font_ = std::min(index, PixelFonts().size() - 1);
}

void TouchUp::SetTextScale(int scale) {
    scale_ = std::clamp(scale, 1, 3);
}

TextStyle TouchUp::Style() const {
    TextStyle style;
    style.font = &PixelFonts()[font_];
    style.scale = scale_;
    style.grey = grey_;
    // Outlined text uses the second grey; without outline_, the style carries no outline.
    if (outline_) {
        style.outline = secondGrey_;
    }
    return style;
}

void TouchUp::PutDown() {
    const EditState& current = steps_.Current();
    if (current.floating) {
        // Putting down changes nothing that shows, so it replaces the current step instead of
        // adding one.
        steps_.Replace(EditState{Flatten(current), {}});
    }
}

void TouchUp::FinishUnderWay() {
    press_.reset();
    PutTextIn();
}

void TouchUp::Press(Point p, Button button, bool shift) {
    const std::uint8_t grey = button == Button::Left ? grey_ : secondGrey_;
    press_.reset();
    // The cursor follows only presses inside the slot.
    if (InSlot(p)) {
        cursor_ = p;
    }
    // Any tool but Select puts a floating selection down first, so base below already holds it.
    if (tool_ != Tool::Select) {
        PutDown();
    }
    const Levels base = steps_.Current().base;
    switch (tool_) {
        case Tool::Pencil: {
            PressState stroke{PressKind::Stroke, grey, p, p, false, base};
            // lastPencil_ outlives the press, so Shift joins this press to where the last stroke
            // ended.
            if (shift && lastPencil_) {
                DrawLine(stroke.working, *lastPencil_, p, grey);
            } else {
                SetPoint(stroke.working, p, grey);
            }
            press_ = stroke;
            lastPencil_ = p;
            break;
        }
        case Tool::Line:
        case Tool::Rectangle:
            // A shape keeps no working copy: Shown and Release draw it from start to last over the
            // current base.
            press_ = PressState{PressKind::Shape, grey, p, p, false, {}};
            break;
        case Tool::Select: {
            const EditState& current = steps_.Current();
            // Pressing inside the floating selection drags it; pressing anywhere else puts it down
            // and starts a new rectangle.
            if (current.floating && current.floating->place.Contains(p)) {
                press_ = PressState{PressKind::Drag, grey, p, p, false, {}};
            } else {
                PutDown();
                press_ = PressState{PressKind::Span, grey, p, p, false, {}};
            }
            break;
        }
        case Tool::Fill: {
            Levels filled = base;
            // A step is added only when FloodFill returns true.
            if (FloodFill(filled, p, grey)) {
                steps_.Push(EditState{filled, {}});
            }
            break;
        }
        case Tool::Pick:
            if (InSlot(p)) {
                // Reads what shows, the floating selection and typed text included, and sets the
                // grey of the pressed button.
                const std::uint8_t picked = LevelAt(Shown(), p);
                (button == Button::Left ? grey_ : secondGrey_) = picked;
            }
            break;
        case Tool::Text:
            // Text being typed is put in first; a press outside the slot sets no new anchor, which
            // ends the typing.
            PutTextIn();
            if (InSlot(p)) {
                textAt_ = p;
            }
            break;
    }
}

void TouchUp::Move(Point p) {
    if (!press_) {
        return;
    }
    if (press_->kind == PressKind::Stroke) {
        // Joining last to p with a line leaves no gaps when the pointer jumps several pixels
        // between moves.
        DrawLine(press_->working, press_->last, p, press_->grey);
        lastPencil_ = p;
    }
    // Shapes, drags and spans read last as their far end.
    press_->last = p;
    if (InSlot(p)) {
        cursor_ = p;
    }
}

void TouchUp::Release(Point p) {
    if (!press_) {
        return;
    }
    // The release point counts as a last move.
    Move(p);
    PressState done = std::move(*press_);
    // press_ is cleared before the steps change, so MoveSelectionBy and Selection see no drag
    // under way.
    press_.reset();
    const EditState& current = steps_.Current();
    switch (done.kind) {
        case PressKind::Stroke:
            // A stroke that changed no pixel adds no step.
            if (done.working != current.base) {
                steps_.Push(EditState{done.working, {}});
            }
            break;
        case PressKind::Shape: {
            Levels drawn = current.base;
            // tool_ cannot change during a press, since SetTool drops the press.
            if (tool_ == Tool::Line) {
                DrawLine(drawn, done.start, done.last, done.grey);
            } else {
                DrawRectangle(drawn, done.start, done.last, done.grey, filled_);
            }
            if (drawn != current.base) {
                steps_.Push(EditState{drawn, {}});
            }
            break;
        }
        case PressKind::Drag:
            MoveSelectionBy(done.last.x - done.start.x, done.last.y - done.start.y);
            break;
        case PressKind::Span: {
            if (done.start == done.last) {
                break;  // a click without a drag selects nothing
            }
            // Only the part of the spanned rectangle that lies on the slot is lifted.
            const PixelRect place = ClipToSlot(Spanned(done.start, done.last));
            if (place.Empty()) {
                break;
            }
            // Lifting changes nothing that shows, so it is no step of its own:
            // the current step now holds the selection.
            EditState lifted = current;
            Floating floating{place, {}};
            floating.pixels.reserve(static_cast<std::size_t>(place.width) *
                                    static_cast<std::size_t>(place.height));
            // Pixels are copied row by row from the top, as Floating's layout needs, and each is
            // whitened beneath.
            for (int y = place.y; y < place.y + place.height; ++y) {
                for (int x = place.x; x < place.x + place.width; ++x) {
                    floating.pixels.push_back(lifted.base[Index(x, y)]);
                    lifted.base[Index(x, y)] = White;
                }
            }
            lifted.floating = std::move(floating);
            steps_.Replace(std::move(lifted));
            break;
        }
    }
}

void TouchUp::MoveSelectionBy(int dx, int dy) {
    const EditState& current = steps_.Current();
    if (!current.floating || (dx == 0 && dy == 0)) {
        return;
    }
    EditState moved = current;
    PixelRect& place = moved.floating->place;
    // Kept keeps at least one pixel on the slot; when clamping leaves the place as it was, no step
    // is added.
    place = Kept({place.x + dx, place.y + dy, place.width, place.height});
    if (moved != current) {
        steps_.Push(std::move(moved));
    }
}

void TouchUp::MoveCursor(int dx, int dy) {
    // With Select and a standing selection, the arrows move the selection, and the cursor moves by
    // as much as the selection really did after clamping.
    if (!press_ && tool_ == Tool::Select && steps_.Current().floating) {
        const PixelRect before = steps_.Current().floating->place;
        MoveSelectionBy(dx, dy);
        const PixelRect after = steps_.Current().floating->place;
        cursor_ = ClampToSlot({cursor_.x + after.x - before.x, cursor_.y + after.y - before.y});
        return;
    }
    cursor_ = ClampToSlot({cursor_.x + dx, cursor_.y + dy});
    // A press begun by Space follows the cursor, extending a stroke or moving a shape's second
    // corner.
    if (press_ && press_->keyboard) {
        Move(cursor_);
    }
}

void TouchUp::SpaceDown(bool shift) {
    switch (tool_) {
        case Tool::Pencil:
            // The pencil draws while Space is held and SpaceUp releases it; a Pencil press always
            // sets press_.
            if (!press_) {
                Press(cursor_, Button::Left, shift);
                press_->keyboard = true;
            }
            break;
        case Tool::Line:
        case Tool::Rectangle:
        case Tool::Select:
            // These tools take two presses of Space: the first sets the start at the cursor, and
            // the second releases there.
            if (press_ && press_->keyboard) {
                Release(cursor_);
            } else {
                Press(cursor_, Button::Left, shift);
                if (press_) {
                    press_->keyboard = true;
                }
            }
            break;
        case Tool::Fill:
        case Tool::Pick:
        case Tool::Text:
            // Fill, Pick and Text act on a single click at the cursor.
            Press(cursor_, Button::Left, shift);
            Release(cursor_);
            break;
    }
}

void TouchUp::SpaceUp() {
    // Only a stroke ends when Space is let go; shapes and spans wait for the second press.
    if (press_ && press_->keyboard && press_->kind == PressKind::Stroke) {
        Release(cursor_);
    }
}

void TouchUp::Type(std::string_view utf8) {
    if (!textAt_) {
        return;
    }
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and 0x7F are dropped, while bytes from 0x80 up pass, so multibyte UTF-8
        // characters stay whole.
        if (byte >= 0x20 && byte != 0x7F) {
            text_.push_back(c);
        }
    }
}

void TouchUp::Backspace() {
    if (text_.empty()) {
        return;
    }
    // Back over the continuation bytes to the start of the last character.
    std::size_t end = text_.size() - 1;
    // Example: "aé" is 61 C3 A9, so end moves from 2 to 1, where C3 is no continuation byte, and
    // erasing from there leaves "a".
    while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) {
        --end;
    }
    text_.erase(end);
}

void TouchUp::PutTextIn() {
    if (textAt_ && !text_.empty()) {
        // The selection is put down first so the text is drawn over it; text that changes no pixel
        // adds no step.
        PutDown();
        Levels written = steps_.Current().base;
        DrawText(written, *textAt_, text_, Style());
        if (written != steps_.Current().base) {
            steps_.Push(EditState{written, {}});
        }
    }
    // The anchor and the text are cleared in every case.
    textAt_.reset();
    text_.clear();
}

std::optional<PixelRect> TouchUp::TextCaret() const {
    if (!textAt_) {
        return std::nullopt;
    }
    const TextStyle style = Style();
    const TextSize size = MeasureText(text_, style);
    // The caret stands just right of the last cell, as tall as a cell even before anything is
    // typed.
    return PixelRect{textAt_->x + size.width, textAt_->y, 1, size.height};
}

bool TouchUp::Escape() {
    // The innermost thing under way goes first: a press, then typed text (dropped, not put in),
    // then a standing selection.
    if (press_) {
        press_.reset();
        return true;
    }
    if (textAt_) {
        textAt_.reset();
        text_.clear();
        return true;
    }
    if (steps_.Current().floating) {
        PutDown();
        return true;
    }
    return false;
}

std::optional<PixelRect> TouchUp::Selection() const {
    const EditState& current = steps_.Current();
    if (!current.floating) {
        return std::nullopt;
    }
    PixelRect place = current.floating->place;
    // During a drag, the rectangle shows where it would land, clamped as MoveSelectionBy will
    // clamp it.
    if (press_ && press_->kind == PressKind::Drag) {
        place.x += press_->last.x - press_->start.x;
        place.y += press_->last.y - press_->start.y;
    }
    return Kept(place);
}

std::optional<PixelRect> TouchUp::Selecting() const {
    if (!press_ || press_->kind != PressKind::Span) {
        return std::nullopt;
    }
    return Spanned(press_->start, press_->last);
}

bool TouchUp::Copy() {
    if (!steps_.Current().floating) {
        return false;
    }
    // The selection's place is copied too; Paste replaces it with the cursor.
    clipboard_ = steps_.Current().floating;
    return true;
}

bool TouchUp::Paste() {
    if (!clipboard_) {
        return false;
    }
    // Anything under way is finished and a standing selection put down before the pasted pixels
    // float.
    FinishUnderWay();
    PutDown();
    // The tool is set directly, because SetTool would put the new selection down.
    tool_ = Tool::Select;
    EditState pasted = steps_.Current();
    pasted.floating = clipboard_;
    pasted.floating->place.x = cursor_.x;
    pasted.floating->place.y = cursor_.y;
    // Unlike a lift, a paste changes what shows, so it is a step of its own.
    steps_.Push(std::move(pasted));
    return true;
}

bool TouchUp::Delete() {
    press_.reset();
    if (!steps_.Current().floating) {
        return false;
    }
    // A lifted selection left white beneath it; a pasted one covered the
    // picture, which shows again.
    steps_.Push(EditState{steps_.Current().base, {}});
    return true;
}

void TouchUp::Transform(void (*whole)(Levels&), void (*pixels)(Floating&)) {
    press_.reset();
    // Typed text is put in first, so the transform takes it in.
    PutTextIn();
    EditState next = steps_.Current();
    // When a selection floats, only its pixels change; otherwise the whole base does.
    if (next.floating) {
        pixels(*next.floating);
    } else {
        whole(next.base);
    }
    // A transform that changes nothing, such as flipping a symmetric picture, adds no step.
    if (next != steps_.Current()) {
        steps_.Push(std::move(next));
    }
}

void TouchUp::Invert() {
    Transform(imaging::Invert, InvertPixels);
}

void TouchUp::FlipHorizontally() {
    Transform(imaging::FlipHorizontally, FlipPixelsHorizontally);
}

void TouchUp::FlipVertically() {
    Transform(imaging::FlipVertically, FlipPixelsVertically);
}

bool TouchUp::CanUndo() const {
    // Undo is possible while something is under way, because Undo drops it.
    return press_ || textAt_ || steps_.CanUndo();
}

bool TouchUp::Undo() {
    // Something under way is dropped without moving through the history.
    if (press_ || textAt_) {
        press_.reset();
        textAt_.reset();
        text_.clear();
        return true;
    }
    return steps_.Undo();
}

bool TouchUp::Redo() {
    // A press or typed text is dropped, not put in, before redoing.
    press_.reset();
    textAt_.reset();
    text_.clear();
    return steps_.Redo();
}

Levels TouchUp::Shown() const {
    const EditState& current = steps_.Current();
    Levels shown = current.base;
    // Layers from the bottom: the base or the stroke so far, the shape being drawn, the selection
    // at its live place, then the typed text.
    if (press_ && press_->kind == PressKind::Stroke) {
        shown = press_->working;
    }
    if (press_ && press_->kind == PressKind::Shape) {
        if (tool_ == Tool::Line) {
            DrawLine(shown, press_->start, press_->last, press_->grey);
        } else {
            DrawRectangle(shown, press_->start, press_->last, press_->grey, filled_);
        }
    }
    if (current.floating) {
        Floating floating = *current.floating;
        // Selection() has a value whenever floating does, and it includes any drag offset.
        floating.place = *Selection();
        LayOn(shown, floating);
    }
    if (textAt_ && !text_.empty()) {
        DrawText(shown, *textAt_, text_, Style());
    }
    return shown;
}

Levels TouchUp::Result() const {
    // Uses the stored selection place, with no drag offset and no shape being drawn.
    Levels result = Flatten(steps_.Current());
    if (textAt_ && !text_.empty()) {
        DrawText(result, *textAt_, text_, Style());
    }
    return result;
}

}  // namespace imaging
