// The form and its controls: the window framework's face, the same on every
// platform.
//
// A declaration whose comment ends "Backend." is carried out by each backend
// (platform/qt/, platform/win32/); the rest is shared (Controls.cpp or
// inline here).
//
// Rectangles, pictures and labels are graphic controls: plain data here, drawn
// by the form itself (TForm::PaintClient) in the order they were created, each
// over those before it. Buttons and radio groups are windowed controls, real
// controls of the window system, and always lie above everything the form
// draws. Texts are UTF-8. Coordinates are pixels of the client area at scale
// 1; a backend on a scaled screen scales them.
#pragma once

#include "platform/ColorValue.h"
#include "platform/Picture.h"
#include "platform/PixelBuffer.h"
#include "platform/Rect.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TForm;

// A key as the window system reports it: its virtual-key code (the Windows
// API's values: letters and digits their capital ASCII codes, the others
// below) and the modifiers held with it.
struct TKeyPress {
    int key = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    // The system's repeat of a key held down, not a press of its own.
    bool repeat = false;

    friend bool operator==(const TKeyPress&, const TKeyPress&) = default;
};
inline constexpr int vkBack = 0x08;
inline constexpr int vkTab = 0x09;
inline constexpr int vkSpace = 0x20;
inline constexpr int vkDelete = 0x2E;
inline constexpr int vkReturn = 0x0D;
inline constexpr int vkEscape = 0x1B;
inline constexpr int vkLeft = 0x25;
inline constexpr int vkUp = 0x26;
inline constexpr int vkRight = 0x27;
inline constexpr int vkDown = 0x28;
inline constexpr int vkApps = 0x5D;  // the Menu key
inline constexpr int vkF10 = 0x79;
inline constexpr int vkOemPlus = 0xBB;   // the "=" and "+" key
inline constexpr int vkOemMinus = 0xBD;  // the "-" key

// A press, move or release of the mouse over the form's client area (not over
// a windowed control), in client coordinates at scale 1. Between a press and
// its release the form sees every move, also outside its window.
struct TMouseEvent {
    enum class Action { Down, Move, Up };
    enum class Button { None, Left, Right, Middle };
    Action action = Action::Move;
    Button button = Button::None;  // the one pressed or released; None for a move
    int x = 0;
    int y = 0;
    bool shift = false;  // Shift held
};

// A font as the program asks for it. The backend picks the face: Name where
// the system has it (on Linux Wine's free "MS Sans Serif" is added when
// found), else a sans serif face, and on a scaled screen a scalable face.
struct TFont {
    std::string Name = "MS Sans Serif";
    int PixelSize = 11;  // the character height: 8 points at 96 dots per inch

    friend bool operator==(const TFont&, const TFont&) = default;
};

// The font of the form and of its controls: "MS Sans Serif", 11 pixels.
TFont DefaultControlFont();

// The width in pixels at scale 1 of one line of text in the font, as the
// backend draws it. Backend.
int TextWidth(const TFont& font, const std::string& text);

// The height in pixels at scale 1 of a line of text in the font, as the
// backend draws it. Backend.
int TextHeight(const TFont& font);

// The font of the dialogs the program adds beside the main window: the
// control font's face at the size the desktop asks text to have (its font
// DPI), so that a dialog laid out from the font's metrics grows with large
// text. DefaultControlFont() at 96 dots per inch and wherever the backend
// scales the whole window by itself. (The main window keeps its fixed
// layout and DefaultControlFont.) Backend.
TFont DialogFont();

// What a layout from the font's metrics asks of the backend: the least size
// at scale 1 of a control that shows its caption whole in the font, with
// what the system's style draws around it (a button's edge and margins, a
// check box's or radio button's mark and the gap after it, a radio group's
// frame around its column of items, each as high as its tallest). Backend,
// but for the radio group, which is its items' size with the frame the
// backends draw the same way.
struct TControlSize {
    int Width = 0;
    int Height = 0;
};
TControlSize ButtonSizeFor(const TFont& font, const std::string& caption);
TControlSize CheckBoxSizeFor(const TFont& font, const std::string& caption);
TControlSize RadioGroupSizeFor(const TFont& font, const std::vector<std::string>& items);

// The client area at scale 1 that a dialog may take: the screen's work area
// (the primary screen's, without the desktop's panels), its window's frame
// and title bar taken off, and no less than on the smallest screen the
// program is made for, 1280 x 800 of the screen's pixels (at 96 dots per
// inch nearly all of it, at 192 a quarter). Backend.
TControlSize DialogRoom();

// What a graphic control paints with; the backend's form hands one to
// TForm::PaintClient. Coordinates are client coordinates; everything is
// clipped to the client area. Backend.
class TFormPainter {
public:
    // Fills the rectangle with a colour.
    virtual void FillRect(const TRect& rect, TColorValue color) = 0;
    // Draws the image unscaled with its top-left pixel at (left, top), cut
    // off at clip; on a scaled screen each pixel becomes a sharp block.
    virtual void DrawImage(int left, int top, const TPixelBuffer& image, const TRect& clip) = 0;
    // One line of text, left and top aligned in rect and cut off at it, on a
    // transparent background.
    virtual void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                          TColorValue color) = 0;

protected:
    ~TFormPainter() = default;
};

class TGraphicControl {
public:
    explicit TGraphicControl(TForm& owner) : owner_(owner) {}
    virtual ~TGraphicControl() = default;
    TGraphicControl(const TGraphicControl&) = delete;
    TGraphicControl& operator=(const TGraphicControl&) = delete;

    void SetBounds(int left, int top, int width, int height);
    const TRect& BoundsRect() const { return bounds_; }
    // Asks the form to paint the control's bounds again.
    void Invalidate();

    virtual void Paint(TFormPainter& painter) const = 0;

    // What a screen reader calls the control and says of its state. A
    // graphic control without a name is part of the form's drawing and
    // nothing of its own to a screen reader; one with a name is an object of
    // its own over its bounds (a picture: an image), which the form shows
    // (TForm::ShowAccessible) and keeps up with its bounds, name and
    // description.
    void SetAccessibleName(const std::string& name);
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleDescription(const std::string& description);
    const std::string& AccessibleDescription() const { return accessibleDescription_; }

protected:
    TForm& owner_;
    TRect bounds_;

private:
    std::string accessibleName_;
    std::string accessibleDescription_;
};

// A rectangle with a black one-pixel outline inside its bounds and a solid
// fill, white unless set.
class TShape : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    void SetBrushColor(TColorValue value);
    TColorValue BrushColor() const { return brush_; }
    TColorValue PenColor() const { return pen_; }
    void Paint(TFormPainter& painter) const override;

private:
    TColorValue brush_ = 0xFFFFFF;
    TColorValue pen_ = 0x000000;
};

// Shows its picture unscaled from the top-left corner, cut at its bounds;
// where the picture is smaller, what lies behind shows through.
class TImage : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    // The drawing surface; an empty picture first gets a white bitmap of the
    // control's own size.
    TBitmapCanvas& Canvas() { return picture_.Canvas(bounds_.Width, bounds_.Height); }
    void Paint(TFormPainter& painter) const override;

private:
    TPicture picture_;
};

// One line of text with a transparent background; its width follows its text
// (TextWidth).
class TLabel : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    void SetCaption(const std::string& caption);
    const std::string& Caption() const { return caption_; }
    void SetFont(const TFont& font);
    const TFont& Font() const { return font_; }
    void SetFontColor(TColorValue value);
    TColorValue FontColor() const { return color_; }
    void Paint(TFormPainter& painter) const override;

private:
    void FitWidth();
    std::string caption_;
    TFont font_;
    TColorValue color_ = 0x000000;
};

// A control of the window system on the form: a tab stop, in the tab order of
// creation, over one native window of the backend (a radio group's frame).
// From its construction to its destruction it is in its form's list of
// windowed controls; the form destroys the ones left with itself.
class TWinControl {
public:
    virtual ~TWinControl();
    TWinControl(const TWinControl&) = delete;
    TWinControl& operator=(const TWinControl&) = delete;

    TForm& Owner() const { return owner_; }

    // In client coordinates at scale 1, as created. Backend.
    TRect BoundsRect() const;
    // Backend.
    bool Enabled() const;
    // A disabled control takes no clicks and no focus, and looks disabled.
    // Backend.
    virtual void SetEnabled(bool enabled);
    // Backend.
    bool Visible() const;
    // Whether it (or, for a group, one of its items) has the keyboard focus.
    // Backend.
    virtual bool Focused() const;
    // Backend.
    virtual void SetFocus();

    // The font of the control's caption (a radio group's items); the
    // form's font unless set. Backend.
    void SetFont(const TFont& font);

    // What a screen reader calls the control, where its caption does not say
    // it or there is none (a radio group's frame, a slider), and what it says
    // of it besides. Empty: the system's own (a button's caption). Backend.
    void SetAccessibleName(const std::string& name);
    const std::string& AccessibleName() const { return accessibleName_; }
    // Backend.
    void SetAccessibleDescription(const std::string& description);
    const std::string& AccessibleDescription() const { return accessibleDescription_; }

    // The control's native window. Backend.
    struct Window;
    Window& NativeWindow() const { return *window_; }

protected:
    explicit TWinControl(TForm& owner);
    // Takes the native window the control's constructor made.
    void SetNativeWindow(Window* window) { window_.reset(window); }

private:
    struct WindowDeleter {
        // Destroys the native window. Backend.
        void operator()(Window* window) const;
    };
    TForm& owner_;
    // Before the window: they outlast it, for the questions it may still
    // answer as it goes.
    std::string accessibleName_;
    std::string accessibleDescription_;
    std::unique_ptr<Window, WindowDeleter> window_;
};

// A push button with the form's font; a default button only where its form
// names it (TForm::SetDefaultButton), never a cancel button, no hint, no
// shortcut. A click runs its command through TForm::RunCommand.
class TButton final : public TWinControl {
public:
    // Backend.
    TButton(TForm& owner, const std::string& caption, int left, int top, int width, int height);

    // The command a click runs, inside the application's error handler.
    void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    // The command a click runs now, so that a unit beside the form can run
    // its own steps around it (SetOnClick with a command that calls it).
    const std::function<void()>& OnClick() const { return onClick_; }
    const std::string& Caption() const { return caption_; }

private:
    friend class TForm;
    // What the backend calls on a click, and the form for Return: runs the
    // command.
    void Clicked();
    std::string caption_;
    std::function<void()> onClick_;
};

// A column of radio buttons without a caption inside an etched frame, with
// the form's font; one item is checked (or none). One tab stop: the focus
// goes to the checked item, the arrow keys move the check.
class TRadioGroup final : public TWinControl {
public:
    // Backend.
    TRadioGroup(TForm& owner, const std::vector<std::string>& items, int left, int top, int width,
                int height);
    // Backend.
    ~TRadioGroup() override;

    // -1 when none is checked. Backend.
    int ItemIndex() const;
    // Checks the item; an index outside the items changes nothing.
    void SetItemIndex(int index);
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    // The background of the group and its items.
    void SetColor(TColorValue value);
    TColorValue Color() const { return color_; }

    // Where the items differ from the one native window: their enabling and
    // the focus. Backend.
    void SetEnabled(bool enabled) override;
    // Backend.
    bool Focused() const override;
    // Backend.
    void SetFocus() override;

    // What the group holds besides its native window: its items. Backend.
    struct Impl;
    Impl& Native() const { return *impl_; }

    // Runs, as a command of the form, when the user checks an item.
    void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    // What the backend calls when the user checks an item: runs the command.
    void Clicked();

private:
    std::function<void()> onClick_;
    // Checks the item, a valid index. Backend.
    void CheckItem(int index);
    // Shows Color(). Backend.
    void ShowColor();
    std::vector<std::string> items_;
    TColorValue color_ = 0xC0C0C0;
    std::unique_ptr<Impl> impl_;
};

// A check box with its caption on the right, in the form's font; a click
// toggles it and then runs its command through TForm::RunCommand.
class TCheckBox final : public TWinControl {
public:
    // Backend.
    TCheckBox(TForm& owner, const std::string& caption, int left, int top, int width, int height);

    // Backend.
    bool Checked() const;
    // Runs no command. Backend.
    void SetChecked(bool checked);
    void SetOnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    const std::string& Caption() const { return caption_; }
    // What the backend calls when the user toggles it: runs the command.
    void Clicked();

private:
    std::string caption_;
    std::function<void()> onClick_;
};

// A horizontal slider over whole numbers from Min to Max; the arrow keys move
// it by one, Page Up and Page Down by a tenth of the range.
class TTrackBar final : public TWinControl {
public:
    // Backend.
    TTrackBar(TForm& owner, int min, int max, int left, int top, int width, int height);

    int Min() const { return min_; }
    int Max() const { return max_; }
    // Backend.
    int Position() const;
    // Clamped to Min .. Max; runs no command. Backend.
    void SetPosition(int position);
    // Runs, as a command of the form, each time the user moves the slider.
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    // What the backend calls when the user moved it: runs the command.
    void Changed();

private:
    int min_;
    int max_;
    std::function<void()> onChange_;
};

// What a modal form ends with.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A top-level window with a fixed client area, a single-line border, a title
// bar with system menu, minimise and close (no maximise), no scroll bars: what
// lies outside the client area is cut off. Its client area is drawn by the
// form: its background colour, then its graphic controls in creation order
// (PaintClient). The form owns its controls and destroys them with it.
class TForm {
public:
    // Hidden, without controls, its native window made by the backend.
    TForm();
    // The application forgets the form, then its windowed controls go,
    // newest first as the window system would, then its graphic controls,
    // and last its native window.
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Backend.
    void SetClientSize(int width, int height);
    // Backend.
    int ClientWidth() const;
    // Backend.
    int ClientHeight() const;
    void SetColor(TColorValue value);
    TColorValue Color() const { return color_; }

    const std::string& Caption() const { return caption_; }
    // Shows at once on the title bar, also while a command keeps the one
    // thread busy; user input waits until the command returns. Backend.
    void SetCaption(const std::string& caption);

    // The window's icon, the same picture at several sizes (alpha used).
    // Backend.
    void SetIcon(const std::vector<TPixelBuffer>& sizes);
    // Backend.
    bool HasIcon() const;

    // A graphic control of the form, painted after those created before it.
    template <class Control>
    Control* AddGraphic() {
        auto control = std::make_unique<Control>(*this);
        Control* raw = control.get();
        graphics_.push_back(std::move(control));
        Invalidate(raw->BoundsRect());
        return raw;
    }
    const std::vector<std::unique_ptr<TGraphicControl>>& GraphicControls() const {
        return graphics_;
    }

    // The windowed controls in creation order.
    const std::vector<TWinControl*>& WinControls() const { return winControls_; }
    // The windowed controls in the order the window system moves the focus
    // through them with the Tab key: their creation order. Backend.
    std::vector<TWinControl*> TabOrder() const;
    // The control with the keyboard focus, or none.
    TWinControl* FocusedControl() const;

    // The creation handler; TApplication::CreateForm runs it once, after all
    // controls exist and before the form is first shown.
    virtual void DoCreate() {}

    // Centres the window on the work area of its screen and shows it, the
    // focus on the first control in tab order. Backend.
    void ShowFirstTime();
    // Backend.
    bool Visible() const;

    // Runs a command started by one of the form's controls inside the
    // application's error handler, then paints the client area again (the
    // command may have drawn on the pictures).
    void RunCommand(const std::function<void()>& command);

    // Asks for the part of the client area, or all of it, to be painted again.
    // Backend.
    void Invalidate(const TRect& rect);
    // Backend.
    void Invalidate();

    // Paints the client area: the background colour, then every graphic
    // control in creation order. The backend calls it from its paint event.
    void PaintClient(TFormPainter& painter) const;

    // Shows the form as a dialog (title bar with close only) centred over
    // the main form, the focus on its first control in tab order (or on the
    // form, FocusFormAtShow), modal over all of the program's other windows, and
    // handles events until ModalResult() is set (a command sets it) or the
    // user closes it (mrCancel); then hides it and returns the result. The
    // window that was active before is active again. Backend.
    int ShowModal();
    // Ends a running ShowModal with this result. Backend.
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }

    // Key preview: a key pressed while the form or one of its controls has
    // the keyboard focus goes first to these handlers, in the order added,
    // inside the application's error handler; the first that returns true
    // takes it, and the control never sees it. A handler that fails takes
    // the key.
    using KeyHandler = std::function<bool(const TKeyPress&)>;
    void AddKeyHandler(KeyHandler handler) { keyHandlers_.push_back(std::move(handler)); }
    // What the backend calls for every key press; true when a handler took
    // it, or the form's default button did (SetDefaultButton).
    bool PreviewKey(const TKeyPress& key);

    // Makes the form a dialog with a default button, by the convention of
    // both systems: Return (without Shift, Ctrl or Alt) presses the focused
    // button, and this one while the focus is on no button; the key
    // handlers see Return first. The button is drawn as the default. A form
    // without one (the main window) leaves Return to the system. None to
    // start; a button of this form.
    void SetDefaultButton(TButton* button);
    TButton* DefaultButton() const { return defaultButton_; }

    // The mouse over the client area (TMouseEvent), to these handlers in the
    // order added, inside the application's error handler.
    using MouseHandler = std::function<void(const TMouseEvent&)>;
    void AddMouseHandler(MouseHandler handler) { mouseHandlers_.push_back(std::move(handler)); }
    // What the backend calls for every press, move and release.
    void MouseInput(const TMouseEvent& event);

    // The user asked for a context menu with the mouse (the system's way: a
    // right click) at a point of the client area: to these handlers in the
    // order added, inside the application's error handler; the first that
    // returns true takes it. The keyboard's ways reach the key handlers.
    using ContextPopupHandler = std::function<bool(int x, int y)>;
    void AddContextPopupHandler(ContextPopupHandler handler) {
        contextPopupHandlers_.push_back(std::move(handler));
    }
    // What the backend calls for a context menu asked for with the mouse.
    void ContextPopup(int x, int y);

    // Gives the keyboard focus to the form itself: no control has it then.
    // Backend.
    void FocusForm();
    // ShowModal gives the keyboard focus to the form itself, not to its first
    // control (a form whose own area takes the keys first).
    void SetFocusFormAtShow(bool focusForm) { focusFormAtShow_ = focusForm; }
    bool FocusFormAtShow() const { return focusFormAtShow_; }

    // The release of a key pressed while the form or one of its controls had
    // the focus (no repeat), to these handlers in the order added, inside the
    // application's error handler: a key held down as a button.
    using KeyReleaseHandler = std::function<void(const TKeyPress&)>;
    void AddKeyReleaseHandler(KeyReleaseHandler handler) {
        keyReleaseHandlers_.push_back(std::move(handler));
    }
    // What the backend calls for every key release.
    void KeyReleased(const TKeyPress& key);

    // Text the keyboard typed (UTF-8, printable, as the system's layout and
    // dead keys make it) for a key no key handler took, to these handlers in
    // the order added, inside the application's error handler; the first
    // that returns true takes it from the control.
    using TextHandler = std::function<bool(const std::string&)>;
    void AddTextHandler(TextHandler handler) { textHandlers_.push_back(std::move(handler)); }
    // What the backend calls for typed text; true when a handler took it.
    bool TextTyped(const std::string& text);

    // A double click with the left button over the client area (not over a
    // windowed control), in client coordinates at scale 1, to these handlers
    // in the order added, inside the application's error handler. Its second
    // press reaches the mouse handlers too, before it.
    using DoubleClickHandler = std::function<void(int x, int y)>;
    void AddDoubleClickHandler(DoubleClickHandler handler) {
        doubleClickHandlers_.push_back(std::move(handler));
    }
    // What the backend calls for a double click.
    void DoubleClick(int x, int y);

    // Makes a named graphic control of the form an object a screen reader
    // finds (an image, or a graphic for another control) over its bounds,
    // with its name and description, or brings that object up to date with
    // them. TGraphicControl calls it. Backend.
    void ShowAccessible(const TGraphicControl& control);

    // The form's native window. Backend.
    struct Impl;
    Impl& Native() const { return *impl_; }

private:
    friend class TWinControl;
    struct NativeDeleter {
        // Destroys the native window. Backend.
        void operator()(Impl* impl) const;
    };
    // The native window of a form being constructed, hidden. Backend.
    static std::unique_ptr<Impl, NativeDeleter> NewNative(TForm& form);
    // Draws the buttons as a dialog's: this one as the default, the others
    // ready to take Return while focused. Backend.
    void ShowDefaultButton(TButton* button);

    TButton* defaultButton_ = nullptr;
    std::unique_ptr<Impl, NativeDeleter> impl_;
    TColorValue color_ = 0xC0C0C0;
    std::string caption_;
    std::vector<std::unique_ptr<TGraphicControl>> graphics_;
    std::vector<TWinControl*> winControls_;
    int modalResult_ = mrNone;
    std::vector<KeyHandler> keyHandlers_;
    std::vector<MouseHandler> mouseHandlers_;
    std::vector<ContextPopupHandler> contextPopupHandlers_;
    bool focusFormAtShow_ = false;
    std::vector<KeyReleaseHandler> keyReleaseHandlers_;
    std::vector<TextHandler> textHandlers_;
    std::vector<DoubleClickHandler> doubleClickHandlers_;
};

// One item of a popup menu: its text (shown as it stands), whether it can be
// chosen, and the keys named beside it ("Ctrl+C"; empty for none).
struct TMenuItem {
    std::string caption;
    bool enabled = true;
    std::string shortCut;
};

// Shows a popup menu with its top-left corner at a point of the form's client
// area (scale 1) and waits, modal, until the user chooses an item or
// dismisses the menu. The index of the chosen item, or -1. Backend.
int PopupMenu(TForm& form, const std::vector<TMenuItem>& items, int x, int y);
