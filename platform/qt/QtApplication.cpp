// The application object over QApplication; message boxes over QMessageBox.
#include "platform/qt/QtNative.h"

#include <QAbstractNativeEventFilter>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <functional>
#include <vector>
#include <xcb/xcb.h>

using namespace qt;

namespace {

// Qt's file dialogs read the last folder, a history of folders and their
// layout from the QtProject settings when they are made, and write them back
// when they close. This program keeps no state between runs, so those settings
// are pointed at a place where no file can ever be: nothing is read, and the
// writing fails without a word. Within a run Qt still remembers the last
// folder visited, and each dialog its last file name and filter choice.
void KeepNoDialogSettings() {
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
    }
}

}  // namespace

std::unique_ptr<TApplication::Impl, TApplication::NativeDeleter> TApplication::NewNative(
    int& argc, char** argv) {
    std::unique_ptr<Impl, NativeDeleter> impl(
        new Impl{std::make_unique<QApplication>(argc, argv), {}});
    // QApplication has taken its own options out of argv.
    for (int i = 1; i < argc; ++i) {
        impl->arguments.emplace_back(argv[i]);
    }
    KeepNoDialogSettings();
    InstallAccessibility();
    return impl;
}

void TApplication::NativeDeleter::operator()(Impl* impl) const {
    delete impl;
}

void TApplication::Initialize() {}

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    // Names the program to the window system (the taskbar groups and labels
    // its entry by it); the window captions are left alone.
    QCoreApplication::setApplicationName(QtText(title));
}

void TApplication::SetDesktopEntry(const std::string& name) {
    QGuiApplication::setDesktopFileName(QtText(name));
}

std::vector<std::string> TApplication::Arguments() const {
    return impl_->arguments;
}

namespace {

// What RunWhenShown queued, in its order, until the main form is on screen.
std::vector<std::function<void()>>& WhenShown() {
    static std::vector<std::function<void()>> commands;
    return commands;
}

void RunWhenShownNow() {
    // Not inside another command that lets events through while it waits (a
    // Download clicked before the window was on screen): after it.
    if (Application != nullptr && Application->RunningCommand()) {
        QTimer::singleShot(50, QCoreApplication::instance(), &RunWhenShownNow);
        return;
    }
    std::vector<std::function<void()>> commands = std::move(WhenShown());
    WhenShown().clear();
    for (const std::function<void()>& command : commands) {
        if (Application == nullptr || Application->MainForm() == nullptr) {
            return;
        }
        Application->MainForm()->RunCommand(command);
    }
}

// Runs what RunWhenShown queued once the form's window has been exposed. Qt
// paints a widget's window and flushes the frame while it handles the
// expose event; the commands then run after that event and after what its
// paint queued (hence twice queued), so that neither a box they raise nor
// the work they do (loading the phone library) comes before the first frame.
class ExposeWaiter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!fired_ && event->type() == QEvent::Expose &&
            static_cast<QWindow*>(watched)->isExposed()) {
            fired_ = true;
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QMetaObject::invokeMethod(
                        this,
                        [this] {
                            deleteLater();
                            RunWhenShownNow();
                        },
                        Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool fired_ = false;
};

}  // namespace

void TApplication::RunWhenShown(std::function<void()> command) {
    WhenShown().push_back(std::move(command));
    if (WhenShown().size() > 1) {
        return;
    }
    // A timer of no delay fires once the event loop has handled what was
    // waiting; Run shows the main form before it enters the loop. The
    // commands then wait for the form's window to be on screen, as the
    // Windows backend paints the form before it runs them.
    QTimer::singleShot(0, impl_->application.get(), [] {
        if (Application == nullptr || Application->MainForm() == nullptr) {
            WhenShown().clear();
            return;
        }
        QWindow* window = QtWidget(*Application->MainForm()).windowHandle();
        if (window == nullptr || window->isExposed()) {
            RunWhenShownNow();
            return;
        }
        window->installEventFilter(new ExposeWaiter(window));
    });
}

int TApplication::Run() {
    if (mainForm_ == nullptr) {
        return 0;
    }
    mainForm_->ShowFirstTime();
    return QApplication::exec();
}

namespace {

// While installed on the application, swallows every mouse, wheel, touch,
// tablet and keyboard event, whichever object it is for.
class InputSwallower final : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::NonClientAreaMouseMove:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
                return true;
            default:
                return false;
        }
    }
};

// Notes when Qt hands on the X client message of the given type.
class MarkWatcher final : public QAbstractNativeEventFilter {
public:
    explicit MarkWatcher(xcb_atom_t type) : type_(type) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message,
                           qintptr* /*result*/) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE ||
            reinterpret_cast<const xcb_client_message_event_t*>(event)->type != type_) {
            return false;
        }
        seen = true;
        return true;
    }
    bool seen = false;

private:
    xcb_atom_t type_;
};

// On X11: sends a client message of the program's own to one of its windows
// and handles events until Qt hands it on. The X server sends it after every
// event it has sent the program before, and Qt reads them in order (on a
// thread of its own, which a round trip alone does not wait for), so by then
// all the input the user gave has passed through Qt. False where there is no
// X display or no window to send to.
bool HandleEventsUpToNow() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    xcb_window_t target = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->handle() != nullptr) {
            target = static_cast<xcb_window_t>(window->winId());
            break;
        }
    }
    if (connection == nullptr || target == 0) {
        return false;
    }
    static const char name[] = "_VELMORAN_EVENTS_UP_TO_NOW";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (reply == nullptr) {
        return false;
    }
    const xcb_atom_t type = reply->atom;
    std::free(reply);

    MarkWatcher watcher(type);
    QCoreApplication::instance()->installNativeEventFilter(&watcher);
    xcb_client_message_event_t mark{};
    mark.response_type = XCB_CLIENT_MESSAGE;
    mark.format = 32;
    mark.window = target;
    mark.type = type;
    // With no event mask the X server sends it to the window's own client.
    xcb_send_event(connection, 0, target, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&mark));
    xcb_flush(connection);
    // Bounded: a display that has gone must not hold the program.
    const QDeadlineTimer deadline(2000);
    while (!watcher.seen && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!watcher.seen) {
            QThread::msleep(1);
        }
    }
    QCoreApplication::instance()->removeNativeEventFilter(&watcher);
    return true;
}

}  // namespace

void TApplication::DiscardPendingInput() {
    // The window system's input waits outside Qt's posted events (in the
    // platform's own queue, or not yet read from the display), so it cannot be
    // removed as posted events are. It is read and handed on as usual, with a
    // filter that swallows the input, up to a mark of everything the window
    // system had sent when the command ended.
    InputSwallower swallower;
    QCoreApplication::instance()->installEventFilter(&swallower);
    if (!HandleEventsUpToNow()) {
        QGuiApplication::sync();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QCoreApplication::instance()->removeEventFilter(&swallower);
}

namespace {

void ShowModal(QMessageBox::Icon icon, const std::string& caption, const std::string& text) {
    QPointer<QWidget> previous = QApplication::activeWindow();
    QMessageBox box(icon, QtText(caption), QtText(text), QMessageBox::Ok, previous);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (previous) {
        previous->activateWindow();
    }
}

}  // namespace

void TApplication::ShowErrorBox(const std::string& message) {
    ShowModal(QMessageBox::Critical, title_, ErrorBoxText(message));
}

void TApplication::MessageBox(const std::string& text, const std::string& caption) {
    ShowModal(QMessageBox::NoIcon, caption, text);
}
