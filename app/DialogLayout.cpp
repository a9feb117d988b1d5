/*
 * Sizes the controls of dialogs from one font. Each size query asks the backend for the size that
 * fits a caption, then raises width and height separately to any minimum given. The Add methods
 * make controls in that same font at positions the caller chooses. Line height and gap are fixed
 * once, at construction.
 */
#include "app/DialogLayout.h"

#include <algorithm>
#include <utility>

namespace {

TControlSize AtLeast(TControlSize size, TControlSize minimum) {
    return {std::max(size.Width, minimum.Width), std::max(size.Height, minimum.Height)};
}

}  // namespace

// line_ reads font_ and gap_ reads line_, which works only because the members are declared in
// that order. A 16-pixel line gives a gap of 16 / 2 + 2 = 10; an 8-pixel line gives 6, the floor.
DialogLayout::DialogLayout(TFont font)
    : font_(std::move(font)), line_(TextHeight(font_)), gap_(std::max(6, line_ / 2 + 2)) {}

TControlSize DialogLayout::Button(const std::string& caption, TControlSize minimum) const {
    return AtLeast(ButtonSizeFor(font_, caption), minimum);
}

TControlSize DialogLayout::Buttons(const std::vector<std::string>& captions,
                                   TControlSize minimum) const {
    // Width and height grow separately, so the result can take its width from one caption and its
    // height from another. Sizes 75 x 25 and 90 x 23 with no minimum give 90 x 25.
    TControlSize widest = minimum;
    for (const std::string& caption : captions) {
        widest = AtLeast(Button(caption), widest);
    }
    return widest;
}

TControlSize DialogLayout::CheckBox(const std::string& caption, TControlSize minimum) const {
    return AtLeast(CheckBoxSizeFor(font_, caption), minimum);
}

TControlSize DialogLayout::RadioGroup(const std::vector<std::string>& items,
                                      TControlSize minimum) const {
    return AtLeast(RadioGroupSizeFor(font_, items), minimum);
}

TControlSize DialogLayout::Label(const std::string& text) const {
    return {TextWidth(font_, text), line_};
}

TControlSize DialogLayout::Slider(int width) const {
    // A 16-pixel line gives 16 * 3 / 2 + 8 = 32; a 12-pixel line gives 26, raised to 28.
    return {width, std::max(28, line_ * 3 / 2 + 8)};
}

TButton* DialogLayout::AddButton(TForm& form, const std::string& caption, int left, int top,
                                 TControlSize size) const {
    auto* button = new TButton(form, caption, left, top, size.Width, size.Height);
    button->SetFont(font_);
    return button;
}

TCheckBox* DialogLayout::AddCheckBox(TForm& form, const std::string& caption, int left, int top,
                                     TControlSize size) const {
    auto* box = new TCheckBox(form, caption, left, top, size.Width, size.Height);
    box->SetFont(font_);
    return box;
}

TRadioGroup* DialogLayout::AddRadioGroup(TForm& form, const std::vector<std::string>& items,
                                         int left, int top, TControlSize size) const {
    auto* group = new TRadioGroup(form, items, left, top, size.Width, size.Height);
    group->SetFont(font_);
    return group;
}

TLabel* DialogLayout::AddLabel(TForm& form, const std::string& text, int left, int top) const {
    TLabel* label = form.AddGraphic<TLabel>();
    label->SetBounds(left, top, 0, line_);
    label->SetFont(font_);
    label->SetCaption(text);
    return label;
}
