#include "app/TouchUpDialog.h"

#include "app/SlotControls.h"
#include "app/SlotMenus.h"
#include "app/SlotPictures.h"
#include "app/Unit1.h"
#include "section/SlotCodec.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using imaging::Point;
using imaging::TargetHeight;
using imaging::TargetWidth;
using imaging::Tool;

constexpr int Margin = 8;
// The canvas shows the whole slot at the start zoom; closer in, the part
// around the cursor.
constexpr int ViewWidth = TargetWidth * TTouchUpDialog::StartZoom;
constexpr int ViewHeight = TargetHeight * TTouchUpDialog::StartZoom;
constexpr int ColumnA = Margin + ViewWidth + 2 + 12;
constexpr int ColumnB = ColumnA + 118;
constexpr int ColumnWidth = 112;

// Around the picture where it is smaller than the view: no grey of the slot.
constexpr std::uint32_t Backdrop = 0xFF48505Au;
// The grid over each grey: a bluish tint of it, so a line shows on every
// grey and is never taken for one.
constexpr std::array<std::uint32_t, 4> GridColours = {0xFF303048u, 0xFF60609Cu, 0xFF9494C8u,
                                                      0xFFC4C4ECu};
constexpr std::uint32_t CursorColour = 0xFFE00000u;
constexpr std::uint32_t SelectionColour = 0xFF0060FFu;

const Tool ToolOrder[] = {Tool::Pencil, Tool::Line, Tool::Rectangle, Tool::Fill,
                          Tool::Select, Tool::Text, Tool::Pick};

int ToolIndex(Tool tool) {
    const auto* at = std::find(std::begin(ToolOrder), std::end(ToolOrder), tool);
    return static_cast<int>(at - std::begin(ToolOrder));
}

TColorValue SwatchColour(std::uint8_t level) {
    return static_cast<TColorValue>(SlotPalette[level & 3]);
}

int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The dashed outline of a screen rectangle, inside its edges.
void DashedFrame(TPixelBuffer& view, int left, int top, int width, int height,
                 std::uint32_t colour) {
    auto dot = [&](int x, int y, int along) {
        if (view.Contains(x, y)) {
            view.At(x, y) = (along / 3) % 2 == 0 ? colour : 0xFFFFFFFFu;
        }
    };
    for (int i = 0; i < width; ++i) {
        dot(left + i, top, i);
        dot(left + i, top + height - 1, i);
    }
    for (int i = 0; i < height; ++i) {
        dot(left, top + i, i);
        dot(left + width - 1, top + i, i);
    }
}

void Frame(TPixelBuffer& view, int left, int top, int width, int height, std::uint32_t colour) {
    for (int i = 0; i < width; ++i) {
        for (int y : {top, top + height - 1}) {
            if (view.Contains(left + i, y)) {
                view.At(left + i, y) = colour;
            }
        }
    }
    for (int i = 0; i < height; ++i) {
        for (int x : {left, left + width - 1}) {
            if (view.Contains(x, top + i)) {
                view.At(x, top + i) = colour;
            }
        }
    }
}

}  // namespace

TTouchUpDialog::TTouchUpDialog(const imaging::Levels& picture) : editor_(picture) {
    SetCaption("Touch up");
    SetClientSize(ColumnB + ColumnWidth + Margin, 545);
    SetFocusFormAtShow(true);

    CanvasFrame = AddGraphic<TShape>();
    CanvasFrame->SetBounds(Margin, Margin, ViewWidth + 2, ViewHeight + 2);
    Canvas = AddGraphic<TImage>();
    Canvas->SetBounds(Margin + 1, Margin + 1, ViewWidth, ViewHeight);
    ActualFrame = AddGraphic<TShape>();
    ActualFrame->SetBounds(ColumnA, Margin, TargetWidth + 2, TargetHeight + 2);
    Actual = AddGraphic<TImage>();
    Actual->SetBounds(ColumnA + 1, Margin + 1, TargetWidth, TargetHeight);

    const TFont font = DefaultControlFont();
    auto label = [&](const std::string& text, int left, int top) {
        TLabel* l = AddGraphic<TLabel>();
        l->SetBounds(left, top, 0, 14);
        l->SetFont(font);
        l->SetCaption(text);
        return l;
    };
    // The four greys to click (left: drawing grey, right: second grey), and
    // the two chosen, the drawing grey over the second.
    for (std::size_t i = 0; i < Swatches.size(); ++i) {
        Swatches[i] = AddGraphic<TShape>();
        Swatches[i]->SetBounds(ColumnB + static_cast<int>(i) * 28, Margin, 24, 24);
        Swatches[i]->SetBrushColor(SwatchColour(static_cast<std::uint8_t>(i)));
    }
    SecondSwatch = AddGraphic<TShape>();
    SecondSwatch->SetBounds(ColumnB + 16, Margin + 44, 32, 32);
    DrawingSwatch = AddGraphic<TShape>();
    DrawingSwatch->SetBounds(ColumnB, Margin + 32, 32, 32);
    label("Tools", ColumnA, 94);
    label("Drawing grey", ColumnB, 94);
    label("Second grey", ColumnB, 196);
    label("Font", ColumnA, 316);
    label("Text scale", ColumnB, 316);
    Status = label("", Margin, Margin + ViewHeight + 8);

    // Windowed controls in tab order; the canvas comes before the first and
    // after the last.
    Tools = new TRadioGroup(*this,
                            {"Pencil (P)", "Line (L)", "Rectangle (R)", "Fill (F)", "Select (S)",
                             "Text (T)", "Pick grey (K)"},
                            ColumnA, 108, ColumnWidth, 136);
    DrawingGrey =
        new TRadioGroup(*this, {"Black (1)", "Dark grey (2)", "Light grey (3)", "White (4)"},
                        ColumnB, 108, ColumnWidth, 82);
    SecondGrey = new TRadioGroup(*this, {"Black", "Dark grey", "Light grey", "White"}, ColumnB, 210,
                                 ColumnWidth, 82);
    FilledRectangles = new TCheckBox(*this, "Filled (Shift+R)", ColumnA, 250, ColumnWidth, 20);
    Grid = new TCheckBox(*this, "Grid (G)", ColumnA, 272, ColumnWidth, 20);
    TextOutline = new TCheckBox(*this, "Text outline", ColumnB, 296, ColumnWidth, 20);
    Font = new TRadioGroup(*this, {"4 x 6", "5 x 7", "6 x 10"}, ColumnA, 330, ColumnWidth, 64);
    Scale = new TRadioGroup(*this, {"1x", "2x", "3x"}, ColumnB, 330, ColumnWidth, 64);
    InvertButton = new TButton(*this, "Invert (I)", ColumnA, 402, ColumnWidth, 23);
    SwapButton = new TButton(*this, "Swap greys (X)", ColumnB, 402, ColumnWidth, 23);
    FlipHorizontalButton = new TButton(*this, "Flip horizontal (H)", ColumnA, 428, ColumnWidth, 23);
    FlipVerticalButton = new TButton(*this, "Flip vertical (V)", ColumnB, 428, ColumnWidth, 23);
    ZoomInButton = new TButton(*this, "Zoom in (+)", ColumnA, 454, ColumnWidth, 23);
    ZoomOutButton = new TButton(*this, "Zoom out (-)", ColumnB, 454, ColumnWidth, 23);
    UndoButton = new TButton(*this, "Undo", ColumnA, 480, ColumnWidth, 23);
    RedoButton = new TButton(*this, "Redo", ColumnB, 480, ColumnWidth, 23);
    const int buttons = 512;
    OkButton = new TButton(*this, "OK", ColumnB - 36, buttons, 72, 25);
    CancelButton = new TButton(*this, "Cancel", ColumnB + ColumnWidth - 72, buttons, 72, 25);

    // What a screen reader says of the controls that show no text of their
    // own; the buttons and check boxes are named by their captions.
    Canvas->SetAccessibleName("Canvas");
    Canvas->SetAccessibleDescription(
        "The picture enlarged, to draw on with the mouse, or with the arrow keys and Space");
    Actual->SetAccessibleName("Picture at its size");
    Actual->SetAccessibleDescription("The picture as the phone shows it");
    static const char* const greyNames[] = {"Black", "Dark grey", "Light grey", "White"};
    for (std::size_t i = 0; i < Swatches.size(); ++i) {
        Swatches[i]->SetAccessibleName(std::string(greyNames[i]) + " swatch");
        Swatches[i]->SetAccessibleDescription(
            "Left click: the drawing grey; right click: the second grey");
    }
    Tools->SetAccessibleName("Tools");
    DrawingGrey->SetAccessibleName("Drawing grey");
    SecondGrey->SetAccessibleName("Second grey");
    Font->SetAccessibleName("Font");
    Scale->SetAccessibleName("Text scale");

    Tools->SetOnClick(
        [this] { Act([this] { editor_.SetTool(ToolOrder[std::max(0, Tools->ItemIndex())]); }); });
    DrawingGrey->SetOnClick([this] {
        Act([this] {
            editor_.SetGrey(static_cast<std::uint8_t>(std::max(0, DrawingGrey->ItemIndex())));
        });
    });
    SecondGrey->SetOnClick([this] {
        Act([this] {
            editor_.SetSecondGrey(static_cast<std::uint8_t>(std::max(0, SecondGrey->ItemIndex())));
        });
    });
    FilledRectangles->SetOnClick(
        [this] { Act([this] { editor_.SetFilledRectangles(FilledRectangles->Checked()); }); });
    Grid->SetOnClick([this] { Act([this] { grid_ = Grid->Checked(); }); });
    TextOutline->SetOnClick(
        [this] { Act([this] { editor_.SetTextOutline(TextOutline->Checked()); }); });
    Font->SetOnClick([this] {
        Act([this] {
            editor_.SetFontIndex(static_cast<std::size_t>(std::max(0, Font->ItemIndex())));
        });
    });
    Scale->SetOnClick([this] { Act([this] { editor_.SetTextScale(Scale->ItemIndex() + 1); }); });
    InvertButton->SetOnClick([this] { Act([this] { editor_.Invert(); }); });
    SwapButton->SetOnClick([this] { Act([this] { editor_.SwapGreys(); }); });
    FlipHorizontalButton->SetOnClick([this] { Act([this] { editor_.FlipHorizontally(); }); });
    FlipVerticalButton->SetOnClick([this] { Act([this] { editor_.FlipVertically(); }); });
    ZoomInButton->SetOnClick([this] { SetZoom(zoom_ + 1); });
    ZoomOutButton->SetOnClick([this] { SetZoom(zoom_ - 1); });
    UndoButton->SetOnClick([this] { Act([this] { editor_.Undo(); }); });
    RedoButton->SetOnClick([this] { Act([this] { editor_.Redo(); }); });
    SetDefaultButton(OkButton);
    OkButton->SetOnClick([this] { SetModalResult(mrOk); });
    CancelButton->SetOnClick([this] { SetModalResult(mrCancel); });
    AddKeyHandler([this](const TKeyPress& key) { return KeyPressed(key); });
    AddKeyReleaseHandler([this](const TKeyPress& key) { KeyReleased(key); });
    AddTextHandler([this](const std::string& text) { return Typed(text); });
    AddMouseHandler([this](const TMouseEvent& event) { Mouse(event); });
    Show();
}

void TTouchUpDialog::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
    ScrollToCursor();
    Show();
}

Point TTouchUpDialog::PixelAt(int x, int y) const {
    const int imageWidth = TargetWidth * zoom_;
    const int imageHeight = TargetHeight * zoom_;
    const int offsetX = imageWidth <= ViewWidth ? (ViewWidth - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= ViewHeight ? (ViewHeight - imageHeight) / 2 : -scrollY_;
    const TRect& view = Canvas->BoundsRect();
    return {FloorDiv(x - view.Left - offsetX, zoom_), FloorDiv(y - view.Top - offsetY, zoom_)};
}

Point TTouchUpDialog::PointOf(Point pixel) const {
    const int imageWidth = TargetWidth * zoom_;
    const int imageHeight = TargetHeight * zoom_;
    const int offsetX = imageWidth <= ViewWidth ? (ViewWidth - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= ViewHeight ? (ViewHeight - imageHeight) / 2 : -scrollY_;
    const TRect& view = Canvas->BoundsRect();
    return {view.Left + offsetX + pixel.x * zoom_ + zoom_ / 2,
            view.Top + offsetY + pixel.y * zoom_ + zoom_ / 2};
}

void TTouchUpDialog::ScrollToCursor() {
    const Point cursor = editor_.Cursor();
    auto follow = [this](int& scroll, int at, int image, int view) {
        if (image <= view) {
            scroll = 0;
            return;
        }
        const int left = at * zoom_;
        if (left < scroll) {
            scroll = left;
        } else if (left + zoom_ > scroll + view) {
            scroll = left + zoom_ - view;
        }
        scroll = std::clamp(scroll, 0, image - view);
    };
    follow(scrollX_, cursor.x, TargetWidth * zoom_, ViewWidth);
    follow(scrollY_, cursor.y, TargetHeight * zoom_, ViewHeight);
}

void TTouchUpDialog::Act(const std::function<void()>& action) {
    action();
    Show();
}

void TTouchUpDialog::Show() {
    // Only what changed is handed to the controls: a stroke's every move
    // comes here, and the native controls need not hear of it.
    auto choose = [](TRadioGroup* group, int index) {
        if (group->ItemIndex() != index) {
            group->SetItemIndex(index);
        }
    };
    auto check = [](TCheckBox* box, bool checked) {
        if (box->Checked() != checked) {
            box->SetChecked(checked);
        }
    };
    auto enable = [](TButton* button, bool enabled) {
        if (button->Enabled() != enabled) {
            button->SetEnabled(enabled);
        }
    };
    choose(Tools, ToolIndex(editor_.CurrentTool()));
    choose(DrawingGrey, editor_.Grey());
    choose(SecondGrey, editor_.SecondGrey());
    check(FilledRectangles, editor_.FilledRectangles());
    check(Grid, grid_);
    check(TextOutline, editor_.TextOutline());
    choose(Font, static_cast<int>(editor_.FontIndex()));
    choose(Scale, editor_.TextScale() - 1);
    if (DrawingSwatch->BrushColor() != SwatchColour(editor_.Grey())) {
        DrawingSwatch->SetBrushColor(SwatchColour(editor_.Grey()));
        Invalidate(DrawingSwatch->BoundsRect());
    }
    if (SecondSwatch->BrushColor() != SwatchColour(editor_.SecondGrey())) {
        SecondSwatch->SetBrushColor(SwatchColour(editor_.SecondGrey()));
        Invalidate(SecondSwatch->BoundsRect());
    }
    // A button that goes disabled with the focus on it hands the focus to the
    // canvas, so the keyboard is never left without a place.
    const bool canUndo = editor_.CanUndo();
    const bool canRedo = editor_.CanRedo();
    if ((!canUndo && FocusedControl() == UndoButton) ||
        (!canRedo && FocusedControl() == RedoButton)) {
        FocusForm();
    }
    enable(UndoButton, canUndo);
    enable(RedoButton, canRedo);
    enable(ZoomInButton, zoom_ < MaxZoom);
    enable(ZoomOutButton, zoom_ > MinZoom);
    const Point cursor = editor_.Cursor();
    const std::string status = "Zoom " + std::to_string(zoom_) + "x   Cursor " +
                               std::to_string(cursor.x) + ", " + std::to_string(cursor.y);
    if (Status->Caption() != status) {
        Invalidate(Status->BoundsRect());
        Status->SetCaption(status);
        Invalidate(Status->BoundsRect());
    }
    Paint();
}

void TTouchUpDialog::Paint() {
    const imaging::Levels shown = editor_.Shown();
    const int z = zoom_;
    const int imageWidth = TargetWidth * z;
    const int imageHeight = TargetHeight * z;
    const int offsetX = imageWidth <= ViewWidth ? (ViewWidth - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= ViewHeight ? (ViewHeight - imageHeight) / 2 : -scrollY_;
    const bool grid = grid_ && z >= 3;

    TPixelBuffer view(ViewWidth, ViewHeight, Backdrop);
    for (int vy = 0; vy < ViewHeight; ++vy) {
        const int sy = vy - offsetY;
        if (sy < 0 || sy >= imageHeight) {
            continue;
        }
        const std::size_t rowStart = static_cast<std::size_t>(sy / z) * TargetWidth;
        const bool gridRow = grid && sy % z == 0;
        std::uint32_t* row = view.Row(vy);
        const int fromX = std::max(0, offsetX);
        const int toX = std::min(ViewWidth, offsetX + imageWidth);
        for (int vx = fromX; vx < toX; ++vx) {
            const int sx = vx - offsetX;
            const std::uint8_t level = shown[rowStart + static_cast<std::size_t>(sx / z)] & 3;
            row[vx] = (gridRow || (grid && sx % z == 0)) ? GridColours[level]
                                                         : imaging::DisplayGreys[level];
        }
    }
    auto screenRect = [&](const imaging::PixelRect& r, std::uint32_t colour) {
        DashedFrame(view, offsetX + r.x * z, offsetY + r.y * z, r.width * z, r.height * z, colour);
    };
    if (const auto selection = editor_.Selection()) {
        screenRect(*selection, SelectionColour);
    }
    if (const auto selecting = editor_.Selecting()) {
        screenRect(*selecting, SelectionColour);
    }
    if (const auto caret = editor_.TextCaret()) {
        for (int y = 0; y < caret->height * z; ++y) {
            const int x = offsetX + caret->x * z;
            const int at = offsetY + caret->y * z + y;
            if (view.Contains(x, at)) {
                view.At(x, at) = CursorColour;
            }
        }
    }
    const Point cursor = editor_.Cursor();
    Frame(view, offsetX + cursor.x * z, offsetY + cursor.y * z, z, z, CursorColour);

    Canvas->Picture().Assign(view);
    Actual->Picture().Assign(LevelsPicture(shown));
    Invalidate(Actual->BoundsRect());

    // Only what changed is painted again when nothing but pixels and the
    // cursor moved (a stroke's every step): the bounds of the changed pixels
    // and of the cursor's old and new frames. Anything else, the whole view.
    const Painted now{shown,
                      cursor,
                      z,
                      scrollX_,
                      scrollY_,
                      grid_,
                      editor_.Selection(),
                      editor_.Selecting(),
                      editor_.TextCaret()};
    const bool onlyPixels =
        painted_ && painted_->zoom == now.zoom && painted_->scrollX == now.scrollX &&
        painted_->scrollY == now.scrollY && painted_->grid == now.grid && !painted_->selection &&
        !now.selection && !painted_->selecting && !now.selecting && !painted_->caret && !now.caret;
    const TRect& bounds = Canvas->BoundsRect();
    if (!onlyPixels) {
        Invalidate(bounds);
    } else {
        int left = std::min(now.cursor.x, painted_->cursor.x);
        int top = std::min(now.cursor.y, painted_->cursor.y);
        int right = std::max(now.cursor.x, painted_->cursor.x);
        int bottom = std::max(now.cursor.y, painted_->cursor.y);
        for (int y = 0; y < TargetHeight; ++y) {
            for (int x = 0; x < TargetWidth; ++x) {
                const std::size_t i =
                    static_cast<std::size_t>(y) * TargetWidth + static_cast<std::size_t>(x);
                if (now.levels[i] != painted_->levels[i]) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        const int x0 = std::max(bounds.Left, bounds.Left + offsetX + left * z);
        const int y0 = std::max(bounds.Top, bounds.Top + offsetY + top * z);
        const int x1 = std::min(bounds.Right(), bounds.Left + offsetX + (right + 1) * z);
        const int y1 = std::min(bounds.Bottom(), bounds.Top + offsetY + (bottom + 1) * z);
        if (x1 > x0 && y1 > y0) {
            Invalidate(TRect{x0, y0, x1 - x0, y1 - y0});
        }
    }
    painted_ = now;
}

bool TTouchUpDialog::KeyPressed(const TKeyPress& key) {
    if (key.key == vkTab && !key.ctrl && !key.alt) {
        // The canvas is a stop of the tab order, before the first control and
        // after the last.
        const std::vector<TWinControl*> order = TabOrder();
        std::vector<TWinControl*> stops;
        std::copy_if(order.begin(), order.end(), std::back_inserter(stops),
                     [](TWinControl* c) { return c->Enabled() && c->Visible(); });
        if (stops.empty()) {
            return false;
        }
        if (CanvasFocused()) {
            (key.shift ? stops.back() : stops.front())->SetFocus();
            return true;
        }
        if (FocusedControl() == (key.shift ? stops.front() : stops.back())) {
            FocusForm();
            Paint();
            return true;
        }
        return false;
    }
    if (key.ctrl && !key.alt) {
        switch (key.key) {
            case 'Z':
                // The system's redo keys, as in the main window: Ctrl+Shift+Z
                // too on Linux, only Ctrl+Y on Windows.
                if (key.shift) {
#ifdef _WIN32
                    return false;
#else
                    Act([this] { editor_.Redo(); });
                    return true;
#endif
                }
                Act([this] { editor_.Undo(); });
                return true;
            case 'Y':
                Act([this] { editor_.Redo(); });
                return true;
            case 'C':
                Act([this] { editor_.Copy(); });
                return true;
            case 'V':
                Act([this] {
                    editor_.Paste();
                    ScrollToCursor();
                });
                return true;
            default:
                return false;
        }
    }
    if (key.ctrl || key.alt) {
        return false;
    }
    if (key.key == vkEscape) {
        pressed_ = false;
        if (editor_.Escape()) {
            Show();
        } else {
            SetModalResult(mrCancel);
        }
        return true;
    }
    if (key.key == vkReturn) {
        // Return puts a typed text in; else it is the dialog's (the focused
        // button, or OK, the default).
        if (editor_.TextUnderWay()) {
            Act([this] { editor_.PutTextIn(); });
            return true;
        }
        return false;
    }
    // The rest belongs to the canvas: a control keeps its own keys.
    if (!CanvasFocused()) {
        return false;
    }
    return CanvasKey(key);
}

bool TTouchUpDialog::CanvasKey(const TKeyPress& key) {
    const int step = key.shift ? 8 : 1;
    switch (key.key) {
        case vkLeft:
        case vkRight:
        case vkUp:
        case vkDown: {
            const int dx = key.key == vkLeft ? -step : key.key == vkRight ? step : 0;
            const int dy = key.key == vkUp ? -step : key.key == vkDown ? step : 0;
            Act([&] {
                editor_.MoveCursor(dx, dy);
                ScrollToCursor();
            });
            return true;
        }
        case vkBack:
            Act([this] { editor_.Backspace(); });
            return true;
        default:
            break;
    }
    // While a text is typed, the keys that type go to it.
    if (editor_.TextUnderWay()) {
        return false;
    }
    switch (key.key) {
        case vkSpace:
            if (!key.repeat) {
                Act([&] { editor_.SpaceDown(key.shift); });
            }
            return true;
        case vkDelete:
            Act([this] { editor_.Delete(); });
            return true;
        case 'P':
            Act([this] { editor_.SetTool(Tool::Pencil); });
            return true;
        case 'L':
            Act([this] { editor_.SetTool(Tool::Line); });
            return true;
        case 'R':
            Act([&] {
                editor_.SetTool(Tool::Rectangle);
                editor_.SetFilledRectangles(key.shift);
            });
            return true;
        case 'F':
            Act([this] { editor_.SetTool(Tool::Fill); });
            return true;
        case 'S':
            Act([this] { editor_.SetTool(Tool::Select); });
            return true;
        case 'T':
            Act([this] { editor_.SetTool(Tool::Text); });
            return true;
        case 'K':
            Act([this] { editor_.SetTool(Tool::Pick); });
            return true;
        case '1':
        case '2':
        case '3':
        case '4':
            Act([&] { editor_.SetGrey(static_cast<std::uint8_t>(key.key - '1')); });
            return true;
        case 'X':
            Act([this] { editor_.SwapGreys(); });
            return true;
        case 'G':
            Act([this] { grid_ = !grid_; });
            return true;
        case 'I':
            Act([this] { editor_.Invert(); });
            return true;
        case 'H':
            Act([this] { editor_.FlipHorizontally(); });
            return true;
        case 'V':
            Act([this] { editor_.FlipVertically(); });
            return true;
        case vkOemPlus:
        case 0x6B:  // the keypad's +
            SetZoom(zoom_ + 1);
            return true;
        case vkOemMinus:
        case 0x6D:  // the keypad's -
            SetZoom(zoom_ - 1);
            return true;
        default:
            return false;
    }
}

void TTouchUpDialog::KeyReleased(const TKeyPress& key) {
    if (key.key == vkSpace && editor_.PressUnderWay()) {
        Act([this] { editor_.SpaceUp(); });
    }
}

bool TTouchUpDialog::Typed(const std::string& text) {
    if (!editor_.TextUnderWay() || !CanvasFocused()) {
        return false;
    }
    Act([&] { editor_.Type(text); });
    return true;
}

void TTouchUpDialog::Mouse(const TMouseEvent& event) {
    switch (event.action) {
        case TMouseEvent::Action::Down: {
            if (pressed_) {
                return;  // a second button while one is held
            }
            const imaging::Button button = event.button == TMouseEvent::Button::Right
                                               ? imaging::Button::Right
                                               : imaging::Button::Left;
            if (event.button != TMouseEvent::Button::Left &&
                event.button != TMouseEvent::Button::Right) {
                return;
            }
            for (std::size_t i = 0; i < Swatches.size(); ++i) {
                if (Swatches[i]->BoundsRect().Contains(event.x, event.y)) {
                    const auto grey = static_cast<std::uint8_t>(i);
                    Act([&] {
                        button == imaging::Button::Left ? editor_.SetGrey(grey)
                                                        : editor_.SetSecondGrey(grey);
                    });
                    return;
                }
            }
            if (!Canvas->BoundsRect().Contains(event.x, event.y)) {
                return;
            }
            // The keys act on the canvas from here on.
            FocusForm();
            pressed_ = true;
            Act([&] { editor_.Press(PixelAt(event.x, event.y), button, event.shift); });
            break;
        }
        case TMouseEvent::Action::Move:
            if (pressed_) {
                // Beyond the canvas the stroke goes on along its edge.
                const Point at = imaging::ClampToSlot(PixelAt(event.x, event.y));
                Act([&] { editor_.Move(at); });
            }
            break;
        case TMouseEvent::Action::Up:
            if (pressed_) {
                pressed_ = false;
                const Point at = imaging::ClampToSlot(PixelAt(event.x, event.y));
                Act([&] { editor_.Release(at); });
            }
            break;
    }
}

void AttachTouchUp(TForm1& window, SlotMenus& menus, TouchUpStepRunner asStep) {
    auto open = [&window, asStep](int Slot) {
        TTouchUpDialog dialog(ReadSlotLevels(Slot));
        if (dialog.ShowModal() != mrOk || !dialog.Editor().Changed()) {
            return;
        }
        const imaging::Levels result = dialog.Editor().Result();
        // As Load picture stores: through the slot codec, which draws the
        // slot back.
        asStep([&] { StoreLevels(window, Slot, result); });
    };
    menus.AddItem({"Touch up...", open, {}, {}});
    window.AddDoubleClickHandler([&window, open](int x, int y) {
        const int Slot = SlotAt(window, x, y);
        if (Slot != 0) {
            window.RunCommand([&] { open(Slot); });
        }
    });
}
