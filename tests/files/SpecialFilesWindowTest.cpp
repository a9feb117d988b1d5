// Load section and Load BMP given a named pipe through the real window: the
// command is refused at once with the error box, the window goes on answering,
// and the buffer and the pictures stay as they were.
#include "section/SectionBuffer.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/ScriptedGBP.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Watches a named pipe while a command runs. Opening a pipe for writing
// without waiting succeeds only while someone has it open for reading; the
// guard notes that, and its open lets a reader that waits for a writer go on,
// so a command that opens the pipe fails the case instead of freezing it.
class PipeGuard {
public:
    explicit PipeGuard(const std::string& path)
        : watcher_([this, path] {
              while (!done_) {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      opened_ = true;
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~PipeGuard() {
        done_ = true;
        watcher_.join();
    }
    PipeGuard(const PipeGuard&) = delete;
    PipeGuard& operator=(const PipeGuard&) = delete;

    // Whether the command had the pipe open at some moment.
    bool Opened() const { return opened_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};

class SpecialFilesWindow : public ScriptedWindowTest {};

TEST_F(SpecialFilesWindow, LoadsOfANamedPipeAreRefusedAtOnce) {
    struct Case {
        const char* command;
        TButton* button;
        const char* name;
        std::string shown;  // <path> stands for the pipe's full name
    } cases[] = {
        {"Load section", Form1->Button14, "16-04.sec", "File access denied."},
        {"Load BMP", Form1->Button9, "slot3.bmp", "Cannot open file <path>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string path = dir / c.name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        const auto buffer = BufferCopy();
        const TPixelBuffer picture = Form1->Image3->Picture().Image();
        ModalDriver driver;
        driver.Choose(path);
        bool opened = false;
        {
            const PipeGuard guard(path);
            Click(*c.button);
            opened = guard.Opened();
        }
        EXPECT_FALSE(opened) << "the command opened the pipe";
        ASSERT_EQ(driver.boxes.size(), 1u);
        std::string expected = c.shown;
        if (const auto at = expected.find("<path>"); at != std::string::npos) {
            expected.replace(at, 6, path);
        }
        EXPECT_EQ(driver.boxes[0].text, expected);
        EXPECT_EQ(driver.boxes[0].caption, "Velmoran");
        EXPECT_EQ(driver.boxes[0].icon, BoxIcon::Error);
        EXPECT_EQ(BufferCopy(), buffer);
        EXPECT_TRUE(Form1->Image3->Picture().Image() == picture);
        EXPECT_FALSE(Form1->Button3->Enabled());
    }
}

}  // namespace
