// The Qt backend's side of the face: what each face class holds (its Impl),
// and the conversions between the face's small types and Qt's. For the
// backend's own sources and for the Qt test support (tests/support/qt/),
// which reach the widgets through it; nothing above platform/ includes it.
#pragma once

#include "platform/Application.h"
#include "platform/ColorValue.h"
#include "platform/Controls.h"
#include "platform/PixelBuffer.h"
#include "platform/Rect.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The backend's own helpers are in namespace qt; the face's classes and what
// each holds (its Impl) keep the face's names.
namespace qt {

inline QString QtText(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string StdText(const QString& text) {
    return text.toStdString();
}

inline QColor QtColor(TColorValue value) {
    return QColor::fromRgb(PixelFromColorValue(value));
}

inline QRect QtRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width, r.Height);
}

inline TRect FaceRect(const QRect& r) {
    return TRect{r.x(), r.y(), r.width(), r.height()};
}

// A QImage over the buffer's own pixels, no copy: valid while the buffer
// lives and keeps its size. Format_RGB32, or Format_ARGB32 where alpha counts.
QImage QtImageView(const TPixelBuffer& pixels, QImage::Format format = QImage::Format_RGB32);

// A copy of the image's pixels as 0xAARRGGBB words (straight alpha).
TPixelBuffer PixelsFromQtImage(const QImage& image);

// The Qt font for a face font: its name where the system has it ("MS Sans
// Serif" from Wine's fonts-wine when installed), else a sans serif font, and
// on a scaled screen always a smoothly scalable one; the pixel size as given.
QFont QtFont(const TFont& font);

// The radio group's own widget: an etched frame around its items.
class QtRadioGroupWidget final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The window of a form: it paints the client area through TForm::PaintClient.
class QtFormWidget final : public QWidget {
public:
    explicit QtFormWidget(TForm& form);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TForm& form_;
};

}  // namespace qt

struct TForm::Impl {
    std::unique_ptr<qt::QtFormWidget> widget;
    // Windowed controls in creation order; the form deletes them.
    std::vector<TWinControl*> controls;
    // The Qt widget of each, in the same order.
    std::vector<QWidget*> widgets;
};

struct TButton::Impl {
    TForm& owner;
    QPointer<QPushButton> button;
    std::string caption;
    std::function<void()> onClick;
};

struct TRadioGroup::Impl {
    TForm& owner;
    QPointer<qt::QtRadioGroupWidget> widget;
    QButtonGroup* group = nullptr;  // a child of widget
    std::vector<QRadioButton*> buttons;
    std::vector<std::string> items;
    TColorValue color = 0xC0C0C0;
};

struct TApplication::Impl {
    std::unique_ptr<QApplication> application;
};

namespace qt {

// The form registers a windowed control it then owns.
void AddWinControl(TForm& form, TWinControl& control, QWidget& widget);
// A windowed control being destroyed leaves its form's list.
void RemoveWinControl(TForm& form, const TWinControl& control);

// The Qt widget of a form or a windowed control.
inline QWidget& QtWidget(const TForm& form) {
    return *form.Native().widget;
}
inline QPushButton& QtWidget(const TButton& button) {
    return *button.Native().button;
}
inline QWidget& QtWidget(const TRadioGroup& group) {
    return *group.Native().widget;
}

}  // namespace qt
