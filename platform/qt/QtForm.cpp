// The form over a QWidget: a fixed-size top-level window whose client area
// TForm::PaintClient draws through a QPainter.
#include "platform/qt/QtNative.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

using namespace qt;

namespace {

class QtPainter final : public TFormPainter {
public:
    explicit QtPainter(QPainter& painter) : painter_(painter) {}

    void FillRect(const TRect& rect, TColorValue color) override {
        painter_.fillRect(QtRect(rect), QtColor(color));
    }

    void DrawImage(int left, int top, const TPixelBuffer& image, const TRect& clip) override {
        painter_.save();
        painter_.setClipRect(QtRect(clip), Qt::IntersectClip);
        // Unscaled; on a scaled screen each picture pixel stays a crisp block.
        painter_.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter_.drawImage(QPoint(left, top), QtImageView(image));
        painter_.restore();
    }

    void DrawText(const TRect& rect, const std::string& text, const TFont& font,
                  TColorValue color) override {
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

QImage qt::QtImageView(const TPixelBuffer& pixels, QImage::Format format) {
    if (pixels.Empty()) {
        return QImage();
    }
    return QImage(reinterpret_cast<const uchar*>(pixels.Data()), pixels.Width(), pixels.Height(),
                  static_cast<qsizetype>(pixels.Width()) * 4, format);
}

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
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFont(QtFont(DefaultControlFont()));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void qt::QtFormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    QtPainter facePainter(painter);
    form_.PaintClient(facePainter);
}

std::unique_ptr<TForm::Impl, TForm::NativeDeleter> TForm::NewNative(TForm& form) {
    return std::unique_ptr<Impl, NativeDeleter>(new Impl{std::make_unique<QtFormWidget>(form)});
}

void TForm::NativeDeleter::operator()(Impl* impl) const {
    delete impl;
}

void qt::FollowInTabOrder(const TWinControl& control) {
    const std::vector<TWinControl*>& controls = control.Owner().WinControls();
    const auto it = std::find(controls.begin(), controls.end(), &control);
    if (it != controls.end() && it != controls.begin()) {
        QWidget::setTabOrder(&QtWidget(**(it - 1)), &QtWidget(control));
    }
}

void TForm::SetClientSize(int width, int height) {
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
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TForm::SetIcon(const std::vector<TPixelBuffer>& sizes) {
    QIcon icon;
    for (const TPixelBuffer& image : sizes) {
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
        widget.move(area.center() - QPoint(widget.width() / 2, widget.height() / 2));
    }
    widget.show();
    widget.activateWindow();
    if (QWidget* first = widget.nextInFocusChain(); first != nullptr && first != &widget) {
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
