// The window tests' driver over Qt: clicks through QTest, boxes and dialogs
// answered from a timer that polls the event loop.
#include "platform/Controls.h"
#include "platform/qt/QtNative.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/qt/QtModalAnswers.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// An item's text as the menu shows it: a doubled ampersand is one.
QString ShownText(const QAction& action) {
    return action.text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

Qt::Key QtKey(int key) {
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
        return static_cast<Qt::Key>(key);
    }
    switch (key) {
        case vkReturn:
            return Qt::Key_Return;
        case vkEscape:
            return Qt::Key_Escape;
        case vkLeft:
            return Qt::Key_Left;
        case vkUp:
            return Qt::Key_Up;
        case vkRight:
            return Qt::Key_Right;
        case vkDown:
            return Qt::Key_Down;
        case vkApps:
            return Qt::Key_Menu;
        case vkF10:
            return Qt::Key_F10;
        case vkSpace:
            return Qt::Key_Space;
        case vkTab:
            return Qt::Key_Tab;
        case vkBack:
            return Qt::Key_Backspace;
        case vkDelete:
            return Qt::Key_Delete;
        case vkOemPlus:
            return Qt::Key_Plus;
        case vkOemMinus:
            return Qt::Key_Minus;
        default:
            ADD_FAILURE() << "no Qt key for virtual key " << key;
            return Qt::Key_unknown;
    }
}

Qt::KeyboardModifiers QtModifiers(const TKeyPress& key) {
    Qt::KeyboardModifiers held;
    if (key.shift) {
        held |= Qt::ShiftModifier;
    }
    if (key.ctrl) {
        held |= Qt::ControlModifier;
    }
    if (key.alt) {
        held |= Qt::AltModifier;
    }
    return held;
}

}  // namespace

struct ModalDriver::Impl {
    ModalDriver& owner;
    QTimer timer;
    QPointer<QWidget> formSeen;  // the modal form handed to a script
    bool inScript = false;

    explicit Impl(ModalDriver& driver) : owner(driver) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start(5);
    }

    void Poll() {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            if (menu->isVisible()) {
                AnswerMenu(*menu);
                return;
            }
        }
        if (QMessageBox* box = ModalBox()) {
            owner.SawBox(SeeBox(*box));
            AnswerBox(*box);
            return;
        }
        if (QFileDialog* dialog = ModalFileDialog()) {
            const std::optional<DialogAnswer> answer = owner.SawDialog(SeeDialog(*dialog));
            const std::string failure = AnswerDialog(*dialog, answer);
            if (!failure.empty()) {
                ADD_FAILURE() << failure;
            }
            return;
        }
        auto* form = dynamic_cast<qt::QtFormWidget*>(QApplication::activeModalWidget());
        if (form != nullptr && form->isVisible() && !inScript && form != formSeen) {
            formSeen = form;
            const std::function<void(TForm&)> script = owner.SawForm(form->Form());
            inScript = true;
            if (script) {
                script(form->Form());
            }
            inScript = false;
            // A form the script left up is closed as a user closes it.
            if (formSeen && formSeen->isVisible() && form->Form().ModalResult() == mrNone) {
                formSeen->close();
            }
        }
    }

    void AnswerMenu(QMenu& menu) {
        SeenMenu seen;
        for (const QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                seen.items.push_back(ShownText(*action).toStdString());
                seen.enabled.push_back(action->isEnabled());
            }
        }
        const std::optional<std::string> answer = owner.SawMenu(seen);
        for (QAction* action : menu.actions()) {
            if (answer && action->isEnabled() &&
                ShownText(*action).section(QLatin1Char('\t'), 0, 0).toStdString() == *answer) {
                QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
                if (menu.isVisible()) {
                    ADD_FAILURE() << "the menu did not take the click on " << *answer;
                    menu.close();
                }
                return;
            }
        }
        menu.close();
    }
};

ModalDriver::ModalDriver() : impl_(std::make_unique<Impl>(*this)) {}

ModalDriver::~ModalDriver() = default;

void Click(TButton& button) {
    QTest::mouseClick(&qt::QtWidget(button), Qt::LeftButton);
}

void ClickItem(TRadioGroup& group, int index) {
    // On its round button, which takes the click whatever the text's width.
    QRadioButton* item = group.Native().buttons.at(static_cast<std::size_t>(index));
    QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
}

std::vector<CaptionRoom> MeasureCaptions(const TForm& form) {
    std::vector<CaptionRoom> rooms;
    const QWidget& window = qt::QtWidget(form);
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button) != nullptr) {
            contents = QStyle::SE_CheckBoxContents;
        } else if (qobject_cast<const QRadioButton*>(button) != nullptr) {
            contents = QStyle::SE_RadioButtonContents;
        }
        QRect room = button->style()->subElementRect(contents, &option, button);
        if (contents == QStyle::SE_PushButtonContents) {
            // The style's margins inside the button's edge.
            const int margin =
                button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
            room.adjust(margin / 2, 0, -margin / 2, 0);
        }
        const QFontMetrics metrics(button->font());
        CaptionRoom measured;
        measured.caption = button->text().toStdString();
        measured.textWidth = metrics.horizontalAdvance(button->text());
        measured.textHeight = metrics.height();
        measured.roomWidth = room.width();
        measured.roomHeight = room.height();
        const QWidget* holder = button->parentWidget();
        measured.inside = holder->rect().contains(button->geometry());
        rooms.push_back(measured);
    }
    return rooms;
}

ScreenSize WindowSize(const TForm& form) {
    const QWidget& window = qt::QtWidget(form);
    const QRect frame = window.frameGeometry();
    // Where the platform draws no frame (offscreen, or an X display without
    // a window manager), the room a title bar and border take: 4 pixels
    // each side and 34 for the title, as on Windows.
    QSize size = frame.size();
    if (size == window.size()) {
        size += QSize(2 * 4, 34 + 4);
    }
    // In the screen's pixels: on a scaled screen Qt's own are larger.
    const double scale = window.devicePixelRatioF();
    return {static_cast<int>(size.width() * scale), static_cast<int>(size.height() * scale)};
}

std::string WindowSystemName() {
    return QGuiApplication::platformName().toStdString();
}

void ProcessEvents() {
    // A round trip to the window system first, so that what it has sent is
    // in Qt's queues; sync() then hands it out.
    QGuiApplication::sync();
    QApplication::processEvents();
}

namespace {

// Runs xdotool with the arguments and waits for it; a failure fails the test.
// It ends by asking the X server where the pointer is, which the server
// answers only after it has carried out the input before on the same
// connection: by then the events are on their way to the program, ahead of
// anything the program asks of the server afterwards.
void Xdotool(QStringList arguments) {
    arguments << QStringLiteral("getmouselocation");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    if (!xdotool.waitForFinished(10000) || xdotool.exitStatus() != QProcess::NormalExit ||
        xdotool.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " failed: " << xdotool.readAllStandardError().toStdString();
    }
}

}  // namespace

ScreenPoint ScreenMiddle(const TButton& button) {
    const QWidget& widget = qt::QtWidget(button);
    const QPoint middle = widget.mapToGlobal(widget.rect().center());
    return {middle.x(), middle.y()};
}

void ClickFromOutsideAt(ScreenPoint point) {
    // The X server carries out the move before the click (no --sync, which
    // would wait for a move where the pointer is there already).
    Xdotool({QStringLiteral("mousemove"), QString::number(point.x), QString::number(point.y),
             QStringLiteral("click"), QStringLiteral("1")});
}

void ClickFromOutside(const TButton& button) {
    ClickFromOutsideAt(ScreenMiddle(button));
}

void PressSpaceFromOutside() {
    Xdotool({QStringLiteral("key"), QStringLiteral("space")});
}

void WaitUntilShown(TForm& form) {
    form.ShowFirstTime();
    QWidget& widget = qt::QtWidget(form);
    widget.activateWindow();
    // On Wayland Qt cannot ask for the activation (qWaitForWindowActive
    // waits only for the window to be shown there): the compositor gives it
    // when it maps the window.
    if (!QTest::qWaitForWindowActive(&widget) ||
        !QTest::qWaitFor([&widget] { return widget.isActiveWindow(); }, 5000)) {
        ADD_FAILURE() << "the form did not become active";
    }
    ProcessEvents();
}

TPixelBuffer GrabClient(const TForm& form) {
    TPixelBuffer pixels = qt::PixelsFromQtImage(qt::QtWidget(form).grab().toImage());
    for (int y = 0; y < pixels.Height(); ++y) {
        for (int x = 0; x < pixels.Width(); ++x) {
            pixels.At(x, y) |= 0xFF000000u;
        }
    }
    return pixels;
}

void DropFiles(TForm& form, const std::vector<std::string>& fileNames, int x, int y) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& name : fileNames) {
        urls << QUrl::fromLocalFile(QString::fromStdString(name));
    }
    data.setUrls(urls);
    QWidget& window = qt::QtWidget(form);
    const QPoint at(x, y);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    // The drop's command runs from the event loop once the drop has ended.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
    }
}

void PutTextOnClipboard(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
}

void PutImageOnClipboard(const std::string& type, const std::vector<std::uint8_t>& bytes) {
    auto* data = new QMimeData;
    data->setData(QString::fromStdString(type),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
    QApplication::clipboard()->setMimeData(data);
}

void PutFilesOnClipboard(const std::vector<std::string>& fileNames) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& name : fileNames) {
        urls << QUrl::fromLocalFile(QString::fromStdString(name));
    }
    data->setUrls(urls);
    QApplication::clipboard()->setMimeData(data);
}

void Click(TCheckBox& box) {
    // On its box, where a click toggles it whatever the caption's width.
    QWidget& widget = qt::QtWidget(box);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(6, widget.height() / 2));
}

void MoveTrackBar(TTrackBar& bar, int position) {
    auto& slider = static_cast<QSlider&>(qt::QtWidget(bar));
    slider.setSliderPosition(position);
}

void RightClick(TForm& form, int x, int y) {
    QWidget& widget = qt::QtWidget(form);
    const QPoint at(x, y);
    // QTest hands the press to the widget itself, past the window that turns
    // a right press into a context menu request on X11: that request is sent
    // here as the window would send it, between press and release.
    QTest::mousePress(&widget, Qt::RightButton, {}, at);
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &request);
    QTest::mouseRelease(&widget, Qt::RightButton, {}, at);
}

void Drag(TForm& form, int x0, int y0, int x1, int y1) {
    QWidget& widget = qt::QtWidget(form);
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(x0, y0));
    constexpr int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        QTest::mouseMove(&widget, QPoint(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(x1, y1));
}

namespace {

void PressKeyOn(QWidget& widget, const TKeyPress& key) {
    QApplication::processEvents();
    QWidget* target =
        QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &widget;
    QTest::keyClick(target, QtKey(key.key), QtModifiers(key));
}

}  // namespace

void PressKey(TWinControl& control, const TKeyPress& key) {
    control.SetFocus();
    PressKeyOn(qt::QtWidget(control), key);
}

void PressKey(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    PressKeyOn(qt::QtWidget(form), key);
}

void DoubleClick(TForm& form, int x, int y) {
    // As Qt hands over a double click from the window system: the second
    // press comes as a press and then as the double click.
    QWidget& widget = qt::QtWidget(form);
    const QPoint at(x, y);
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
    QTest::mousePress(&widget, Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &twice);
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, at);
    ProcessEvents();
}

void KeyDown(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    QApplication::processEvents();
    QTest::keyPress(&qt::QtWidget(form), QtKey(key.key), QtModifiers(key));
}

void KeyUp(TForm& form, const TKeyPress& key) {
    form.FocusForm();
    QApplication::processEvents();
    QTest::keyRelease(&qt::QtWidget(form), QtKey(key.key), QtModifiers(key));
}

void TypeText(const std::string& text) {
    QApplication::processEvents();
    QWidget* target = QApplication::focusWidget();
    if (target == nullptr) {
        target = QApplication::activeWindow();
    }
    if (target == nullptr) {
        ADD_FAILURE() << "no widget to type into";
        return;
    }
    for (const QChar c : QString::fromStdString(text)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
    ProcessEvents();
}
