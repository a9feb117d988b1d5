// The parts of the form and its controls that are the same on every backend:
// the form's making and unmaking around the backend's native window, the
// graphic controls, which are plain data, and how the form paints them;
// what the windowed controls hold that no backend needs (a button's caption
// and command, a radio group's items and colour) and the form's list of them.
#include "platform/Controls.h"

#include "platform/Application.h"

#include <algorithm>

// The items lie in one column inside the frame: 8 pixels in from the left
// and 4 from the right, 6 below the top and above the bottom, each as high
// as the group's height shared evenly, as both backends place them
// (QtControls.cpp, Win32Controls.cpp).
TControlSize RadioGroupSizeFor(const TFont& font, const std::vector<std::string>& items) {
    TControlSize item;
    for (const std::string& text : items) {
        const TControlSize size = CheckBoxSizeFor(font, text);
        item.Width = std::max(item.Width, size.Width);
        item.Height = std::max(item.Height, size.Height);
    }
    return {item.Width + 12, item.Height * static_cast<int>(items.size()) + 12};
}

TFont DefaultControlFont() {
    return TFont{};
}

void TGraphicControl::SetBounds(int left, int top, int width, int height) {
    Invalidate();
    bounds_ = TRect{left, top, width, height};
    Invalidate();
    if (!accessibleName_.empty()) {
        owner_.ShowAccessible(*this);
    }
}

void TGraphicControl::SetAccessibleName(const std::string& name) {
    accessibleName_ = name;
    owner_.ShowAccessible(*this);
}

void TGraphicControl::SetAccessibleDescription(const std::string& description) {
    if (description == accessibleDescription_) {
        return;
    }
    accessibleDescription_ = description;
    if (!accessibleName_.empty()) {
        owner_.ShowAccessible(*this);
    }
}

void TGraphicControl::Invalidate() {
    if (!bounds_.Empty()) {
        owner_.Invalidate(bounds_);
    }
}

void TShape::SetBrushColor(TColorValue value) {
    brush_ = value;
    Invalidate();
}

void TShape::Paint(TFormPainter& painter) const {
    if (bounds_.Empty()) {
        return;
    }
    painter.FillRect(bounds_, pen_);
    const TRect inside{bounds_.Left + 1, bounds_.Top + 1, bounds_.Width - 2, bounds_.Height - 2};
    if (!inside.Empty()) {
        painter.FillRect(inside, brush_);
    }
}

void TImage::Paint(TFormPainter& painter) const {
    if (picture_.Empty()) {
        return;
    }
    painter.DrawImage(bounds_.Left, bounds_.Top, picture_.Image(), bounds_);
}

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    FitWidth();
}

void TLabel::SetFont(const TFont& font) {
    font_ = font;
    FitWidth();
}

void TLabel::SetFontColor(TColorValue value) {
    color_ = value;
    Invalidate();
}

void TLabel::FitWidth() {
    SetBounds(bounds_.Left, bounds_.Top, TextWidth(font_, caption_), bounds_.Height);
}

void TLabel::Paint(TFormPainter& painter) const {
    painter.DrawText(bounds_, caption_, font_, color_);
}

void TForm::PaintClient(TFormPainter& painter) const {
    painter.FillRect(TRect{0, 0, ClientWidth(), ClientHeight()}, color_);
    for (const auto& control : graphics_) {
        control->Paint(painter);
    }
}

void TForm::SetColor(TColorValue value) {
    color_ = value;
    Invalidate();
}

void TForm::RunCommand(const std::function<void()>& command) {
    if (Application != nullptr) {
        Application->Guard(command);
    } else {
        command();
    }
    // The command may have drawn on the pictures; show what they hold now.
    Invalidate();
}

TWinControl::TWinControl(TForm& owner) : owner_(owner) {
    owner_.winControls_.push_back(this);
}

TWinControl::~TWinControl() {
    auto& list = owner_.winControls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TButton::Clicked() {
    if (onClick_) {
        Owner().RunCommand(onClick_);
    }
}

void TRadioGroup::Clicked() {
    if (onClick_) {
        Owner().RunCommand(onClick_);
    }
}

void TCheckBox::Clicked() {
    if (onClick_) {
        Owner().RunCommand(onClick_);
    }
}

void TTrackBar::Changed() {
    if (onChange_) {
        Owner().RunCommand(onChange_);
    }
}

namespace {

// Runs a handler of the form's input inside the application's error handler.
// Unlike a command it paints nothing again: a handler asks for what it
// changed to be painted.
void GuardInput(const std::function<void()>& handler) {
    if (Application != nullptr) {
        Application->Guard(handler);
    } else {
        handler();
    }
}

}  // namespace

bool TForm::PreviewKey(const TKeyPress& key) {
    // A copy: a handler may add handlers.
    const std::vector<KeyHandler> handlers = keyHandlers_;
    for (const KeyHandler& handler : handlers) {
        bool taken = true;
        GuardInput([&] { taken = handler(key); });
        if (taken) {
            return true;
        }
    }
    if (defaultButton_ == nullptr || !(key == TKeyPress{vkReturn})) {
        return false;
    }
    // The focused button takes Return; on any other control the default one.
    auto* button = dynamic_cast<TButton*>(FocusedControl());
    if (button == nullptr) {
        button = defaultButton_;
    }
    if (button->Enabled()) {
        button->Clicked();
    }
    return true;
}

void TForm::SetDefaultButton(TButton* button) {
    defaultButton_ = button;
    ShowDefaultButton(button);
}

void TForm::MouseInput(const TMouseEvent& event) {
    const std::vector<MouseHandler> handlers = mouseHandlers_;
    for (const MouseHandler& handler : handlers) {
        GuardInput([&] { handler(event); });
    }
}

void TForm::KeyReleased(const TKeyPress& key) {
    const std::vector<KeyReleaseHandler> handlers = keyReleaseHandlers_;
    for (const KeyReleaseHandler& handler : handlers) {
        GuardInput([&] { handler(key); });
    }
}

bool TForm::TextTyped(const std::string& text) {
    const std::vector<TextHandler> handlers = textHandlers_;
    for (const TextHandler& handler : handlers) {
        bool taken = true;
        GuardInput([&] { taken = handler(text); });
        if (taken) {
            return true;
        }
    }
    return false;
}

void TForm::DoubleClick(int x, int y) {
    const std::vector<DoubleClickHandler> handlers = doubleClickHandlers_;
    for (const DoubleClickHandler& handler : handlers) {
        GuardInput([&] { handler(x, y); });
    }
}

void TForm::ContextPopup(int x, int y) {
    const std::vector<ContextPopupHandler> handlers = contextPopupHandlers_;
    for (const ContextPopupHandler& handler : handlers) {
        bool taken = true;
        GuardInput([&] { taken = handler(x, y); });
        if (taken) {
            return;
        }
    }
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        CheckItem(index);
    }
}

void TRadioGroup::SetColor(TColorValue value) {
    color_ = value;
    ShowColor();
}

TForm::TForm() : impl_(NewNative(*this)) {}

// The native window goes last, with impl_, the first member.
TForm::~TForm() {
    if (Application != nullptr) {
        Application->Forget(this);
    }
    // Each leaves the list itself.
    while (!winControls_.empty()) {
        delete winControls_.back();
    }
    graphics_.clear();
}

TWinControl* TForm::FocusedControl() const {
    for (TWinControl* control : TabOrder()) {
        if (control->Focused()) {
            return control;
        }
    }
    return nullptr;
}
