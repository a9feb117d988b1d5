// Load BMP through the real window by a user whom POSIX permission bits stop.
// Linux only; the cases for every system are in PictureFilesWindowTest.cpp.
#include "section/SectionBuffer.h"
#include "tests/files/PictureFilesWindow.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <cstdlib>
#include <grp.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using picturetest::PictureFilesWindow;
using picturetest::ShadesImage;

// While it lives, the process meets permission checks as the unprivileged
// user: root becomes that user in its effective ids, keeping root in its saved
// ids to take back at the end; anyone else stays as they are.
class ActingAsUnprivileged {
public:
    ActingAsUnprivileged() {
        if (::geteuid() != 0) {
            return;
        }
        const std::optional<filetest::Account> account = filetest::UnprivilegedAccount();
        if (!account) {
            throw std::runtime_error(filetest::NoUnprivilegedUserReason());
        }
        groups_.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
        ::getgroups(static_cast<int>(groups_.size()), groups_.data());
        if (::setgroups(0, nullptr) != 0 || ::setegid(account->gid) != 0 ||
            ::seteuid(account->uid) != 0) {
            throw std::runtime_error("cannot act as the unprivileged user");
        }
        acting_ = true;
    }
    ~ActingAsUnprivileged() {
        if (acting_ && (::seteuid(0) != 0 || ::setegid(0) != 0 ||
                        ::setgroups(groups_.size(), groups_.data()) != 0)) {
            std::abort();  // the tests after this one would run with the wrong rights
        }
    }
    ActingAsUnprivileged(const ActingAsUnprivileged&) = delete;
    ActingAsUnprivileged& operator=(const ActingAsUnprivileged&) = delete;

private:
    bool acting_ = false;
    std::vector<gid_t> groups_;
};

using PictureFilesWindowPosix = PictureFilesWindow;

// Loaded by a user whom permission bits stop (root opens anything), from a
// file that user may only read.
TEST_F(PictureFilesWindowPosix, ReadOnlyFileLoadsForTheUnprivilegedUser) {
    SKIP_UNLESS_AVAILABLE(filetest::UnprivilegedUserLack());
    ModalDriver driver;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string readOnly = Write("readonly.bmp", ShadesImage(96, 77));
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    {
        const ActingAsUnprivileged user;
        Load(2, readOnly, driver);
    }
    EXPECT_TRUE(driver.boxes.empty()) << driver.boxes[0].text;
    EXPECT_TRUE(SlotIsValid(2));
}

}  // namespace
