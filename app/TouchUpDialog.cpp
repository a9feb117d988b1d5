#include "app/TouchUpDialog.h"

#include "app/DialogLayout.h"
#include "app/SlotControls.h"
#include "app/SlotMenus.h"
#include "app/SlotPictures.h"
#include "app/Unit1.h"
#include "section/SlotCodec.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using imaging::Point;
using imaging::TargetHeight;
using imaging::TargetWidth;
using imaging::Tool;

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

// What the layout places beside the canvas, in reading order.
enum Piece : std::size_t {
    ActualPiece,
    SwatchesPiece,
    ToolsLabel,
    ToolsPiece,
    FilledPiece,
    GridPiece,
    DrawingLabel,
    DrawingPiece,
    SecondLabel,
    SecondPiece,
    OutlinePiece,
    FontLabel,
    FontPiece,
    ScaleLabel,
    ScalePiece,
    InvertPiece,
    SwapPiece,
    FlipHorizontalPiece,
    FlipVerticalPiece,
    ZoomInPiece,
    ZoomOutPiece,
    UndoPiece,
    RedoPiece,
    OkPiece,
    CancelPiece,
    PieceCount
};

// The four swatches in a row, the drawing grey's and the second grey's
// below them, the drawing grey's over the other.
constexpr int SwatchStep = 28;
constexpr TControlSize SwatchesSize{3 * SwatchStep + 24, 76};

// The pieces' sizes in the dialog's font: the labels as their text, the
// choices, check boxes and buttons as wide as a column (the widest of them,
// no less than 112 pixels), OK and Cancel as their captions ask.
struct Sizes {
    int margin = 0;
    int gap = 0;
    int line = 0;
    int column = 0;
    int status = 0;  // the widest status line
    int ok = 0;      // the least width of OK and Cancel
    std::array<TControlSize, PieceCount> of{};
};

// Where the pieces are for a start zoom, and the client area they take.
struct Arrangement {
    int zoom = 0;
    bool inColumns = false;
    TControlSize client;
    std::array<TRect, PieceCount> at{};
};

int ViewWidthAt(int zoom) {
    return TargetWidth * zoom;
}
int ViewHeightAt(int zoom) {
    return TargetHeight * zoom;
}

// The first column's left, right of the canvas's frame.
int ColumnsLeft(const Sizes& s, int zoom) {
    return s.margin + ViewWidthAt(zoom) + 2 + 12;
}

// The bottom of the status line under the canvas.
int StatusBottom(const Sizes& s, int zoom) {
    return s.margin + ViewHeightAt(zoom) + 2 + 6 + s.line;
}

// As the editor has always looked at 96 dots per inch: one column of pairs
// beside the canvas, each pair a row of two pieces (or of two stacks of
// them, one under a label), OK and Cancel at its foot.
Arrangement InPairs(const Sizes& s, int zoom) {
    Arrangement a;
    a.zoom = zoom;
    const int left = ColumnsLeft(s, zoom);
    const int right = left + s.column + 6;
    // Places a piece at its size; gives its bottom.
    auto put = [&](Piece piece, int x, int y) {
        a.at[piece] = TRect{x, y, s.of[piece].Width, s.of[piece].Height};
        return y + s.of[piece].Height;
    };
    put(ActualPiece, left, s.margin);
    put(SwatchesPiece, right, s.margin);
    const int row = s.margin + std::max(s.of[ActualPiece].Height, SwatchesSize.Height) + 7;
    int bottomA = put(ToolsPiece, left, put(ToolsLabel, left, row));
    bottomA = put(FilledPiece, left, bottomA + 6);
    bottomA = put(GridPiece, left, bottomA + 2);
    int bottomB = put(DrawingPiece, right, put(DrawingLabel, right, row));
    bottomB = put(SecondPiece, right, put(SecondLabel, right, bottomB + 6));
    bottomB = put(OutlinePiece, right, bottomB + 4);
    const int texts = std::max(bottomA, bottomB);
    int bottom = std::max(put(FontPiece, left, put(FontLabel, left, texts)),
                          put(ScalePiece, right, put(ScaleLabel, right, texts)));
    bottom += s.gap;
    const Piece pairs[][2] = {{InvertPiece, SwapPiece},
                              {FlipHorizontalPiece, FlipVerticalPiece},
                              {ZoomInPiece, ZoomOutPiece},
                              {UndoPiece, RedoPiece}};
    for (const auto& pair : pairs) {
        put(pair[0], left, bottom);
        bottom = put(pair[1], right, bottom) + 3;
    }
    const int okTop = bottom - 3 + s.gap;
    const int cancelLeft = right + s.column - s.of[CancelPiece].Width;
    put(CancelPiece, cancelLeft, okTop);
    bottom = put(OkPiece, cancelLeft - 8 - s.of[OkPiece].Width, okTop);
    a.client = {std::max(right + s.column, s.margin + s.status) + s.margin,
                std::max(bottom, StatusBottom(s, zoom)) + s.margin};
    return a;
}

// Where the screen has too little room for that: the pieces one under
// another in columns, read down each column and then the next; the first
// column under the canvas and its status line (the picture at its size and
// the swatches, side by side where there is room, when they fit there), the
// others beside the canvas, as many as the room's width allows, all as short
// as they can be.
Arrangement InColumns(const Sizes& sizes, int zoom, TControlSize room) {
    // OK and Cancel side by side in a column, narrower than usual where
    // their captions allow.
    Sizes s = sizes;
    s.of[OkPiece].Width = s.of[CancelPiece].Width =
        std::max(s.ok, std::min(72, (s.column - 6) / 2));
    // Pieces one under another, each with the room above it (a label has
    // none), or side by side; and the room above the block when it follows
    // another in a column.
    struct Block {
        std::vector<std::pair<Piece, int>> pieces;
        int before = 0;
        bool sideBySide = false;
    };
    auto width = [&](const Block& block) {
        int w = 0;
        for (const auto& [piece, space] : block.pieces) {
            w = block.sideBySide ? w + (w > 0 ? 6 : 0) + s.of[piece].Width
                                 : std::max(w, s.of[piece].Width);
        }
        return w;
    };
    auto height = [&](const Block& block) {
        int h = 0;
        for (const auto& [piece, space] : block.pieces) {
            h = block.sideBySide ? std::max(h, s.of[piece].Height) : h + space + s.of[piece].Height;
        }
        return h;
    };
    const Block views{{{ActualPiece, 0}, {SwatchesPiece, 0}}, 0, true};
    const Block actual{{{ActualPiece, 0}}, 0};
    const Block swatches{{{SwatchesPiece, 0}}, s.gap};
    std::vector<Block> rest = {
        {{{ToolsLabel, 0}, {ToolsPiece, 0}, {FilledPiece, 6}, {GridPiece, 2}}, s.gap},
        {{{DrawingLabel, 0}, {DrawingPiece, 0}}, s.gap},
        {{{SecondLabel, 0}, {SecondPiece, 0}, {OutlinePiece, 4}}, 6},
        {{{FontLabel, 0}, {FontPiece, 0}}, s.gap},
        {{{ScaleLabel, 0}, {ScalePiece, 0}}, s.gap},
        {{{InvertPiece, 0}}, s.gap},
    };
    for (Piece piece : {SwapPiece, FlipHorizontalPiece, FlipVerticalPiece, ZoomInPiece,
                        ZoomOutPiece, UndoPiece, RedoPiece}) {
        rest.push_back({{{piece, 0}}, 3});
    }
    // OK and Cancel side by side where a column is wide enough for them.
    const Block okCancel{{{OkPiece, 0}, {CancelPiece, 0}}, s.gap, true};
    if (width(okCancel) <= s.column) {
        rest.push_back(okCancel);
    } else {
        rest.push_back({{{OkPiece, 0}}, s.gap});
        rest.push_back({{{CancelPiece, 0}}, 3});
    }
    const int left = ColumnsLeft(s, zoom);
    const int step = s.column + 6;
    const int underCanvas = StatusBottom(s, zoom) + s.gap;
    const int canvasWidth = ViewWidthAt(zoom) + 2;
    const int bottom = std::max(room.Height - s.margin, underCanvas);
    // The picture at its size and the swatches under the canvas where they
    // fit there, side by side where there is room; else at the top of the
    // first column beside it.
    std::vector<Block> blocks;
    int least = s.margin;
    if (width(views) <= canvasWidth && underCanvas + height(views) <= bottom) {
        blocks.push_back(views);
        least = underCanvas + height(views);
    } else {
        blocks.push_back(actual);
        blocks.push_back(swatches);
        if (width(swatches) <= canvasWidth &&
            underCanvas + height(actual) + s.gap + height(swatches) <= bottom) {
            least = underCanvas + height(actual) + s.gap + height(swatches);
        }
    }
    blocks.insert(blocks.end(), rest.begin(), rest.end());

    // Flows the blocks into columns that end at the limit given; gives the
    // number of columns beside the canvas and the lowest bottom of a block.
    auto flow = [&](int limit, Arrangement& a) {
        int column = 0;  // 0: under the canvas
        int x = s.margin;
        int y = underCanvas;
        bool empty = true;
        int lowest = 0;
        for (const Block& block : blocks) {
            int top = empty ? y : y + block.before;
            const int columnWidth = column == 0 ? canvasWidth : s.column;
            const bool full = top + height(block) > limit && !(empty && column > 0);
            if (width(block) > columnWidth || full) {
                ++column;
                x = left + (column - 1) * step;
                top = s.margin;
            }
            empty = false;
            int along = x;
            y = top;
            for (const auto& [piece, space] : block.pieces) {
                if (!block.sideBySide) {
                    y += space;
                }
                a.at[piece] = TRect{along, y, s.of[piece].Width, s.of[piece].Height};
                if (block.sideBySide) {
                    along += s.of[piece].Width + 6;
                } else {
                    y += s.of[piece].Height;
                }
            }
            y = top + height(block);
            lowest = std::max(lowest, y);
        }
        return std::pair{column, lowest};
    };
    Arrangement a;
    a.zoom = zoom;
    a.inColumns = true;
    const int most = std::max(1, (room.Width - s.margin - left + 6) / step);
    // The least limit at which the blocks take no more columns than fit.
    int columns = 0;
    int lowest = 0;
    for (int limit = least; limit <= bottom; ++limit) {
        std::tie(columns, lowest) = flow(limit, a);
        if (columns <= most) {
            break;
        }
    }
    // OK and Cancel at the foot of their column, at its right, as in the
    // dialogs.
    TRect& ok = a.at[OkPiece];
    TRect& cancel = a.at[CancelPiece];
    const int down = lowest - std::max(ok.Bottom(), cancel.Bottom());
    const int columnRight =
        columns > 0 ? left + (columns - 1) * step + s.column : s.margin + canvasWidth;
    const int across = columnRight - std::max(ok.Right(), cancel.Right());
    for (TRect* r : {&ok, &cancel}) {
        r->Left += across;
        r->Top += down;
    }
    a.client = {std::max({left + columns * step - 6, s.margin + canvasWidth, s.margin + s.status}) +
                    s.margin,
                std::max(lowest, StatusBottom(s, zoom)) + s.margin};
    return a;
}

// The largest start zoom, up to the usual one, at which the editor fits the
// room: laid out as it has always been where that fits, else in columns.
// On a screen too small for either at the least zoom, in columns at it.
Arrangement Arrange(const Sizes& s, TControlSize room) {
    Arrangement a;
    for (int zoom = TTouchUpDialog::StartZoom; zoom >= TTouchUpDialog::MinZoom; --zoom) {
        a = InPairs(s, zoom);
        if (a.client.Width <= room.Width && a.client.Height <= room.Height) {
            return a;
        }
        a = InColumns(s, zoom, room);
        if (a.client.Width <= room.Width && a.client.Height <= room.Height) {
            return a;
        }
    }
    return a;
}

}  // namespace

TTouchUpDialog::TTouchUpDialog(const imaging::Levels& picture) : editor_(picture) {
    SetCaption("Touch up");
    SetFocusFormAtShow(true);

    // Laid out from the dialog's font (DialogLayout): at 96 dots per inch
    // as it has always been, the canvas at 6x; with large text, where that
    // would not fit the screen (DialogRoom: no smaller than 1280 x 800), the
    // controls go into columns and the canvas starts at a lower zoom (on a
    // screen of 1280 x 800, 4x at 144 dots per inch, as large on the screen
    // as 6x at 96, and 2x at 192).
    const DialogLayout layout;
    const std::vector<std::string> toolItems = {"Pencil (P)",   "Line (L)",   "Rectangle (R)",
                                                "Fill (F)",     "Select (S)", "Text (T)",
                                                "Pick grey (K)"};
    const std::vector<std::string> drawingItems = {"Black (1)", "Dark grey (2)", "Light grey (3)",
                                                   "White (4)"};
    const std::vector<std::string> secondItems = {"Black", "Dark grey", "Light grey", "White"};
    const std::vector<std::string> fontItems = {"4 x 6", "5 x 7", "6 x 10"};
    const std::vector<std::string> scaleItems = {"1x", "2x", "3x"};
    std::array<std::string, PieceCount> captions{};
    captions[ToolsLabel] = "Tools";
    captions[DrawingLabel] = "Drawing grey";
    captions[SecondLabel] = "Second grey";
    captions[FontLabel] = "Font";
    captions[ScaleLabel] = "Text scale";
    captions[FilledPiece] = "Filled (Shift+R)";
    captions[GridPiece] = "Grid (G)";
    captions[OutlinePiece] = "Text outline";
    captions[InvertPiece] = "Invert (I)";
    captions[SwapPiece] = "Swap greys (X)";
    captions[FlipHorizontalPiece] = "Flip horizontal (H)";
    captions[FlipVerticalPiece] = "Flip vertical (V)";
    captions[ZoomInPiece] = "Zoom in (+)";
    captions[ZoomOutPiece] = "Zoom out (-)";
    captions[UndoPiece] = "Undo";
    captions[RedoPiece] = "Redo";
    captions[OkPiece] = "OK";
    captions[CancelPiece] = "Cancel";

    Sizes sizes;
    sizes.margin = layout.Margin();
    sizes.gap = layout.Gap();
    sizes.line = layout.Line();
    sizes.status = TextWidth(layout.Font(), "Zoom 10x   Cursor 95, 76");
    auto& of = sizes.of;
    of[ActualPiece] = {TargetWidth + 2, TargetHeight + 2};
    of[SwatchesPiece] = SwatchesSize;
    for (Piece label : {ToolsLabel, DrawingLabel, SecondLabel, FontLabel, ScaleLabel}) {
        of[label] = {layout.Label(captions[label]).Width, sizes.line + 1};
    }
    of[ToolsPiece] = layout.RadioGroup(toolItems, {112, 136});
    of[DrawingPiece] = layout.RadioGroup(drawingItems, {112, 82});
    of[SecondPiece] = layout.RadioGroup(secondItems, {112, 82});
    of[FontPiece] = layout.RadioGroup(fontItems, {112, 64});
    of[ScalePiece] = layout.RadioGroup(scaleItems, {112, 64});
    for (Piece box : {FilledPiece, GridPiece, OutlinePiece}) {
        of[box] = layout.CheckBox(captions[box], {112, 20});
    }
    const TControlSize button =
        layout.Buttons({captions[InvertPiece], captions[SwapPiece], captions[FlipHorizontalPiece],
                        captions[FlipVerticalPiece], captions[ZoomInPiece], captions[ZoomOutPiece],
                        captions[UndoPiece], captions[RedoPiece]},
                       {112, 23});
    for (std::size_t piece = InvertPiece; piece <= RedoPiece; ++piece) {
        of[piece] = button;
    }
    of[OkPiece] = of[CancelPiece] = layout.Buttons({"OK", "Cancel"}, {72, 25});
    sizes.ok = layout.Buttons({"OK", "Cancel"}).Width;
    // Every column as wide as its widest piece; the groups, check boxes and
    // buttons fill it.
    sizes.column = 0;
    for (std::size_t piece = 0; piece < PieceCount; ++piece) {
        const bool ownWidth = piece == OkPiece || piece == CancelPiece || piece == ToolsLabel ||
                              piece == DrawingLabel || piece == SecondLabel || piece == FontLabel ||
                              piece == ScaleLabel;
        if (!ownWidth) {
            sizes.column = std::max(sizes.column, of[piece].Width);
        }
    }
    for (std::size_t piece = ToolsPiece; piece <= RedoPiece; ++piece) {
        const bool label = piece == DrawingLabel || piece == SecondLabel || piece == FontLabel ||
                           piece == ScaleLabel;
        if (!label) {
            of[piece].Width = sizes.column;
        }
    }
    const Arrangement arrangement = Arrange(sizes, layout.Room());
    const auto& at = arrangement.at;
    zoom_ = arrangement.zoom;
    viewWidth_ = ViewWidthAt(zoom_);
    viewHeight_ = ViewHeightAt(zoom_);
    SetClientSize(arrangement.client.Width, arrangement.client.Height);

    const int margin = sizes.margin;
    CanvasFrame = AddGraphic<TShape>();
    CanvasFrame->SetBounds(margin, margin, viewWidth_ + 2, viewHeight_ + 2);
    Canvas = AddGraphic<TImage>();
    Canvas->SetBounds(margin + 1, margin + 1, viewWidth_, viewHeight_);
    const TRect& actual = at[ActualPiece];
    ActualFrame = AddGraphic<TShape>();
    ActualFrame->SetBounds(actual.Left, actual.Top, TargetWidth + 2, TargetHeight + 2);
    Actual = AddGraphic<TImage>();
    Actual->SetBounds(actual.Left + 1, actual.Top + 1, TargetWidth, TargetHeight);

    // The four greys to click (left: drawing grey, right: second grey), and
    // the two chosen, the drawing grey over the second.
    const TRect& swatches = at[SwatchesPiece];
    for (std::size_t i = 0; i < Swatches.size(); ++i) {
        Swatches[i] = AddGraphic<TShape>();
        Swatches[i]->SetBounds(swatches.Left + static_cast<int>(i) * SwatchStep, swatches.Top, 24,
                               24);
        Swatches[i]->SetBrushColor(SwatchColour(static_cast<std::uint8_t>(i)));
    }
    SecondSwatch = AddGraphic<TShape>();
    SecondSwatch->SetBounds(swatches.Left + 16, swatches.Top + 44, 32, 32);
    DrawingSwatch = AddGraphic<TShape>();
    DrawingSwatch->SetBounds(swatches.Left, swatches.Top + 32, 32, 32);
    for (Piece label : {ToolsLabel, DrawingLabel, SecondLabel, FontLabel, ScaleLabel}) {
        layout.AddLabel(*this, captions[label], at[label].Left, at[label].Top);
    }
    Status = layout.AddLabel(*this, "", margin, margin + viewHeight_ + 2 + 6);

    // Windowed controls in tab order, which is reading order: along the
    // rows of pairs, or down each column and on to the next. The canvas
    // comes before the first and after the last.
    auto size = [&](Piece piece) { return TControlSize{at[piece].Width, at[piece].Height}; };
    auto group = [&](Piece piece, const std::vector<std::string>& items) {
        return layout.AddRadioGroup(*this, items, at[piece].Left, at[piece].Top, size(piece));
    };
    auto box = [&](Piece piece) {
        return layout.AddCheckBox(*this, captions[piece], at[piece].Left, at[piece].Top,
                                  size(piece));
    };
    auto push = [&](Piece piece) {
        return layout.AddButton(*this, captions[piece], at[piece].Left, at[piece].Top, size(piece));
    };
    Tools = group(ToolsPiece, toolItems);
    if (arrangement.inColumns) {
        FilledRectangles = box(FilledPiece);
        Grid = box(GridPiece);
    }
    DrawingGrey = group(DrawingPiece, drawingItems);
    SecondGrey = group(SecondPiece, secondItems);
    if (!arrangement.inColumns) {
        FilledRectangles = box(FilledPiece);
        Grid = box(GridPiece);
    }
    TextOutline = box(OutlinePiece);
    Font = group(FontPiece, fontItems);
    Scale = group(ScalePiece, scaleItems);
    InvertButton = push(InvertPiece);
    SwapButton = push(SwapPiece);
    FlipHorizontalButton = push(FlipHorizontalPiece);
    FlipVerticalButton = push(FlipVerticalPiece);
    ZoomInButton = push(ZoomInPiece);
    ZoomOutButton = push(ZoomOutPiece);
    UndoButton = push(UndoPiece);
    RedoButton = push(RedoPiece);
    OkButton = push(OkPiece);
    CancelButton = push(CancelPiece);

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
    const int offsetX = imageWidth <= viewWidth_ ? (viewWidth_ - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= viewHeight_ ? (viewHeight_ - imageHeight) / 2 : -scrollY_;
    const TRect& view = Canvas->BoundsRect();
    return {FloorDiv(x - view.Left - offsetX, zoom_), FloorDiv(y - view.Top - offsetY, zoom_)};
}

Point TTouchUpDialog::PointOf(Point pixel) const {
    const int imageWidth = TargetWidth * zoom_;
    const int imageHeight = TargetHeight * zoom_;
    const int offsetX = imageWidth <= viewWidth_ ? (viewWidth_ - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= viewHeight_ ? (viewHeight_ - imageHeight) / 2 : -scrollY_;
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
    follow(scrollX_, cursor.x, TargetWidth * zoom_, viewWidth_);
    follow(scrollY_, cursor.y, TargetHeight * zoom_, viewHeight_);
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
    const int offsetX = imageWidth <= viewWidth_ ? (viewWidth_ - imageWidth) / 2 : -scrollX_;
    const int offsetY = imageHeight <= viewHeight_ ? (viewHeight_ - imageHeight) / 2 : -scrollY_;
    const bool grid = grid_ && z >= 3;

    TPixelBuffer view(viewWidth_, viewHeight_, Backdrop);
    for (int vy = 0; vy < viewHeight_; ++vy) {
        const int sy = vy - offsetY;
        if (sy < 0 || sy >= imageHeight) {
            continue;
        }
        const std::size_t rowStart = static_cast<std::size_t>(sy / z) * TargetWidth;
        const bool gridRow = grid && sy % z == 0;
        std::uint32_t* row = view.Row(vy);
        const int fromX = std::max(0, offsetX);
        const int toX = std::min(viewWidth_, offsetX + imageWidth);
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
