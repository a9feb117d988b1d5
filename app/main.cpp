// Program start: the application object, its title, the main window with the
// units attached to it, the event loop. No command-line options, settings or saved state.
#include "app/AttachUnits.h"
#include "app/Unit1.h"
#include "platform/Application.h"

namespace {

int RunVelmoran(int& argc, char** argv) {
    TApplication application(argc, argv);
    // Lets the desktop match the window to the installed entry and its icon.
    Application->SetDesktopEntry("org.velmoran.Velmoran");
    Application->Initialize();
    Application->SetTitle("Velmoran");
    Application->CreateForm(Form1);
    AttachUnits(*Form1);
    return Application->Run();
}

}  // namespace

#ifdef _WIN32
// Windows starts the program through the wide-character start-up (-municode):
// a command line in any language reaches the program intact. It reads none:
// the Win32 backend takes no options from it.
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
