#include "tests/support/GuiTestSupport.h"

#include "app/AttachUnits.h"
#include "platform/Application.h"
#include "section/SectionBuffer.h"

#include <cstdio>
#include <cstdlib>

void MainWindowTest::SetUp() {
    Application->CreateForm(Form1);
    units = AttachUnits(*Form1);
}

void MainWindowTest::TearDown() {
    delete Form1;
    Form1 = nullptr;
}

std::string MainWindowTest::WriteBytes(const std::string& name,
                                       const std::vector<std::uint8_t>& bytes) const {
    const std::string path = dir / name;
    filetest::WriteFile(path, bytes);
    return path;
}

std::vector<unsigned char> BufferCopy() {
    return {SectionBuffer, SectionBuffer + SectionSize};
}

bool AllWhite(const TPixelBuffer& image) {
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            if ((image.At(x, y) & 0xFFFFFFu) != 0xFFFFFFu) {
                return false;
            }
        }
    }
    return true;
}

std::string DescribePixel(std::uint32_t pixel) {
    char text[32];
    std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", (pixel >> 16) & 0xFFu, (pixel >> 8) & 0xFFu,
                  pixel & 0xFFu);
    return text;
}

int main(int argc, char** argv) {
#ifndef _WIN32
    // Headless unless a display is asked for (Qt reads this).
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
    TApplication application(argc, argv);
    Application->Initialize();
    Application->SetTitle("Velmoran");
    ::testing::InitGoogleTest(&argc, argv);
    // A run meant for a window system (VELMORAN_TEST_PLATFORM, as
    // on_wayland.sh sets it) fails at once where the toolkit is on another,
    // not least one it fell back to.
    const char* expected = std::getenv("VELMORAN_TEST_PLATFORM");
    if (expected != nullptr && *expected != '\0' && WindowSystemName() != expected) {
        std::fprintf(stderr, "The window system is %s, not %s\n", WindowSystemName().c_str(),
                     expected);
        return 1;
    }
    return RUN_ALL_TESTS();
}
