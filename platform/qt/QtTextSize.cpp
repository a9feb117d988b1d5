// Large text over Qt: the dialogs' font at the desktop's font DPI (Qt's
// logical DPI, which QT_FONT_DPI and the desktop's text scaling set), and
// the size a control needs for its caption as the application's style draws
// it.
#include "platform/qt/QtNative.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

using namespace qt;

namespace {

// The style's size for contents of the given size, the option in the font.
QSize StyleSize(QStyle::ContentsType type, QStyleOption& option, const QFont& font,
                const QSize& contents) {
    option.fontMetrics = QFontMetrics(font);
    return QApplication::style()->sizeFromContents(type, &option, contents, nullptr);
}

QSize TextSize(const QFont& font, const std::string& text) {
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(QtText(text)), metrics.height());
}

}  // namespace

int TextHeight(const TFont& font) {
    return QFontMetrics(QtFont(font)).height();
}

TFont DialogFont() {
    TFont font = DefaultControlFont();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    if (dpi > 96.0) {
        font.PixelSize = static_cast<int>(std::lround(font.PixelSize * dpi / 96.0));
    }
    return font;
}

// Qt scales the whole window by the screen's device pixel ratio; its work
// area is in Qt's pixels, at scale 1. Before a window is shown its frame is
// not known: the room a desktop's takes, 4 pixels each side and 34 for the
// title bar, as Windows draws them.
TControlSize DialogRoom() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    const QSize work = screen != nullptr ? screen->availableGeometry().size() : QSize();
    return {std::max(work.width(), static_cast<int>(1280 / scale)) - 2 * 4,
            std::max(work.height(), static_cast<int>(800 / scale)) - 34 - 4};
}

// The caption with the style's margin and its frame on each side, as Qt's
// common style sizes a push button; not the style's own size hint, which
// in Fusion makes every button at least 80 pixels wide. Two pixels more keep
// the caption clear of the focus frame.
TControlSize ButtonSizeFor(const TFont& face, const std::string& caption) {
    const QFont font = QtFont(face);
    const QStyle* style = QApplication::style();
    const int around = style->pixelMetric(QStyle::PM_ButtonMargin) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 2;
    const QSize text = TextSize(font, caption);
    return {text.width() + around + 2, text.height() + around};
}

TControlSize CheckBoxSizeFor(const TFont& face, const std::string& caption) {
    const QFont font = QtFont(face);
    QStyleOptionButton option;
    option.text = QtText(caption);
    const QSize text = TextSize(font, caption);
    // A check box's mark and a radio button's may differ: the larger.
    const QSize check = StyleSize(QStyle::CT_CheckBox, option, font, text);
    const QSize radio = StyleSize(QStyle::CT_RadioButton, option, font, text);
    // The focus frame is drawn around the caption, one pixel out.
    return {std::max(check.width(), radio.width()) + 2, std::max(check.height(), radio.height())};
}

void TWinControl::SetFont(const TFont& font) {
    const QFont qtFont = QtFont(font);
    QWidget& widget = QtWidget(*this);
    widget.setFont(qtFont);
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->setFont(qtFont);
    }
}
