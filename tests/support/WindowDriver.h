// What the window tests need of the window system beyond the face: a click as
// a user makes it, the modal boxes and file dialogs a command opens seen and
// answered, events handled, the client area as it is shown. Each backend
// carries it out (tests/support/qt/ for Qt); nothing of it is in the program.
#pragma once

#include "platform/PixelBuffer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TButton;
class TCheckBox;
class TForm;
class TRadioGroup;
class TTrackBar;
class TWinControl;
struct TKeyPress;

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

// A popup menu as it was shown: its items' texts (the keys shown beside an
// item after a tab) and whether each can be chosen.
struct SeenMenu {
    std::vector<std::string> items;
    std::vector<bool> enabled;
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
    // The answer to the next popup menu: the item with this text is chosen
    // with the mouse. None queued, or no such item that can be chosen: the
    // menu is dismissed.
    void ChooseMenuItem(const std::string& caption);
    // The next form shown modal (TForm::ShowModal) is handed to the script
    // while it is up, from inside its modal loop; a form the script leaves up
    // is closed with its close box. None queued: it is closed at once.
    void OnModalForm(std::function<void(TForm&)> script);

    std::vector<SeenBox> boxes;
    std::vector<SeenDialog> dialogs;
    std::vector<SeenMenu> menus;
    std::vector<std::string> forms;  // the captions of the modal forms seen
    // Asked for SeenBox::callsSoFar when a box appears, and for
    // SeenDialog::callsSoFar when a file dialog does; may be empty.
    std::string (*callLog)() = nullptr;

    // For the backend, the same on every system: writes down a box as it
    // was shown, with the main form's caption and the call log's answer
    // added; writes down a dialog as it opened and returns its answer, the
    // next queued one (none queued: cancel).
    void SawBox(SeenBox box);
    std::optional<DialogAnswer> SawDialog(SeenDialog dialog);
    // Writes down a menu as shown and returns the text of the item to choose
    // (none: dismiss).
    std::optional<std::string> SawMenu(SeenMenu menu);
    // Writes down a modal form as shown and returns its script (none: close).
    std::function<void(TForm&)> SawForm(const TForm& form);

    struct Impl;  // the backend's

private:
    std::deque<std::optional<DialogAnswer>> answers_;
    std::deque<std::string> menuAnswers_;
    std::deque<std::function<void(TForm&)>> formScripts_;
    std::unique_ptr<Impl> impl_;
};

// Clicks the button with the mouse as a user does (press and release over its
// middle) and returns once the command it starts has returned.
void Click(TButton& button);

// Clicks item `index` of the radio group with the mouse, as a user does.
void ClickItem(TRadioGroup& group, int index);

// Toggles the check box with the mouse, as a user does.
void Click(TCheckBox& box);

// Moves the slider to the position as a user's drag of its knob does (the
// control reports the move to the form).
void MoveTrackBar(TTrackBar& bar, int position);

// A right click (press and release) on the form's client area at (x, y),
// scale 1, as a user makes it; returns once what it opened has closed.
void RightClick(TForm& form, int x, int y);

// A right click at (x, y) that opens a popup menu, made again (a few times
// at most) until the driver has seen the menu. On Wayland the compositor
// may close a menu opened by a click the program made up (one that carries
// no input serial of the compositor's, so the menu holds no grab), or one
// opened while the last menu's closing is still on its way, before the
// driver's next look at it; a user's own click holds its grab.
void RightClickForMenu(ModalDriver& driver, TForm& form, int x, int y);

// A drag with the left button over the form's client area from (x0, y0) to
// (x1, y1), scale 1, through a few moves on the way.
void Drag(TForm& form, int x0, int y0, int x1, int y1);

// A double click with the left button on the form's client area at (x, y),
// scale 1, as the window system delivers it (press, release, the second
// press, the double click, release); returns once what it started has
// returned.
void DoubleClick(TForm& form, int x, int y);

// A key pressed, or released, on the form itself (the focus on the form, no
// control's), alone: a key held down between the two.
void KeyDown(TForm& form, const TKeyPress& key);
void KeyUp(TForm& form, const TKeyPress& key);

// Types the text (UTF-8) at the widget with the focus, each character as the
// keyboard's layout delivers it, with no key the face names.
void TypeText(const std::string& text);

// Gives the control the keyboard focus, then presses and releases the key as
// a user does; returns once what the key started has returned.
void PressKey(TWinControl& control, const TKeyPress& key);
// The same with the focus on the form itself, no control's.
void PressKey(TForm& form, const TKeyPress& key);

// A caption of a windowed control (a button, check box or radio button, a
// group's item) beside the room its control gives it, as the system's style
// draws the control, at the screen's scale: the caption is whole when it is
// no wider and no higher than its room and the control lies inside what
// holds it (the form, or its group's frame).
struct CaptionRoom {
    std::string caption;
    int textWidth = 0;
    int textHeight = 0;
    int roomWidth = 0;
    int roomHeight = 0;
    bool inside = true;
};
std::vector<CaptionRoom> MeasureCaptions(const TForm& form);
// The size of the form's window on the screen in the screen's pixels, title
// bar and border included (where the window system draws none, as Qt's
// offscreen platform, the room a desktop's take).
struct ScreenSize {
    int width = 0;
    int height = 0;
};
ScreenSize WindowSize(const TForm& form);

// The window system the toolkit draws on: Qt's platform ("offscreen", "xcb",
// "wayland"), or "windows".
std::string WindowSystemName();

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

// Drops the files (full names) on the form at (x, y), client coordinates at
// scale 1, as a file manager does: on Linux the toolkit's drop events, on
// Windows a WM_DROPFILES posted to the form. Returns once the command the
// drop starts has returned.
void DropFiles(TForm& form, const std::vector<std::string>& fileNames, int x, int y);

// The clipboard as another program leaves it: only text; the bytes of one
// image type ("image/png", or "image/bmp": a bitmap file's bytes; on Windows
// the registered format "PNG" and CF_DIB); files copied in a file manager.
void PutTextOnClipboard(const std::string& text);
void PutImageOnClipboard(const std::string& type, const std::vector<std::uint8_t>& bytes);
void PutFilesOnClipboard(const std::vector<std::string>& fileNames);
