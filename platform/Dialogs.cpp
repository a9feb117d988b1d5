// The parts of the file dialogs that are the same on every backend: their
// settings and the filter's choices. Execute is the backend's.
#include "platform/Dialogs.h"

#include "platform/PictureFormats.h"

namespace {

// Splits at every separator and keeps empty pieces, so the result always has at least one piece:
// "a||b" on '|' gives "a", "", "b", and "" gives one empty string. A substr length of npos takes
// the rest of the text.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

TFileDialog::TFileDialog(TForm& owner, Kind kind, bool picturePreview)
    : owner_(owner), kind_(kind), preview_(picturePreview) {}

// Strips at most one leading '*' and then at most one leading '.', so "*.bmp" and ".bmp" both
// become "bmp", while "**bmp" only loses one star.
void TFileDialog::SetDefaultExt(const std::string& ext) {
    std::string e = ext;
    if (!e.empty() && e.front() == '*') {
        e.erase(0, 1);
    }
    if (!e.empty() && e.front() == '.') {
        e.erase(0, 1);
    }
    defaultExt_ = e;
}

std::vector<TFileDialog::Choice> TFileDialog::Choices() const {
    std::vector<Choice> choices;
    if (filter_.empty()) {
        return choices;
    }
    const std::vector<std::string> parts = Split(filter_, '|');
    // Reads the parts in (description, patterns) pairs, so a trailing description without patterns
    // is dropped: "A|*.a|B" gives one choice.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        choices.push_back({parts[i], Split(parts[i + 1], ';')});
    }
    return choices;
}

// The filter is set once here from the readable formats; a later SetFilter replaces it.
TOpenPictureDialog::TOpenPictureDialog(TForm& owner) : TFileDialog(owner, Kind::Open, true) {
    SetFilter(GraphicFilter());
}
