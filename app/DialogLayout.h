// Lays out a dialog from its font's metrics, so that it grows with the
// desktop's text size and no caption is cut off: each control is asked of
// the backend at the least size that shows its caption whole in the
// dialog's font (DialogFont), the gaps between controls follow the font's
// height, and the dialog's client area is what its controls take. For every
// dialog the program adds beside the main window (which keeps its fixed
// layout); the positions are the dialog's own, its controls made with these
// sizes and this font.
#pragma once

#include "platform/Controls.h"

#include <string>
#include <vector>

class DialogLayout {
public:
    explicit DialogLayout(TFont font = DialogFont());

    const TFont& Font() const { return font_; }
    // The height of a line of text.
    int Line() const { return line_; }
    // The room between two controls: half a line, at least the 8 pixels of
    // the font at 96 dots per inch, never less than 6.
    int Gap() const { return gap_; }
    // The room between the dialog's edge and its controls.
    int Margin() const { return gap_; }

    // The client area the dialog may take so as to fit the screen, and a
    // screen of 1280 x 800 at the least, with its frame (DialogRoom).
    TControlSize Room() const { return DialogRoom(); }

    // The least sizes that show the captions whole, no less than asked
    // (minimum); for buttons side by side or in a column, the widest of them.
    TControlSize Button(const std::string& caption, TControlSize minimum = {}) const;
    TControlSize Buttons(const std::vector<std::string>& captions, TControlSize minimum = {}) const;
    TControlSize CheckBox(const std::string& caption, TControlSize minimum = {}) const;
    TControlSize RadioGroup(const std::vector<std::string>& items, TControlSize minimum = {}) const;
    // A label's line.
    TControlSize Label(const std::string& text) const;
    // A slider's, for a given width: as high as a line and a half of text,
    // and the 28 pixels a slider with ticks takes at 96 dots per inch.
    TControlSize Slider(int width) const;

    // Makes the controls in the dialog's font.
    TButton* AddButton(TForm& form, const std::string& caption, int left, int top,
                       TControlSize size) const;
    TCheckBox* AddCheckBox(TForm& form, const std::string& caption, int left, int top,
                           TControlSize size) const;
    TRadioGroup* AddRadioGroup(TForm& form, const std::vector<std::string>& items, int left,
                               int top, TControlSize size) const;
    TLabel* AddLabel(TForm& form, const std::string& text, int left, int top) const;

private:
    TFont font_;
    int line_;
    int gap_;
};
