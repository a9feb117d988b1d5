// The parts of the application object that are the same on every backend: its
// making and unmaking around the backend's connection to the window system,
// the error box's text, the error handler around a command, the main form.
#include "platform/Application.h"

#include "platform/Controls.h"

#include <new>

TApplication* Application = nullptr;

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) {
        return message + '.';
    }
    return message;
}

TApplication::TApplication(int& argc, char** argv) : impl_(NewNative(argc, argv)) {
    Application = this;
}

// The window system goes last, with impl_, the first member.
TApplication::~TApplication() {
    delete mainForm_;
    if (Application == this) {
        Application = nullptr;
    }
}

void TApplication::Guard(const std::function<void()>& command) {
    struct Running {
        int& count;
        explicit Running(int& c) : count(++c) {}
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        ~Running() { --count; }
    } running(commandsRunning_);
    try {
        command();
    } catch (const std::bad_alloc&) {
        ShowErrorBox("Out of memory");
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowErrorBox("Unexpected error");
    }
}

void TApplication::ShowException(const std::exception& error) {
    ShowErrorBox(error.what());
}

void TApplication::Adopt(TForm* form) {
    if (mainForm_ == nullptr) {
        mainForm_ = form;
    }
}

void TApplication::Forget(const TForm* form) {
    if (mainForm_ == form) {
        mainForm_ = nullptr;
    }
}
