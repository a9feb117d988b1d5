// The window tests' driver over Qt: clicks through QTest, boxes and dialogs
// answered from a timer that polls the event loop.
#include "platform/Controls.h"
#include "platform/qt/QtNative.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/qt/QtModalAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

struct ModalDriver::Impl {
    ModalDriver& owner;
    QTimer timer;

    explicit Impl(ModalDriver& driver) : owner(driver) {
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start(5);
    }

    void Poll() {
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
        }
    }
};

ModalDriver::ModalDriver() : impl_(std::make_unique<Impl>(*this)) {}

ModalDriver::~ModalDriver() = default;

void Click(TButton& button) {
    QTest::mouseClick(&qt::QtWidget(button), Qt::LeftButton);
}

void ClickItem(TRadioGroup& group, int index) {
    QTest::mouseClick(group.Native().buttons.at(static_cast<std::size_t>(index)), Qt::LeftButton);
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
    if (!QTest::qWaitForWindowActive(&widget)) {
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
