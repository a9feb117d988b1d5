// A Windows phone library in libGBP.so's place (System.h): the user names one
// with GBP_LIBRARY=/path/GBP.DLL, or puts the file (or a link to it) at
// $XDG_CONFIG_HOME/gbp/GBP.DLL, and the five calls go to it. It runs inside
// velmoran-gbp-host.exe (gbp/host/) under Wine, in Velmoran's own Wine folder
// (WineFolder.h). The host starts at the first InitGBPMode, or before it in
// the background when the program asks (PrepareNamedLibrary), and stays for
// the program's life, so each transfer after the first costs no start; it
// ends with the program.
//
// In three parts, as the host is: its process (HostProcess.h: the library's
// file, Wine, the COM links, starting and ending the host), its channel
// (HostChannel.h: the pipe) and, here, the five calls.
//
// Each InitGBPMode points COM n of that folder (dosdevices/com<n>) at the
// device this library would itself use for COM n (MapPort), so the named
// library opening COM n reaches the same cable.
//
// Every call has a time limit (GBP_HOST_TIMEOUT_MS, default 60000 ms): a
// library that never returns fails the call, and the host is ended. A host
// that ends in the middle of a call (the library crashed) fails the call
// likewise. Either way the trace says so, the calls fail until the next
// InitGBPMode, and that one starts a new host.
#include "gbp/include/GBP.h"
#include "gbp/src/System.h"
#include "gbp/src/posix/HostProcess.h"
#include "gbp/src/posix/WineFolder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace gbp {

namespace {

// The steps of a start as the window's status says them.
constexpr const char* PreparingText = "Preparing Wine for the phone library...";
constexpr const char* StartingText = "Starting the phone library under Wine...";

// How often a call that waits tells the program's window again what it waits
// for, so that the window can paint.
constexpr auto StatusEvery = std::chrono::milliseconds(50);

// What a start makes: the host for a library, in a Wine folder, and whether
// it got as far as starting Wine there.
struct Started {
    std::string path;
    std::string prefix;
    Host host;
    bool wineStarted = false;
};

// Starts the host for the library at `path`: its file checked first, then
// Wine found, its folder made (at low priority in the background) and the
// host started. `step` is told each step's status text; `keepWaiting` may end
// the waits.
bool StartHost(Started& started, const HostTrace& trace, const KeepWaiting& keepWaiting,
               const std::function<void(const char*)>& step, bool background) {
    // What can be told without Wine first.
    const std::string problem = CheckLibraryFile(started.path);
    if (!problem.empty()) {
        Say(trace, problem);
        return false;
    }
    const std::string wine = OnPath("wine");
    if (wine.empty()) {
        Say(trace,
            "Wine is not installed (no wine on the PATH); a Windows phone library runs "
            "only under Wine");
        Say(trace, WineHint);
        return false;
    }
    started.prefix = WineFolder();
    if (started.prefix.empty()) {
        Say(trace, "no home folder for Velmoran's Wine folder");
        return false;
    }
    if (!WineFolderMade(started.prefix)) {
        step(PreparingText);
        if (!PrepareWineFolder(wine, started.prefix, trace, keepWaiting, background)) {
            return false;
        }
    }
    step(StartingText);
    started.wineStarted = true;
    if (!started.host.Start(wine, started.prefix, started.path, trace, keepWaiting)) {
        // Given up: the program is ending, and what Wine started for the
        // host ends with it (~HostedLibrary).
        if (!keepWaiting || keepWaiting()) {
            Say(trace, WineHint);
        }
        return false;
    }
    return true;
}

// A start made in the background, on a thread of its own. Its trace is kept
// and told by the InitGBPMode that takes its host.
class Preparation {
public:
    Preparation(std::string path, const std::atomic<bool>& stopping) : stopping_(stopping) {
        started_.path = std::move(path);
        thread_ = std::thread([this] { Run(); });
    }
    ~Preparation() { GiveUp(); }

    // Gives it up, and waits until its thread has ended; then Result() is
    // what it got to.
    void GiveUp() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            given_up_ = true;
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Preparation(const Preparation&) = delete;
    Preparation& operator=(const Preparation&) = delete;

    const std::string& Path() const { return started_.path; }

    // Waits until it is over, telling `tick` the step under way every little
    // while; false from `tick` gives it up.
    void Wait(const std::function<bool(const char*)>& tick) {
        std::unique_lock<std::mutex> guard(lock_);
        while (!done_) {
            const char* step = step_;
            guard.unlock();
            const bool goOn = tick(step);
            guard.lock();
            if (!goOn) {
                given_up_ = true;
            }
            changed_.wait_for(guard, StatusEvery, [this] { return done_; });
        }
    }

    // Once over: whether it made the host, the host and the lines of its trace.
    bool Made() const { return made_; }
    Started& Result() { return started_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void Run() {
        const HostTrace trace = [this](const std::string& line) {
            const std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
        };
        const KeepWaiting keepWaiting = [this] {
            const std::lock_guard<std::mutex> guard(lock_);
            return !given_up_ && !stopping_;
        };
        const auto step = [this](const char* text) {
            const std::lock_guard<std::mutex> guard(lock_);
            step_ = text;
        };
        const bool made = StartHost(started_, trace, keepWaiting, step, true);
        const std::lock_guard<std::mutex> guard(lock_);
        made_ = made;
        done_ = true;
        changed_.notify_all();
    }

    const std::atomic<bool>& stopping_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    bool made_ = false;
    bool given_up_ = false;
    const char* step_ = StartingText;
    std::vector<std::string> lines_;
    Started started_;
    std::thread thread_;
};

class HostedLibrary final : public NamedLibrary {
public:
    // The program ends: what is prepared is given up, the host ends, and
    // so do the Wine programs it brought up in Velmoran's Wine folder (which
    // would otherwise linger for seconds), unless a host of another run of
    // the program still uses the folder, or the folder is a link to one that
    // is someone else's to run (a Wine session of the user's or of a test).
    ~HostedLibrary() override {
        stopping_ = true;
        std::string used = started_.wineStarted ? started_.prefix : "";
        if (preparation_) {
            preparation_->GiveUp();
            if (preparation_->Result().wineStarted) {
                used = preparation_->Result().prefix;
            }
            preparation_.reset();
        }
        started_.host.End();
        std::error_code error;
        if (!used.empty() && !std::filesystem::is_symlink(used, error) && !HostRunsIn(used)) {
            EndWineOf(used);
        }
    }

    // Asked at every InitGBPMode: the path the user named.
    std::string path;

    // Starts making the host ready in the background, unless it is, or is
    // being made, already.
    void Prepare(const std::string& named) {
        stopping_ = false;
        if ((started_.host.Running() && started_.path == named) ||
            (preparation_ && preparation_->Path() == named)) {
            return;
        }
        preparation_.reset();
        preparation_ = std::make_unique<Preparation>(named, stopping_);
    }

    void Stop() { stopping_ = true; }

    std::int32_t InitGBPMode(std::uint8_t port, const Trace& trace) override {
        stopping_ = false;
        Say(trace, "phone library " + path + " named (" +
                       (Env("GBP_LIBRARY").empty() ? "the file in the configuration folder"
                                                   : "GBP_LIBRARY") +
                       "): its calls go to it under Wine");
        TakePrepared(trace);
        if (stopping_) {
            Say(trace, "the library host's start was given up: the program is ending");
            return GBP_PORT_ERROR;
        }
        if (!started_.host.Running() || started_.path != path) {
            started_.host.End();
            started_.path = path;
            const char* shown = nullptr;
            const auto step = [&shown](const char* text) {
                shown = text;
                ShowStatus(text);
            };
            const KeepWaiting keepWaiting = [this, &shown] {
                if (shown != nullptr) {
                    ShowStatus(shown);
                }
                return !stopping_;
            };
            const bool made = StartHost(started_, trace, keepWaiting, step, false);
            if (shown != nullptr) {
                ShowStatus("");
            }
            if (!made) {
                return GBP_PORT_ERROR;
            }
        }
        if (!MapComPort(started_.prefix, port, trace)) {
            return GBP_PORT_ERROR;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::InitGBPMode;
        request.first = port;
        return Result(started_.host.Call(request, trace), GBP_PORT_ERROR);
    }

    void EndGBPMode(const Trace& trace) override {
        if (!started_.host.Running()) {
            return;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::EndGBPMode;
        started_.host.Call(request, trace);
    }

    std::int32_t ClearNVMFile(std::uint8_t first, std::uint8_t second,
                              const Trace& trace) override {
        if (!started_.host.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::ClearNVMFile;
        request.first = first;
        request.second = second;
        return Result(started_.host.Call(request, trace), GBP_LINE_ERROR);
    }

    std::int32_t ReadNVMFile(std::uint8_t first, std::uint8_t second, std::uint8_t* data,
                             std::size_t capacity, std::int32_t fourth,
                             const Trace& trace) override {
        if (!started_.host.Running()) {
            return GBP_NOT_OPEN;
        }
        const std::size_t size = std::min(capacity, gbp_host::ReadCapacity);
        gbp_host::Request request;
        request.function = gbp_host::Function::ReadNVMFile;
        request.first = first;
        request.second = second;
        request.number = fourth;
        request.data.assign(gbp_host::ReadCapacity, 0);
        std::copy(data, data + size, request.data.begin());
        const std::optional<gbp_host::Answer> answer = started_.host.Call(request, trace);
        if (answer) {
            // However much the host sends, the caller's buffer gets no more
            // than it holds.
            std::copy_n(answer->data.begin(), std::min(size, answer->data.size()), data);
        }
        return Result(answer, GBP_LINE_ERROR);
    }

    std::int32_t WriteNVMFile(std::uint8_t first, std::uint8_t second, const std::uint8_t* data,
                              std::int32_t length, const Trace& trace) override {
        if (!started_.host.Running()) {
            return GBP_NOT_OPEN;
        }
        gbp_host::Request request;
        request.function = gbp_host::Function::WriteNVMFile;
        request.first = first;
        request.second = second;
        request.number = length;
        if (length > 0) {
            request.data.assign(data, data + length);
        }
        return Result(started_.host.Call(request, trace), GBP_LINE_ERROR);
    }

private:
    static std::int32_t Result(const std::optional<gbp_host::Answer>& answer, std::int32_t failed) {
        if (!answer || answer->kind != gbp_host::AnswerKind::Returned) {
            return failed;
        }
        return answer->result;
    }

    // Waits for what the background is preparing, with its step shown in the
    // window meanwhile, tells its trace, and takes its host when it made one
    // for the library named now. When it could not, this call tries again.
    void TakePrepared(const Trace& trace) {
        if (!preparation_) {
            return;
        }
        const char* shown = nullptr;
        preparation_->Wait([this, &shown](const char* step) {
            shown = step;
            ShowStatus(step);
            return !stopping_;
        });
        if (shown != nullptr) {
            ShowStatus("");
        }
        for (const std::string& line : preparation_->Lines()) {
            Say(trace, "prepared in the background: " + line);
        }
        if (preparation_->Made() && preparation_->Path() == path) {
            started_.host.End();
            started_ = std::move(preparation_->Result());
        }
        preparation_.reset();
    }

    Started started_;
    std::unique_ptr<Preparation> preparation_;
    std::atomic<bool> stopping_{false};
};

// The one for the program's life; its host ends with the program, and what
// it prepares is given up then.
HostedLibrary hosted;

}  // namespace

NamedLibrary* LibraryNamedByUser() {
    const std::optional<std::string> path = NamedLibraryPath();
    if (!path) {
        return nullptr;
    }
    hosted.path = *path;
    return &hosted;
}

void PrepareNamedLibrary() {
    const std::optional<std::string> path = NamedLibraryPath();
    if (path) {
        hosted.Prepare(*path);
    }
}

void StopNamedLibrary() {
    hosted.Stop();
}

}  // namespace gbp
