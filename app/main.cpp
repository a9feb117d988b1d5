// Program start: the application object, its title, the main window with the
// units attached beside it, the event loop. One argument, a section file that
// the window starts with (as the desktop passes a file opened with the
// program); --help and --version answer without a window (CommandLine.h); no
// saved state.
#include "app/AttachUnits.h"
#include "app/CommandLine.h"
#include "app/EditHistory.h"
#include "app/Unit1.h"
#include "platform/Application.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int RunVelmoran(int& argc, char** argv) {
#ifndef _WIN32
    // Help and version are answered before the application object exists,
    // so that they need no display.
    if (const CommandLine early =
            ReadCommandLine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
        early.answer == CommandLine::Answer::Help || early.answer == CommandLine::Answer::Version) {
        return AnswerCommandLine(early).value_or(0);
    }
#endif
    TApplication application(argc, argv);
    // The toolkit has taken its own options (Qt's single-dash ones) by now.
    const CommandLine command = ReadCommandLine(Application->Arguments());
    if (const std::optional<int> status = AnswerCommandLine(command)) {
        return *status;
    }
    // Lets the desktop match the window to the installed entry and its icon.
    Application->SetDesktopEntry("org.velmoran.Velmoran");
    Application->Initialize();
    Application->SetTitle("Velmoran");
    Application->CreateForm(Form1);
    EditHistory& history = *AttachUnits(*Form1).history;

    // A section file given to the program is loaded as Load section loads
    // it, as a step that Undo takes back, once the window is up, so that its
    // errors appear in the window's error box over it.
    const std::vector<std::string> files = command.files;
    if (!files.empty()) {
        Application->RunWhenShown([&history, files] {
            if (files.size() > 1) {
                throw std::runtime_error(
                    "Velmoran opens one section file at a time; it was given " +
                    std::to_string(files.size()) + " files");
            }
            history.Run([&files] { LoadStartFile(files.front()); });
        });
    }
    return Application->Run();
}

}  // namespace

#ifdef _WIN32
// Windows starts the program through the wide-character start-up (-municode):
// a command line in any language reaches the program intact. The Win32
// backend reads the arguments from it (TApplication::Arguments) and takes no
// options of its own.
int wmain(int /*argc*/, wchar_t* /*argv*/[]) {
    int argc = 0;
    char* argv[] = {nullptr};
    return RunVelmoran(argc, argv);
}
#else
int main(int argc, char* argv[]) {
    return RunVelmoran(argc, argv);
}
#endif
