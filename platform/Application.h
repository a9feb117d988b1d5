// The application object: the title shown on the taskbar entry and as the
// caption of the error box, the event loop, the two kinds of message box, and
// the one handler through which every error of a command is shown. Texts are
// UTF-8.
//
// A declaration whose comment ends "Backend." is carried out by each backend
// (platform/qt/, platform/win32/); the rest is shared (Application.cpp).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;

// The text the error box shows for an error message: a full stop is appended
// when the message is not empty and its last character's code is above 0x2E.
std::string ErrorBoxText(const std::string& message);

class TApplication {
public:
    // Connects to the window system (the backend's part, with the program's
    // arguments, which the backend may read as its own options) and sets the
    // program-wide Application to this object. One per program.
    TApplication(int& argc, char** argv);
    // Deletes the main form, if it still exists, clears Application, then
    // lets the window system go.
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Backend.
    void Initialize();

    // Backend.
    void SetTitle(const std::string& title);
    const std::string& Title() const { return title_; }
    // The name of the installed desktop entry that the window system matches
    // the window and its icon with (the entry's file name without ".desktop");
    // where a system has no such entries, nothing. Backend.
    void SetDesktopEntry(const std::string& name);

    // Creates a form, sets the caller's reference to it, then runs its
    // creation handler, so the handler can already reach the form through
    // the reference. The first form created becomes the main form.
    template <class Form>
    void CreateForm(Form*& reference) {
        auto* form = new Form();
        reference = form;
        Adopt(form);
        form->DoCreate();
    }

    TForm* MainForm() const { return mainForm_; }

    // The program's arguments after its own name, as the user gave them, with
    // the backend's own options taken out (Qt's "-platform" and the like):
    // UTF-8 on Windows, the bytes as given on Linux. Backend.
    std::vector<std::string> Arguments() const;

    // Runs the command as a command of the main form (TForm::RunCommand: in
    // the error handler, then painted) once the event loop is running and the
    // main form is shown, so that an error box it raises appears over the
    // window; nothing when there is no main form by then. Backend.
    void RunWhenShown(std::function<void()> command);

    // Shows the main form (TForm::ShowFirstTime) and handles events until it
    // is closed; returns the program's exit code. Backend.
    int Run();

    // Drops the mouse and keyboard input given to the program's windows that
    // no one has handled yet: what the user did while a command held the
    // thread (a click or key meant for a window that was not answering) is
    // not carried out once the command ends. Paint and every other event are
    // kept. Backend.
    void DiscardPendingInput();

    // Runs one command. An exception it raises stops it and is shown in the
    // error box (std::bad_alloc as "Out of memory", anything not a
    // std::exception as "Unexpected error"); none ever reaches the event loop.
    void Guard(const std::function<void()>& command);
    // Whether a command is running (inside Guard), a modal box or dialog of
    // it included.
    bool RunningCommand() const { return commandsRunning_ > 0; }

    // The error box: the message by ErrorBoxText, caption Title(), OK and the
    // error icon, modal over all of the program's windows; afterwards the
    // window that was active before is active again. Backend.
    void ShowErrorBox(const std::string& message);
    // The error box with the error's message.
    void ShowException(const std::exception& error);

    // A plain message box: the text as it stands, the given caption, OK and
    // no icon, modal over all of the program's windows; afterwards the window
    // that was active before is active again. Backend.
    void MessageBox(const std::string& text, const std::string& caption);

    // What the application holds of the window system. Backend.
    struct Impl;
    Impl& Native() const { return *impl_; }

private:
    friend class TForm;
    struct NativeDeleter {
        // Lets the window system go. Backend.
        void operator()(Impl* impl) const;
    };
    // The connection to the window system. Backend.
    static std::unique_ptr<Impl, NativeDeleter> NewNative(int& argc, char** argv);
    void Adopt(TForm* form);
    // A form being destroyed: no longer the main form.
    void Forget(const TForm* form);

    std::unique_ptr<Impl, NativeDeleter> impl_;
    std::string title_;
    TForm* mainForm_ = nullptr;
    int commandsRunning_ = 0;
};

// The one application object, while it exists.
extern TApplication* Application;
