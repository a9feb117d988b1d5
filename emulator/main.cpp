// velmoran-phone-emulator: a phone on a pseudo-terminal that answers the phone
// library's protocol, with the faults a real line and phone can show. See
// --help and docs/protocol.md. Here: the signals, the loop that moves bytes
// between the pseudo-terminal and the line model, and the program's start.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "emulator/LineModel.h"
#include "emulator/Options.h"
#include "emulator/PhoneModel.h"
#include "emulator/Pty.h"
#include "emulator/StoreFile.h"

namespace {

using Clock = emulator::LineModel::Clock;
using namespace std::chrono_literals;

const char* const Name = "velmoran-phone-emulator";

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t countsRequested = 0;
int wakeWrite = -1;

void OnSignal(int sig) {
    const int saved = errno;
    if (sig == SIGUSR1) {
        countsRequested = 1;
    } else {
        stopRequested = 1;
    }
    const char c = 'x';
    (void)!write(wakeWrite, &c, 1);
    errno = saved;
}

// SIGINT, SIGTERM and SIGHUP ask the loop to stop, SIGUSR1 for the counts;
// each also writes to a pipe the loop polls, so that it wakes at once. Returns
// the pipe's read end, or -1.
int CatchSignals() {
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    wakeWrite = wake[1];
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGPIPE, SIG_IGN);
    return wake[0];
}

// Milliseconds from `now` to `until`, rounded up, within 0..most.
int Timeout(Clock::time_point now, Clock::time_point until, long long most) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, most));
}

void PrintCounts(const emulator::LineCounts& c) {
    std::printf("counts sent=%llu received=%llu corrupted=%llu\n", c.sent, c.received, c.corrupted);
    std::fflush(stdout);
}

void SaveStore(const std::string& store, const emulator::PhoneModel& phone) {
    const auto* file = phone.File(16, 4);
    if (!store.empty() && file && !emulator::SaveStoreFile(store, *file)) {
        std::fprintf(stderr, "%s: cannot write %s\n", Name, store.c_str());
    }
}

// Serves peers on `master` until a signal stops it, the line drops or, with
// --exit-on-close, the first peer goes. Returns the exit status.
int Serve(emulator::LineModel& line, const emulator::Options& o, int master, int wake) {
    bool sawPeer = false;
    while (!stopRequested) {
        if (countsRequested) {
            countsRequested = 0;
            PrintCounts(line.counts());
        }
        const Clock::time_point now = Clock::now();
        if (line.Answer(now)) {
            SaveStore(o.store, line.phone());
        }
        if (line.Sending()) {
            const std::vector<std::uint8_t> bytes = line.Sendable(now);
            const ssize_t n = bytes.empty() ? 0 : write(master, bytes.data(), bytes.size());
            if (n > 0) {
                line.Sent(static_cast<std::size_t>(n));
            }
            if (line.Dropped()) {
                return 0;
            }
        }
        const Clock::time_point due =
            std::min(line.NextDue(now).value_or(now + 200ms), now + 200ms);
        pollfd p[2] = {{master, POLLIN, 0}, {wake, POLLIN, 0}};
        const int r = poll(p, 2, Timeout(now, due, 200));
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: poll: %s\n", Name, std::strerror(errno));
            return 2;
        }
        if (r <= 0) {
            continue;
        }
        if (p[1].revents & POLLIN) {
            char drain[64];
            while (read(wake, drain, sizeof drain) > 0) {
            }
        }
        if (p[0].revents & POLLIN) {
            std::uint8_t buffer[4096];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0) {
                sawPeer = true;
                line.Receive({buffer, static_cast<std::size_t>(n)}, Clock::now());
                if (line.Dropped()) {
                    return 0;
                }
            }
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // No one has the device open (between sessions).
            if (o.exitOnClose && sawPeer) {
                return 0;
            }
            line.Hangup();
            // Poll reports the hang-up at once until a peer comes: nap a little.
            pollfd w{wake, POLLIN, 0};
            poll(&w, 1, Timeout(Clock::now(), due, 5));
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (emulator::AsksForHelp(args)) {
        std::fputs(emulator::Usage, stdout);
        return 0;
    }
    const auto parsed = emulator::ParseOptions(args);
    if (const auto* error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "%s: %s\n%s", Name, error->c_str(), emulator::Usage);
        return 2;
    }
    const emulator::Options& o = std::get<emulator::Options>(parsed);

    emulator::PhoneModel phone(o.faults, o.maxChunk);
    if (!o.sec.empty()) {
        auto initial = emulator::LoadStoreFile(o.sec);
        if (!initial) {
            std::fprintf(stderr, "%s: cannot read %s (or longer than 65535 bytes)\n", Name,
                         o.sec.c_str());
            return 2;
        }
        phone.SetFile(16, 4, std::move(*initial));
    }
    const int wake = CatchSignals();
    if (wake < 0) {
        std::fprintf(stderr, "%s: pipe: %s\n", Name, std::strerror(errno));
        return 2;
    }
    const auto pty = emulator::OpenPty();
    if (!pty) {
        std::fprintf(stderr, "%s: pseudo-terminal: %s\n", Name, std::strerror(errno));
        return 2;
    }
    if (!o.link.empty()) {
        if (const auto error = emulator::MakeLink(o.link, pty->device)) {
            std::fprintf(stderr, "%s: %s\n", Name, error->c_str());
            close(pty->master);
            return 2;
        }
    }

    emulator::LineModel line(o.line, std::move(phone));
    std::printf("%s\n", pty->device.c_str());
    std::fflush(stdout);
    const int status = Serve(line, o, pty->master, wake);

    close(pty->master);
    if (!o.link.empty()) {
        emulator::RemoveLink(o.link, pty->device);
    }
    SaveStore(o.store, line.phone());
    PrintCounts(line.counts());
    return status;
}
