// File dialogs: components of a form that keep their settings between uses.
// Each remembers the file name and the filter choice of its last successful
// use and shows them when it next opens; none sets an initial folder. Nothing
// is kept between runs by the program: before its first use a dialog opens
// where the system's dialogs do (on Linux the current folder; on Windows the
// folder Windows remembers for the program, or else the user's own). Texts
// and file names are UTF-8.
//
// A declaration whose comment ends "Backend." is carried out by each backend
// (platform/qt/, platform/win32/); the rest is shared (Dialogs.cpp).
#pragma once

#include <string>
#include <vector>

class TForm;

class TFileDialog {
public:
    enum class Kind { Open, Save };

    TFileDialog(TForm& owner, Kind kind, bool picturePreview);
    virtual ~TFileDialog() = default;
    TFileDialog(const TFileDialog&) = delete;
    TFileDialog& operator=(const TFileDialog&) = delete;

    // Filter in "description|pattern|description|pattern" form; patterns
    // within one choice are separated by semicolons; "*.*" is every file.
    void SetFilter(const std::string& filter) { filter_ = filter; }
    const std::string& Filter() const { return filter_; }
    // 1-based, as the choices are listed in the filter.
    void SetFilterIndex(int index) { filterIndex_ = index; }
    int FilterIndex() const { return filterIndex_; }
    void SetTitle(const std::string& title) { title_ = title; }
    const std::string& Title() const { return title_; }
    // Appended (with a dot) to a name typed without an extension; empty for
    // none. Accepts "bmp", ".bmp" and "*.bmp"; holds "bmp".
    void SetDefaultExt(const std::string& ext);
    const std::string& DefaultExt() const { return defaultExt_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& FileName() const { return fileName_; }

    // Shows the dialog, modal over all of the program's windows. True when
    // the user chose a file; FileName() then holds its full name and
    // FilterIndex() the choice it was shown under. An open dialog also
    // accepts the name of a file that does not exist; a save dialog replaces
    // a file without asking. A picture dialog shows the selected picture file
    // (LoadPreviewImage) with its size beside the list. Backend.
    bool Execute();

    TForm& Owner() const { return owner_; }
    Kind DialogKind() const { return kind_; }
    bool HasPicturePreview() const { return preview_; }

    // The filter's choices as (description, patterns) pairs, in order.
    struct Choice {
        std::string description;
        std::vector<std::string> patterns;
    };
    std::vector<Choice> Choices() const;

private:
    TForm& owner_;
    Kind kind_;
    bool preview_;
    std::string filter_;
    int filterIndex_ = 1;
    std::string title_;
    std::string defaultExt_;
    std::string fileName_;
};

class TOpenDialog : public TFileDialog {
public:
    explicit TOpenDialog(TForm& owner) : TFileDialog(owner, Kind::Open, false) {}
};

class TSaveDialog : public TFileDialog {
public:
    explicit TSaveDialog(TForm& owner) : TFileDialog(owner, Kind::Save, false) {}
};

// The open dialog for pictures: its filter is built from the readable picture
// formats (GraphicFilter), and a preview pane shows the selected picture file.
class TOpenPictureDialog : public TFileDialog {
public:
    explicit TOpenPictureDialog(TForm& owner);
};

// The save dialog for pictures, with the preview pane.
class TSavePictureDialog : public TFileDialog {
public:
    explicit TSavePictureDialog(TForm& owner) : TFileDialog(owner, Kind::Save, true) {}
};
