// The form over a QWidget: a fixed-size top-level window whose client area
// TForm::PaintClient draws through a QPainter.
#include "platform/qt/QtNative.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

using namespace qt;

namespace {

// Adapts the form's drawing calls to a QPainter that QtFormWidget::paintEvent opens for one paint
// event. It holds only a reference, so an instance is valid only while that event runs.
class QtPainter final : public TFormPainter {
public:
    explicit QtPainter(QPainter& painter) : painter_(painter) {}

    void FillRect(const TRect& rect, TColorValue color) override {
        painter_.fillRect(QtRect(rect), QtColor(color));
    }

    void DrawImage(int left, int top, const TPixelBuffer& image, const TRect& clip) override {
        // save and restore keep this call's clip and render hint out of later calls. IntersectClip
        // narrows the paint event's region rather than replacing it, so the picture never spills
        // outside either rectangle.
        painter_.save();
        painter_.setClipRect(QtRect(clip), Qt::IntersectClip);
        // Unscaled; on a scaled screen each picture pixel stays a crisp block.
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // QtImageView wraps the buffer's words without a copy, so the buffer must stay alive and
        // keep its size until drawImage returns.
        painter_.drawImage(QPoint(left, top), QtImageView(image));
        painter_.restore();
    }

    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TColorValue color) override {
        // The font and pen apply only to this call; the restore below hands the painter back as
        // FillRect and DrawImage expect it.
        painter_.save();
        painter_.setFont(QtFont(font));
        painter_.setPen(QtColor(color));
        painter_.drawText(QtRect(rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                          QtText(text));
        painter_.restore();
    }

private:
    QPainter& painter_;
};

}  // namespace

// An empty buffer gives a null QImage. Otherwise each row is read as width 32-bit words, so a
// 100-pixel-wide buffer has a stride of 400 bytes. Because the constructor takes const data, Qt
// copies the pixels before any write, and the buffer itself is never changed.
QImage qt::QtImageView(const TPixelBuffer& pixels, QImage::Format format) {
    if (pixels.Empty()) {
        return QImage();
    }
    return QImage(reinterpret_cast<const uchar*>(pixels.Data()), pixels.Width(), pixels.Height(),
                  static_cast<qsizetype>(pixels.Width()) * 4, format);
}

// Any format is first converted to ARGB32, so every pixel becomes one 0xAARRGGBB word. Rows are
// copied one at a time through constScanLine, so Qt's bytes per line need not match the buffer's
// row layout. A null image gives an empty buffer.
TPixelBuffer qt::PixelsFromQtImage(const QImage& image) {
    if (image.isNull()) {
        return TPixelBuffer();
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    TPixelBuffer pixels(argb.width(), argb.height(), 0);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        std::copy(row, row + argb.width(), pixels.Row(y));
    }
    return pixels;
}

qt::QtFormWidget::QtFormWidget(TForm& form) : QWidget(nullptr), form_(form) {
    // CustomizeWindowHint with an explicit list of hints leaves out any button not named, so the
    // window has no maximize button. The window has no parent, so it is a top-level window of its
    // own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QtFont(DefaultControlFont()));
    // Qt does not clear the background before paintEvent, so PaintClient must draw every pixel of
    // the region it is asked to repaint.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void qt::QtFormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The form may paint its whole client area; the clip limits the actual drawing to the region
    // Qt marked dirty.
    painter.setClipRegion(event->region());
    QtPainter facePainter(painter);
    form_.PaintClient(facePainter);
}

namespace {

TMouseEvent::Button FaceButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return TMouseEvent::Button::Left;
        case Qt::RightButton:
            return TMouseEvent::Button::Right;
        case Qt::MiddleButton:
            return TMouseEvent::Button::Middle;
        default:
            // Any other button, such as extra side buttons, reaches the form as None.
            return TMouseEvent::Button::None;
    }
}

TMouseEvent FaceMouse(TMouseEvent::Action action, const QMouseEvent& event) {
    // The position is rounded to whole pixels. Of the modifiers, only Shift is passed to the form.
    const QPoint at = event.position().toPoint();
    return TMouseEvent{action,
                       action == TMouseEvent::Action::Move ? TMouseEvent::Button::None
                                                           : FaceButton(event.button()),
                       at.x(), at.y(), (event.modifiers() & Qt::ShiftModifier) != 0};
}

// The virtual-key code of a Qt key, 0 for one the face does not name.
int FaceKey(int key) {
    // For letters and digits, Qt's key codes equal the uppercase ASCII codes that the virtual-key
    // constants use; for example, Qt::Key_A is 0x41.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        return key;  // the same codes
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return vkReturn;
        case Qt::Key_Escape:
            return vkEscape;
        case Qt::Key_Left:
            return vkLeft;
        case Qt::Key_Up:
            return vkUp;
        case Qt::Key_Right:
            return vkRight;
        case Qt::Key_Down:
            return vkDown;
        case Qt::Key_Menu:
            return vkApps;
        case Qt::Key_F10:
            return vkF10;
        case Qt::Key_Tab:
        // Shift+Tab arrives as Backtab and is mapped back to Tab; the Shift flag in TKeyPress
        // carries the direction.
        case Qt::Key_Backtab:  // Shift+Tab
            return vkTab;
        case Qt::Key_Space:
            return vkSpace;
        case Qt::Key_Backspace:
            return vkBack;
        case Qt::Key_Delete:
            return vkDelete;
        // Both keys map to vkOemPlus, so either character reaches the same handler.
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return vkOemPlus;
        case Qt::Key_Minus:
            return vkOemMinus;
        default:
            return 0;
    }
}

}  // namespace

void qt::QtFormWidget::mousePressEvent(QMouseEvent* event) {
    // The press, move and release handlers pass the event on without consuming it, each tagged
    // with the action it stands for.
    form_.MouseInput(FaceMouse(TMouseEvent::Action::Down, *event));
}

void qt::QtFormWidget::mouseMoveEvent(QMouseEvent* event) {
    form_.MouseInput(FaceMouse(TMouseEvent::Action::Move, *event));
}

void qt::QtFormWidget::mouseReleaseEvent(QMouseEvent* event) {
    form_.MouseInput(FaceMouse(TMouseEvent::Action::Up, *event));
}

void qt::QtFormWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt has already handed over the second press as a press of its own.
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // Only the left button's double-click reaches DoubleClick; for other buttons, the second
        // press has already been delivered as a plain press.
        form_.DoubleClick(at.x(), at.y());
    }
}

void qt::QtFormWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The keyboard's ways to a context menu reach the form's key preview.
    if (event->reason() == QContextMenuEvent::Mouse) {
        form_.ContextPopup(event->pos().x(), event->pos().y());
    }
}

void qt::QtFormWidget::closeEvent(QCloseEvent* event) {
    // If the window is closed from its title bar while ShowModal's loop runs and no result is set
    // yet, the form gets mrCancel. Through SetModalResult this also quits the loop. A result that
    // is already set is left alone.
    if (form_.Native().modalLoop != nullptr && form_.ModalResult() == mrNone) {
        form_.SetModalResult(mrCancel);
    }
    QWidget::closeEvent(event);
}

qt::QtKeyPreview::QtKeyPreview(TForm& form) : form_(form) {
    // The filter watches the whole application, so it sees events for every window; eventFilter
    // keeps only the events whose widget lies in this form's window.
    QCoreApplication::instance()->installEventFilter(this);
}

bool qt::QtKeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // One release, at the widget that has the focus, not again at each
        // parent it is offered to.
        if (widget != nullptr && widget->window() == &QtWidget(form_) && !key->isAutoRepeat() &&
            !(event == lastRelease_ && lastReleaseReceiver_ && widget != lastReleaseReceiver_ &&
              widget->isAncestorOf(lastReleaseReceiver_))) {
            // Remember this release and its widget, so that the same event offered to a parent of
            // that widget is skipped.
            lastRelease_ = event;
            lastReleaseReceiver_ = widget;
            const int code = FaceKey(key->key());
            if (code != 0) {
                const Qt::KeyboardModifiers held = key->modifiers();
                form_.KeyReleased(TKeyPress{code, (held & Qt::ShiftModifier) != 0,
                                            (held & Qt::ControlModifier) != 0,
                                            (held & Qt::AltModifier) != 0});
            }
        }
        // Key releases are always passed on; the form only hears about them.
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        // Every other kind of event passes through untouched.
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != &QtWidget(form_)) {
        return false;
    }
    // The same press offered to a parent of the widget that had it.
    if (event == last_ && lastReceiver_ && widget != lastReceiver_ &&
        widget->isAncestorOf(lastReceiver_)) {
        return false;
    }
    last_ = event;
    lastReceiver_ = widget;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const int code = FaceKey(key->key());
    const Qt::KeyboardModifiers held = key->modifiers();
    // When PreviewKey takes the press, returning true consumes it and the focused widget never
    // sees it. The auto-repeat flag goes to the preview; releases skip auto-repeats entirely.
    if (code != 0 && form_.PreviewKey(TKeyPress{
                         code, (held & Qt::ShiftModifier) != 0, (held & Qt::ControlModifier) != 0,
                         (held & Qt::AltModifier) != 0, key->isAutoRepeat()})) {
        return true;
    }
    // Printable text, as the layout made it, for a key no handler took.
    const QString text = key->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        // The first character decides whether the text counts as printable. TextTyped's answer
        // decides whether the press is consumed. For example, the A key without modifiers gives
        // code 0x41; if PreviewKey declines it, "a" goes to TextTyped.
        return form_.TextTyped(text.toStdString());
    }
    return false;
}

std::unique_ptr<TForm::Impl, TForm::NativeDeleter> TForm::NewNative(TForm& form) {
    std::unique_ptr<Impl, NativeDeleter> impl(new Impl{});
    // The widget is created before the key preview, because the preview's constructor installs the
    // filter at once and the filter compares windows against this widget.
    impl->widget = std::make_unique<QtFormWidget>(form);
    impl->keyPreview = std::make_unique<QtKeyPreview>(form);
    return impl;
}

void TForm::NativeDeleter::operator()(Impl* impl) const {
    // The filter goes before the window it watches.
    impl->keyPreview.reset();
    delete impl;
}

void qt::FollowInTabOrder(const TWinControl& control) {
    // A control that is first in its owner's list, or not in it at all, is left where Qt put it.
    // Every other control goes right after the one before it, so repeated calls chain the whole
    // creation order.
    const std::vector<TWinControl*>& controls = control.Owner().WinControls();
    const auto it = std::find(controls.begin(), controls.end(), &control);
    if (it != controls.end() && it != controls.begin()) {
        QWidget::setTabOrder(&QtWidget(**(it - 1)), &QtWidget(control));
    }
}

void TForm::SetClientSize(int width, int height) {
    // A fixed size makes the minimum and maximum equal, so the user cannot resize the window.
    // ClientWidth and ClientHeight read the same size back.
    impl_->widget->setFixedSize(width, height);
}

int TForm::ClientWidth() const {
    return impl_->widget->width();
}

int TForm::ClientHeight() const {
    return impl_->widget->height();
}

void TForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    impl_->widget->setWindowTitle(QtText(caption));
    // A shown window redraws its title bar now, while the command still holds
    // the thread; user input waits.
    if (impl_->widget->isVisible()) {
        // Only paint and other non-input events are handled here, so no click or key can run
        // handlers in the middle of the caller's command.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm::SetIcon(const std::vector<TPixelBuffer>& sizes) {
    QIcon icon;
    for (const TPixelBuffer& image : sizes) {
        // Each buffer becomes one size of the icon. ARGB32 keeps its alpha. An empty list leaves a
        // null icon, so HasIcon then returns false.
        icon.addPixmap(QPixmap::fromImage(QtImageView(image, QImage::Format_ARGB32)));
    }
    impl_->widget->setWindowIcon(icon);
}

bool TForm::HasIcon() const {
    return !impl_->widget->windowIcon().isNull();
}

std::vector<TWinControl*> TForm::TabOrder() const {
    // Follows Qt's focus chain from the form; a group's items are one stop.
    std::vector<TWinControl*> order;
    QWidget* form = impl_->widget.get();
    int steps = 0;
    // The walk ends when the chain comes back to the form or reaches null. The 10000-step bound
    // also ends it if the chain loops without passing the form.
    for (QWidget* w = form->nextInFocusChain(); w != nullptr && w != form && ++steps < 10000;
         w = w->nextInFocusChain()) {
        for (TWinControl* control : WinControls()) {
            QWidget* widget = &QtWidget(*control);
            if ((w == widget || widget->isAncestorOf(w)) &&
                (order.empty() || order.back() != control) && (w->focusPolicy() & Qt::TabFocus)) {
                order.push_back(control);
            }
        }
    }
    return order;
}

void TForm::ShowFirstTime() {
    QWidget& widget = *impl_->widget;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window is centered on the primary screen's available area. For example, an area of
        // (0,0,1920,1040) has its center at (959,519), so a 400x300 window moves to (759,369).
        widget.move(area.center() - QPoint(widget.width() / 2, widget.height() / 2));
    }
    widget.show();
    widget.activateWindow();
    if (focusFormAtShow_) {
        FocusForm();
    } else if (QWidget* first = widget.nextInFocusChain(); first != nullptr && first != &widget) {
        first->setFocus(Qt::ActiveWindowFocusReason);
    }
}

bool TForm::Visible() const {
    return impl_->widget->isVisible();
}

void TForm::Invalidate(const TRect& rect) {
    if (!rect.Empty()) {
        impl_->widget->update(QtRect(rect));
    }
}

void TForm::Invalidate() {
    impl_->widget->update();
}

int TForm::ShowModal() {
    QtFormWidget& widget = *impl_->widget;
    QWidget* owner = nullptr;
    if (Application != nullptr && Application->MainForm() != nullptr &&
        Application->MainForm() != this) {
        owner = &QtWidget(*Application->MainForm());
    }
    QPointer<QWidget> previous = QApplication::activeWindow();
    // A dialog of the main form: a title bar with close only, kept above it.
    widget.setParent(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                Qt::MSWindowsFixedSizeDialogHint);
    widget.setWindowModality(Qt::ApplicationModal);
    // The dialog is centered over the owner's frame when the owner is shown, else over the primary
    // screen's available area. It is left in place when there is no screen.
    const QRect over = owner != nullptr && owner->isVisible()
                           ? owner->frameGeometry()
                           : (QGuiApplication::primaryScreen() != nullptr
                                  ? QGuiApplication::primaryScreen()->availableGeometry()
                                  : QRect());
    if (over.isValid()) {
        widget.move(over.center() - QPoint(widget.width() / 2, widget.height() / 2));
    }
    // The result is reset before showing, so a result left from an earlier run cannot end this
    // one. If a result is set while showing or focusing, the loop below is skipped.
    modalResult_ = mrNone;
    widget.show();
    widget.activateWindow();
    if (focusFormAtShow_) {
        FocusForm();
    } else if (QWidget* first = widget.nextInFocusChain(); first != nullptr && first != &widget) {
        first->setFocus(Qt::ActiveWindowFocusReason);
    }
    QEventLoop loop;
    // While set, modalLoop lets SetModalResult and closeEvent end the loop; it is cleared once the
    // loop returns.
    impl_->modalLoop = &loop;
    if (modalResult_ == mrNone) {
        loop.exec(QEventLoop::DialogExec);
    }
    impl_->modalLoop = nullptr;
    widget.hide();
    // Not a child of the main form any longer: the form alone owns its window.
    widget.setParent(nullptr, widget.windowFlags());
    // The window that was active before is active again; when none was (a
    // popup menu had just closed), the owner is.
    if (previous) {
        previous->activateWindow();
    } else if (owner != nullptr) {
        owner->activateWindow();
    }
    return modalResult_;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // mrNone never ends the loop. Outside ShowModal, the result is only stored.
    if (impl_->modalLoop != nullptr && result != mrNone) {
        impl_->modalLoop->quit();
    }
}

void TForm::ShowDefaultButton(TButton* button) {
    // Qt's dialog buttons: each ready to take Return while focused
    // (auto-default), the default one drawn so. The form's key preview
    // presses them (TForm::PreviewKey), as a QDialog would.
    for (TWinControl* control : WinControls()) {
        if (auto* push = qobject_cast<QPushButton*>(&QtWidget(*control))) {
            // A null button clears auto-default and default on every push button of the form.
            push->setAutoDefault(button != nullptr);
            push->setDefault(control == button);
        }
    }
}

void TForm::FocusForm() {
    QWidget& widget = *impl_->widget;
    // ClickFocus lets the form's own widget hold the keyboard focus, so no child control has it.
    widget.setFocusPolicy(Qt::ClickFocus);
    widget.setFocus(Qt::MouseFocusReason);
}

// Returns the index of the chosen item, or -1 when the menu is dismissed. A disabled item cannot
// be chosen. x and y are in the form's coordinates and are mapped to the screen.
int PopupMenu(TForm& form, const std::vector<TMenuItem>& items, int x, int y) {
    QWidget& widget = QtWidget(form);
    QMenu menu(&widget);
    menu.setObjectName(QStringLiteral("popupMenu"));
    std::vector<QAction*> actions;
    for (const TMenuItem& item : items) {
        // An ampersand is shown as it stands, not taken as a mnemonic; the
        // keys go in the menu's column for them.
        QString text = QtText(item.caption).replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (!item.shortCut.empty()) {
            text += QLatin1Char('\t') + QtText(item.shortCut);
        }
        QAction* action = menu.addAction(text);
        action->setEnabled(item.enabled);
        actions.push_back(action);
    }
    // exec blocks until the menu closes. The menu is a local and is destroyed on return, together
    // with the actions it owns.
    const QAction* chosen = menu.exec(widget.mapToGlobal(QPoint(x, y)));
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (actions[i] == chosen) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
