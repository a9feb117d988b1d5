// What the window tests need of the window system beyond the face: a click as
// a user makes it, the modal boxes and file dialogs a command opens seen and
// answered, events handled, the client area as it is shown. Each backend
// carries it out (tests/support/qt/ for Qt); nothing of it is in the program.
#pragma once

#include "platform/PixelBuffer.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TButton;
class TForm;
class TRadioGroup;

enum class BoxIcon { None, Error, Other };

// A message box as it was shown.
struct SeenBox {
    std::string caption;
    std::string text;
    BoxIcon icon = BoxIcon::None;
    std::string formCaption;  // the main form's caption while the box was up
    std::string callsSoFar;   // ModalDriver::callLog's answer when the box appeared
};

// A file dialog as it opened.
struct SeenDialog {
    std::string title;
    std::vector<std::string> filters;  // the choices as listed, descriptions only
    std::string selectedFilter;        // the description of the choice shown selected
    std::string defaultExt;            // without the dot; empty for none
    bool hasPreview = false;
    bool confirmOverwrite = false;  // asks before replacing a file
    bool acceptsSave = false;       // a save dialog
    std::string folder;             // the folder it shows
    std::string selectedFile;       // the file it showed selected, full name; empty for none
    bool resizable = false;         // the user can change its size
    std::string callsSoFar;         // ModalDriver::callLog's answer when it opened
};

// What to do with a file dialog: accept a file (a full name, UTF-8), after
// picking a filter choice (1-based; 0 leaves it). No answer: cancel.
struct DialogAnswer {
    std::string fileName;
    int filterChoice = 0;
};

// While it lives, answers every message box with OK and every file dialog
// with the next queued answer (none queued: cancel), writing down what it saw.
// Polls from the event loop, so a command that opens a box never blocks a
// test.
class ModalDriver {
public:
    ModalDriver();
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    // The answer to the next file dialog: accept the file (a full name, UTF-8),
    // after picking filter choice filterChoice (1-based; 0 leaves the choice).
    void Choose(const std::string& fileName, int filterChoice = 0);
    // The next file dialog is cancelled.
    void Cancel();

    std::vector<SeenBox> boxes;
    std::vector<SeenDialog> dialogs;
    // Asked for SeenBox::callsSoFar when a box appears, and for
    // SeenDialog::callsSoFar when a file dialog does; may be empty.
    std::string (*callLog)() = nullptr;

    // For the backend, the same on every system: writes down a box as it
    // was shown, with the main form's caption and the call log's answer
    // added; writes down a dialog as it opened and returns its answer, the
    // next queued one (none queued: cancel).
    void SawBox(SeenBox box);
    std::optional<DialogAnswer> SawDialog(SeenDialog dialog);

    struct Impl;  // the backend's

private:
    std::deque<std::optional<DialogAnswer>> answers_;
    std::unique_ptr<Impl> impl_;
};

// Clicks the button with the mouse as a user does (press and release over its
// middle) and returns once the command it starts has returned.
void Click(TButton& button);

// Clicks item `index` of the radio group with the mouse, as a user does.
void ClickItem(TRadioGroup& group, int index);

// Handles the events that are waiting, user input included, also what the
// window system has sent and the program has not read yet.
void ProcessEvents();

// Input from outside the program, as the window system delivers a user's: a
// press and release of the left mouse button over the middle of the button,
// or of the space bar for the control with the focus. Each returns once the
// window system has taken it; it then waits for the program's thread, which
// handles none of it here. Needs a shown form (WaitUntilShown) on a display
// with real input: an X display on Linux (Qt's offscreen platform has none).
void ClickFromOutside(const TButton& button);
void PressSpaceFromOutside();

// The same click in two steps, for a test that gives it from a thread of its
// own while the program's thread is busy: where the button's middle is on
// the screen (asked on the program's thread), and a click there (from any
// thread).
struct ScreenPoint {
    int x = 0;
    int y = 0;
};
ScreenPoint ScreenMiddle(const TButton& button);
void ClickFromOutsideAt(ScreenPoint point);

// Shows the form as the program does and returns once it is on the screen,
// active, where input from outside reaches it.
void WaitUntilShown(TForm& form);

// The form's client area at scale 1 as the window system shows it, buttons
// included; alpha 0xFF.
TPixelBuffer GrabClient(const TForm& form);
