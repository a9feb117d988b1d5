// The application object over QApplication; message boxes over QMessageBox.
#include "platform/qt/QtNative.h"

#include <QMessageBox>
#include <QSettings>
#include <QTimer>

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

TApplication::TApplication(int& argc, char** argv)
    : impl_(std::make_unique<Impl>(Impl{std::make_unique<QApplication>(argc, argv), {}})) {
    // QApplication has taken its own options out of argv.
    for (int i = 1; i < argc; ++i) {
        impl_->arguments.emplace_back(argv[i]);
    }
    Application = this;
    KeepNoDialogSettings();
}

TApplication::~TApplication() {
    delete mainForm_;
    if (Application == this) {
        Application = nullptr;
    }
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

void TApplication::RunWhenShown(std::function<void()> command) {
    // A timer of no delay fires once the event loop has handled what was
    // waiting; Run shows the main form before it enters the loop.
    QTimer::singleShot(0, impl_->application.get(), [command = std::move(command)] {
        if (Application != nullptr && Application->MainForm() != nullptr) {
            Application->MainForm()->RunCommand(command);
        }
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
