// What the window driver does the same over every backend: the queue of
// answers to file dialogs, and what is written down of a box or dialog seen.
#include "tests/support/WindowDriver.h"

#include "platform/Application.h"
#include "platform/Controls.h"

#include <chrono>
#include <thread>
#include <utility>

void RightClickForMenu(ModalDriver& driver, TForm& form, int x, int y) {
    const std::size_t seen = driver.menus.size();
    constexpr int attempts = 5;
    for (int attempt = 0; attempt < attempts && driver.menus.size() == seen; ++attempt) {
        // Before another try, the window system's part of the menu closed
        // is given time to arrive (a menu opened while it is on its way is
        // closed with it).
        for (int wait = 0; wait < attempt * 10; ++wait) {
            ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        RightClick(form, x, y);
        ProcessEvents();
    }
}

void ModalDriver::Choose(const std::string& fileName, int filterChoice) {
    answers_.push_back(DialogAnswer{fileName, filterChoice});
}

void ModalDriver::Cancel() {
    answers_.push_back(std::nullopt);
}

void ModalDriver::SawBox(SeenBox box) {
    if (Application != nullptr && Application->MainForm() != nullptr) {
        box.formCaption = Application->MainForm()->Caption();
    }
    if (callLog != nullptr) {
        box.callsSoFar = callLog();
    }
    boxes.push_back(std::move(box));
}

std::optional<DialogAnswer> ModalDriver::SawDialog(SeenDialog dialog) {
    if (callLog != nullptr) {
        dialog.callsSoFar = callLog();
    }
    dialogs.push_back(std::move(dialog));
    if (answers_.empty()) {
        return std::nullopt;
    }
    std::optional<DialogAnswer> answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void ModalDriver::ChooseMenuItem(const std::string& caption) {
    menuAnswers_.push_back(caption);
}

void ModalDriver::OnModalForm(std::function<void(TForm&)> script) {
    formScripts_.push_back(std::move(script));
}

std::optional<std::string> ModalDriver::SawMenu(SeenMenu menu) {
    menus.push_back(std::move(menu));
    if (menuAnswers_.empty()) {
        return std::nullopt;
    }
    std::string answer = menuAnswers_.front();
    menuAnswers_.pop_front();
    return answer;
}

std::function<void(TForm&)> ModalDriver::SawForm(const TForm& form) {
    forms.push_back(form.Caption());
    if (formScripts_.empty()) {
        return {};
    }
    std::function<void(TForm&)> script = std::move(formScripts_.front());
    formScripts_.pop_front();
    return script;
}
