// The file commands where users keep their files: a FAT file system (a USB
// stick, an SD card). What the section dialogs list is Qt's own
// (tests/platform/qt).
#include "platform/BitmapFile.h"
#include "section/SectionBuffer.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <set>
#include <string>

namespace {

using filetest::FatMount;

using filetest::Bytes;
using filetest::ReadFile;
using filetest::WriteFile;

class FileSystems : public ScriptedWindowTest {};

// FAT refuses owners and permission bits; Save section and Save BMP still
// write a new file and replace an existing one, with no error box.
TEST_F(FileSystems, SavesOntoAFatFileSystem) {
    SKIP_UNLESS_AVAILABLE(FatMount::Unavailable());
    FatMount fat;
    const std::string root = fat.path();
    const std::string existingSection = root + "/16-04.sec";
    const std::string existingPicture = root + "/slot1.bmp";
    WriteFile(existingSection, Bytes(7000, 'o'));
    WriteFile(existingPicture, Bytes(100, 'o'));

    ModalDriver driver;
    const TPixelBuffer picture(96, 77, 0xFF808080u);
    const std::string source = dir / "in.bmp";
    WriteFile(source, EncodeBitmap24(picture));
    driver.Choose(source);
    Click(*Form1->Button7);

    for (const std::string& target : {existingSection, root + "/new.sec"}) {
        driver.Choose(target);
        Click(*Form1->Button13);
        EXPECT_EQ(ReadFile(target), Bytes(SectionBuffer, SectionBuffer + SectionSize)) << target;
    }
    for (const std::string& target : {existingPicture, root + "/new.bmp"}) {
        driver.Choose(target);
        Click(*Form1->Button1);
        EXPECT_TRUE(ReadBitmapFile(target) == picture) << target;
    }
    for (const SeenBox& box : driver.boxes) {
        ADD_FAILURE() << "error box: " << box.text;
    }
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file()) {
            names.insert(entry.path().filename().string());
        }
    }
    EXPECT_EQ(names.size(), 4u);
}

}  // namespace
