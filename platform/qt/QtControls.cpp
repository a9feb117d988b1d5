// Buttons and radio groups as Qt widgets on the form's window; fonts and text
// measuring.
#include "platform/qt/QtNative.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

#include <map>

using namespace qt;

namespace {

// Wine's free replacement for "MS Sans Serif", from Debian's fonts-wine.
constexpr const char* WineSansSerifName = "MS Sans Serif";
constexpr const char* WineSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// The family Qt knows for a font name, or empty when it has none.
QString ResolveFamily(const std::string& name) {
    const QString family = QtText(name);
    if (QFontDatabase::hasFamily(family)) {
        return family;
    }
    if (name == WineSansSerifName) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(WineSansSerifFile));
        if (id >= 0) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty()) {
                return families.first();
            }
        }
    }
    return QString();
}

// Looked up once a name: adding an application font is not free.
const QString& FamilyFor(const std::string& name) {
    static std::map<std::string, QString> families;
    auto it = families.find(name);
    if (it == families.end()) {
        it = families.emplace(name, ResolveFamily(name)).first;
    }
    return it->second;
}

}  // namespace

QFont qt::QtFont(const TFont& face) {
    const QString& family = FamilyFor(face.Name);
    QFont font;
    // Wine's MS Sans Serif holds bitmaps at 13, 16 and 20 pixels only: on a
    // scaled screen its glyphs would keep their size while the layout grows.
    const bool scaledScreen = qGuiApp != nullptr && qGuiApp->devicePixelRatio() != 1.0;
    if (family.isEmpty() || (scaledScreen && !QFontDatabase::isSmoothlyScalable(family))) {
        font = QFont(QStringLiteral("Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
    } else {
        font = QFont(family);
    }
    font.setPixelSize(face.PixelSize);
    font.setBold(false);
    font.setItalic(false);
    return font;
}

int TextWidth(const TFont& font, const std::string& text) {
    return QFontMetrics(QtFont(font)).horizontalAdvance(QtText(text));
}

// --- button ----------------------------------------------------------------

TButton::TButton(TForm& owner, const std::string& caption, int left, int top, int width, int height)
    : impl_(new Impl{owner, nullptr, caption, {}}) {
    auto* button = new QPushButton(QtText(caption), &QtWidget(owner));
    impl_->button = button;
    button->setFont(QtFont(DefaultControlFont()));
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (impl_->onClick) {
            impl_->owner.RunCommand(impl_->onClick);
        }
    });
    AddWinControl(owner, *this, *button);
}

TButton::~TButton() {
    RemoveWinControl(impl_->owner, *this);
    delete impl_->button.data();
}

void TButton::SetOnClick(std::function<void()> handler) {
    impl_->onClick = std::move(handler);
}

const std::string& TButton::Caption() const {
    return impl_->caption;
}

TRect TButton::BoundsRect() const {
    return FaceRect(impl_->button->geometry());
}

bool TButton::Enabled() const {
    return impl_->button->isEnabled();
}

void TButton::SetEnabled(bool enabled) {
    impl_->button->setEnabled(enabled);
}

bool TButton::Visible() const {
    return impl_->button->isVisible();
}

bool TButton::Focused() const {
    return impl_->button->hasFocus();
}

void TButton::SetFocus() {
    impl_->button->setFocus(Qt::OtherFocusReason);
}

// --- radio group -------------------------------------------------------------

void qt::QtRadioGroupWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect frame = rect().adjusted(0, 2, -1, -1);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
}

TRadioGroup::TRadioGroup(TForm& owner, const std::vector<std::string>& items, int left, int top,
                         int width, int height)
    : impl_(new Impl{owner, nullptr, nullptr, {}, items, 0xC0C0C0}) {
    auto* widget = new QtRadioGroupWidget(&QtWidget(owner));
    impl_->widget = widget;
    impl_->group = new QButtonGroup(widget);
    widget->setGeometry(left, top, width, height);
    widget->setFont(QtFont(DefaultControlFont()));
    widget->setAutoFillBackground(true);
    // Items share the height evenly below a thin frame, in one column.
    const int margin = 6;
    const int count = static_cast<int>(items.size());
    const int itemHeight = count > 0 ? (height - 2 * margin) / count : 0;
    for (int i = 0; i < count; ++i) {
        auto* button = new QRadioButton(QtText(items[static_cast<std::size_t>(i)]), widget);
        button->setFont(QtFont(DefaultControlFont()));
        button->setGeometry(8, margin + i * itemHeight, width - 12, itemHeight);
        impl_->group->addButton(button, i);
        impl_->buttons.push_back(button);
    }
    if (!impl_->buttons.empty()) {
        widget->setFocusProxy(impl_->buttons.front());
    }
    AddWinControl(owner, *this, *widget);
}

TRadioGroup::~TRadioGroup() {
    RemoveWinControl(impl_->owner, *this);
    delete impl_->widget.data();
}

int TRadioGroup::ItemIndex() const {
    return impl_->group->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        QRadioButton* button = impl_->buttons[static_cast<std::size_t>(index)];
        button->setChecked(true);
        impl_->widget->setFocusProxy(button);
    }
}

int TRadioGroup::Count() const {
    return static_cast<int>(impl_->items.size());
}

const std::string& TRadioGroup::Item(int index) const {
    return impl_->items.at(static_cast<std::size_t>(index));
}

void TRadioGroup::SetColor(TColorValue value) {
    impl_->color = value;
    QPalette p = impl_->widget->palette();
    p.setColor(QPalette::Window, QtColor(value));
    p.setColor(QPalette::Button, QtColor(value));
    impl_->widget->setPalette(p);
    for (QRadioButton* item : impl_->buttons) {
        item->setPalette(p);
    }
}

TColorValue TRadioGroup::Color() const {
    return impl_->color;
}

TRect TRadioGroup::BoundsRect() const {
    return FaceRect(impl_->widget->geometry());
}

bool TRadioGroup::Enabled() const {
    return impl_->widget->isEnabled();
}

void TRadioGroup::SetEnabled(bool enabled) {
    impl_->widget->setEnabled(enabled);
}

bool TRadioGroup::Visible() const {
    return impl_->widget->isVisible();
}

bool TRadioGroup::Focused() const {
    for (const QRadioButton* button : impl_->buttons) {
        if (button->hasFocus()) {
            return true;
        }
    }
    return impl_->widget->hasFocus();
}

void TRadioGroup::SetFocus() {
    impl_->widget->setFocus(Qt::OtherFocusReason);
}
