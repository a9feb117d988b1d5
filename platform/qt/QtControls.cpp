// Buttons and radio groups as Qt widgets on the form's window; fonts and text
// measuring.
#include "platform/qt/QtNative.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <map>

using namespace qt;

namespace {

// Wine's free replacement for "MS Sans Serif", from Debian's fonts-wine.
constexpr const char* WineSansSerifName = "MS Sans Serif";
constexpr const char* WineSansSerifFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

// The family Qt knows for a font name, or empty when it has none. The name
// is looked for among the installed families as it is written, not through
// QFontDatabase::hasFamily: that first asks fontconfig for the name's aliases
// (its whole substitution rule set, about a million instructions at every
// start), and a family that is only an alias of another is not the font
// named. Without the font installed, Wine's file is added and the family it
// holds used.
QString ResolveFamily(const std::string& name) {
    const QString family = QtText(name);
    if (QFontDatabase::families().contains(family, Qt::CaseInsensitive)) {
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

// --- every windowed control ------------------------------------------------------

void TWinControl::WindowDeleter::operator()(Window* window) const {
    if (window != nullptr) {
        delete window->widget.data();
    }
    delete window;
}

TRect TWinControl::BoundsRect() const {
    return FaceRect(QtWidget(*this).geometry());
}

bool TWinControl::Enabled() const {
    return QtWidget(*this).isEnabled();
}

void TWinControl::SetEnabled(bool enabled) {
    QtWidget(*this).setEnabled(enabled);
}

bool TWinControl::Visible() const {
    return QtWidget(*this).isVisible();
}

bool TWinControl::Focused() const {
    return QtWidget(*this).hasFocus();
}

void TWinControl::SetFocus() {
    QtWidget(*this).setFocus(Qt::OtherFocusReason);
}

// --- button ----------------------------------------------------------------

TButton::TButton(TForm& owner, const std::string& caption, int left, int top, int width, int height)
    : TWinControl(owner), caption_(caption) {
    auto* button = new QPushButton(QtText(caption), &QtWidget(owner));
    SetNativeWindow(new Window{button});
    button->setFont(QtFont(DefaultControlFont()));
    button->setGeometry(left, top, width, height);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Clicked(); });
    FollowInTabOrder(*this);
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
    : TWinControl(owner), items_(items), impl_(std::make_unique<Impl>()) {
    auto* widget = new QtRadioGroupWidget(&QtWidget(owner));
    SetNativeWindow(new Window{widget});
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
    QObject::connect(impl_->group, &QButtonGroup::idClicked, widget, [this](int) { Clicked(); });
    FollowInTabOrder(*this);
}

// The items are children of the group's widget: they go with it.
TRadioGroup::~TRadioGroup() = default;

int TRadioGroup::ItemIndex() const {
    return impl_->group->checkedId();
}

void TRadioGroup::CheckItem(int index) {
    QRadioButton* button = impl_->buttons[static_cast<std::size_t>(index)];
    button->setChecked(true);
    QtWidget(*this).setFocusProxy(button);
}

void TRadioGroup::ShowColor() {
    QWidget& widget = QtWidget(*this);
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, QtColor(color_));
    p.setColor(QPalette::Button, QtColor(color_));
    widget.setPalette(p);
    for (QRadioButton* item : impl_->buttons) {
        item->setPalette(p);
    }
}

// The items are children of the group's widget: they follow its enabling, and
// the focus goes to the checked one through the widget's focus proxy.
void TRadioGroup::SetEnabled(bool enabled) {
    TWinControl::SetEnabled(enabled);
}

void TRadioGroup::SetFocus() {
    TWinControl::SetFocus();
}

bool TRadioGroup::Focused() const {
    for (const QRadioButton* button : impl_->buttons) {
        if (button->hasFocus()) {
            return true;
        }
    }
    return TWinControl::Focused();
}

// --- check box ---------------------------------------------------------------

TCheckBox::TCheckBox(TForm& owner, const std::string& caption, int left, int top, int width,
                     int height)
    : TWinControl(owner), caption_(caption) {
    auto* box = new QCheckBox(QtText(caption), &QtWidget(owner));
    SetNativeWindow(new Window{box});
    box->setFont(QtFont(DefaultControlFont()));
    box->setGeometry(left, top, width, height);
    box->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(box, &QCheckBox::clicked, box, [this] { Clicked(); });
    FollowInTabOrder(*this);
}

bool TCheckBox::Checked() const {
    return static_cast<const QCheckBox&>(QtWidget(*this)).isChecked();
}

void TCheckBox::SetChecked(bool checked) {
    static_cast<QCheckBox&>(QtWidget(*this)).setChecked(checked);
}

// --- track bar -----------------------------------------------------------------

TTrackBar::TTrackBar(TForm& owner, int min, int max, int left, int top, int width, int height)
    : TWinControl(owner), min_(min), max_(max) {
    auto* slider = new QSlider(Qt::Horizontal, &QtWidget(owner));
    SetNativeWindow(new Window{slider});
    slider->setRange(min, max);
    slider->setSingleStep(1);
    slider->setPageStep(std::max(1, (max - min) / 10));
    slider->setGeometry(left, top, width, height);
    slider->setFocusPolicy(Qt::StrongFocus);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(std::max(1, (max - min) / 10));
    // Only the user's moves run the command: SetPosition blocks the signal.
    QObject::connect(slider, &QSlider::valueChanged, slider, [this](int) { Changed(); });
    FollowInTabOrder(*this);
}

int TTrackBar::Position() const {
    return static_cast<const QSlider&>(QtWidget(*this)).value();
}

void TTrackBar::SetPosition(int position) {
    auto& slider = static_cast<QSlider&>(QtWidget(*this));
    const QSignalBlocker quiet(&slider);
    slider.setValue(std::clamp(position, min_, max_));
}
