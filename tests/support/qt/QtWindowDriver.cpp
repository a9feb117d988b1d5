// The window tests' driver over Qt: clicks through QTest, boxes and dialogs
// answered from a timer that polls the event loop.
#include "platform/Controls.h"
#include "platform/qt/QtNative.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/qt/QtModalAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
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
    QApplication::processEvents();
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
