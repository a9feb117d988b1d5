// Program start: the application object, its title, the main window, the
// event loop. No command-line options, settings or saved state.
#include "app/Unit1.h"
#include "platform/Application.h"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    // Lets the desktop match the window to the installed entry and its icon.
    Application->SetDesktopEntry("org.velmoran.Velmoran");
    Application->Initialize();
    Application->SetTitle("Velmoran");
    Application->CreateForm(Form1);
    return Application->Run();
}
