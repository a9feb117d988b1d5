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
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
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

// The window of a form: it paints the client area through TForm::PaintClient
// and hands the mouse over it, and its context menu requests, to the form.
class QtFormWidget final : public QWidget {
public:
    explicit QtFormWidget(TForm& form);
    TForm& Form() const { return form_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TForm& form_;
};

// Hands every key press meant for a form's window or one of its widgets to
// the form's key preview first (TForm::PreviewKey); an application-wide
// event filter, one per form.
class QtKeyPreview final : public QObject {
public:
    explicit QtKeyPreview(TForm& form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TForm& form_;
    // The event last looked at and where: Qt offers an unused key to the
    // widget's parents too, and the form sees each press once.
    const QEvent* last_ = nullptr;
    QPointer<QWidget> lastReceiver_;
    const QEvent* lastRelease_ = nullptr;
    QPointer<QWidget> lastReleaseReceiver_;
};

}  // namespace qt

struct TForm::Impl {
    std::unique_ptr<qt::QtFormWidget> widget;
    std::unique_ptr<qt::QtKeyPreview> keyPreview;
    // The loop of a running ShowModal.
    QEventLoop* modalLoop = nullptr;
    // The accessible object of each named graphic control (ShowAccessible),
    // a child of the form's widget.
    std::map<const TGraphicControl*, QPointer<QWidget>> accessibleGraphics;
};

// A windowed control's widget, a child of the form's; deleted with the
// control (a group's items are its children and go with it).
struct TWinControl::Window {
    QPointer<QWidget> widget;
};

struct TRadioGroup::Impl {
    QButtonGroup* group = nullptr;  // a child of the group's widget
    std::vector<QRadioButton*> buttons;
};

struct TApplication::Impl {
    std::unique_ptr<QApplication> application;
    // The arguments as QApplication left them, its own options taken out.
    std::vector<std::string> arguments;
};

namespace qt {

// Makes the backend's controls known to Qt's accessibility with their roles,
// and puts a focus frame on the style; once, as the application starts.
void InstallAccessibility();

// Puts the widget of a new windowed control after the one made before it in
// the tab order, which is creation order.
void FollowInTabOrder(const TWinControl& control);

// The Qt widget of a form or a windowed control.
inline QWidget& QtWidget(const TForm& form) {
    return *form.Native().widget;
}
inline QWidget& QtWidget(const TWinControl& control) {
    return *control.NativeWindow().widget;
}
inline QPushButton& QtWidget(const TButton& button) {
    return static_cast<QPushButton&>(*button.NativeWindow().widget);
}

}  // namespace qt
