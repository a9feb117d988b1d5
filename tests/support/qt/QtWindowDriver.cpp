// The window tests' driver over Qt: clicks through QTest, boxes and dialogs
// answered from a timer that polls the event loop.
#include "platform/Controls.h"
#include "platform/qt/QtNative.h"
#include "tests/support/WindowDriver.h"
#include "tests/support/qt/QtModalAnswers.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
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
