// The parts of the application object that are the same on every backend: the
// error box's text, the error handler around a command, the main form.
#include "platform/Application.h"

#include <new>

TApplication* Application = nullptr;

std::string ErrorBoxText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) {
        return message + '.';
    }
    return message;
}

void TApplication::Guard(const std::function<void()>& command) {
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
