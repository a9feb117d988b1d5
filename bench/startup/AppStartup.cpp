// The program's own start (what main.cpp does) up to the main window's first
// painted frame. With --profile it first times, one by one, the pieces the
// window's creation is made of.
#include "app/AppIcon.h"
#include "app/AttachUnits.h"
#include "app/Unit1.h"
#include "bench/support/FirstFrame.h"
#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/qt/QtNative.h"

#include <QApplication>

#include <cstring>

namespace {

void Profile() {
    auto time = [](const char* key, auto&& step) {
        const std::int64_t start = bench::NowNs();
        step();
        std::printf("%s_us=%lld\n", key, static_cast<long long>((bench::NowNs() - start) / 1000));
    };
    time("font", [] { (void)qt::QtFont(DefaultControlFont()); });
    time("icon", [] { (void)AppIconImages(); });
    time("icon_again", [] { (void)AppIconImages(); });
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool profile = argc > 1 && std::strcmp(argv[1], "--profile") == 0;
    TApplication application(argc, argv);
    FirstFrame::Mark("t_qapp");
    if (profile) {
        Profile();
    }
    Application->SetDesktopEntry("org.velmoran.Velmoran");
    Application->Initialize();
    Application->SetTitle("Velmoran");
    const std::int64_t created = bench::NowNs();
    Application->CreateForm(Form1);
    // As the program's start does: the units beside the window.
    AttachUnits(*Form1);
    if (profile) {
        std::printf("createform_us=%lld\n",
                    static_cast<long long>((bench::NowNs() - created) / 1000));
    }
    FirstFrame::Mark("t_form");
    FirstFrame first;
    qt::QtWidget(*Form1).installEventFilter(&first);
    return Application->Run();
}
