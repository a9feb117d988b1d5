// What a screen reader and a keyboard user meet of the form over Qt: the
// accessible names and descriptions of the controls, an accessible object of
// its own for each named graphic control, the radio group's frame as a group,
// and a focus frame that shows on every control that takes the focus.
#include "platform/qt/QtNative.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

using namespace qt;

namespace {

// Stands for a named graphic control (the form paints the control itself):
// an empty child widget over the control's bounds that paints nothing and
// lets the mouse and drops through to the form, and is no tab stop. Qt's own
// accessibility then gives it a place among the form's children, its bounds
// on the screen and events when its name or description changes; the
// factory below makes it an image.
class QtAccessibleGraphic final : public QWidget {
public:
    explicit QtAccessibleGraphic(QWidget* form) : QWidget(form) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setAcceptDrops(false);
    }
};

// Qt knows the role of its own widgets, but would call these plain panels
// ("filler"): a named graphic control is an image, a radio group's frame a
// group of its items.
QAccessibleInterface* AccessibleFactory(const QString& /*className*/, QObject* object) {
    if (auto* graphic = dynamic_cast<QtAccessibleGraphic*>(object)) {
        return new QAccessibleWidget(graphic, QAccessible::Graphic);
    }
    if (auto* group = dynamic_cast<QtRadioGroupWidget*>(object)) {
        return new QAccessibleWidget(group, QAccessible::Grouping);
    }
    // A form is a window (a frame to a screen reader), one shown modal a
    // dialog; Qt would call a plain widget a panel. Its caption is its name.
    if (auto* form = dynamic_cast<QtFormWidget*>(object)) {
        return new QAccessibleWidget(form,
                                     form->isModal() ? QAccessible::Dialog : QAccessible::Window);
    }
    return nullptr;
}

// Fusion, Qt's own style where the desktop names none, marks a focused push
// button only by a faint tint of its outline, and a focused slider not much
// more. This style draws a dotted frame inside every focused button, check
// box, radio button and slider, as Windows does, over whatever the style
// drew.
class FocusFrameStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        QProxyStyle::drawControl(element, option, painter, widget);
        if (!(option->state & State_HasFocus)) {
            return;
        }
        switch (element) {
            case CE_PushButton:
                DrawFocus(painter, option->rect.adjusted(4, 4, -5, -5), option);
                break;
            case CE_CheckBox:
                DrawFocus(painter, subElementRect(SE_CheckBoxFocusRect, option, widget), option);
                break;
            case CE_RadioButton:
                DrawFocus(painter, subElementRect(SE_RadioButtonFocusRect, option, widget), option);
                break;
            default:
                break;
        }
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_Slider && (option->state & State_HasFocus)) {
            DrawFocus(painter, option->rect.adjusted(1, 1, -2, -2), option);
        }
    }

private:
    static void DrawFocus(QPainter* painter, const QRect& rect, const QStyleOption* option) {
        if (!rect.isValid()) {
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(option->palette.color(QPalette::ButtonText), 1, Qt::DotLine));
        painter->drawRect(rect);
        painter->restore();
    }
};

}  // namespace

void qt::InstallAccessibility() {
    QAccessible::installFactory(AccessibleFactory);
    QApplication::setStyle(new FocusFrameStyle);
}

void TWinControl::SetAccessibleName(const std::string& name) {
    accessibleName_ = name;
    QtWidget(*this).setAccessibleName(QtText(name));
}

void TWinControl::SetAccessibleDescription(const std::string& description) {
    accessibleDescription_ = description;
    QtWidget(*this).setAccessibleDescription(QtText(description));
}

void TForm::ShowAccessible(const TGraphicControl& control) {
    QPointer<QWidget>& object = impl_->accessibleGraphics[&control];
    if (control.AccessibleName().empty()) {
        delete object.data();
        impl_->accessibleGraphics.erase(&control);
        return;
    }
    if (object.isNull()) {
        // Among the form's children after the graphic controls named before
        // it and before every windowed control: a screen reader meets the
        // pictures first, in the order they were named.
        QWidget* form = impl_->widget.get();
        object = new QtAccessibleGraphic(form);
        for (QObject* child : form->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget != nullptr && widget != object &&
                dynamic_cast<QtAccessibleGraphic*>(widget) == nullptr) {
                object->stackUnder(widget);
                break;
            }
        }
        object->show();
    }
    object->setGeometry(QtRect(control.BoundsRect()));
    if (object->accessibleName() != QtText(control.AccessibleName())) {
        object->setAccessibleName(QtText(control.AccessibleName()));
    }
    if (object->accessibleDescription() != QtText(control.AccessibleDescription())) {
        object->setAccessibleDescription(QtText(control.AccessibleDescription()));
    }
}
