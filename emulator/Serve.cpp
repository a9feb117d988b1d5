#include "emulator/Serve.h"

#include "emulator/StoreFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace emulator {

namespace {

using Clock = LineModel::Clock;
using namespace std::chrono_literals;

volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t countsRequested = 0;
int wakeWrite = -1;

// The first and last byte on the line since the counts were last printed: a
// byte read from the peer begins its time on the line when it is read, a reply
// byte has ended its time when the line model lets it be written.
std::optional<Clock::time_point> firstByte;
Clock::time_point lastByte{};

void NoteBytes(Clock::time_point now) {
    if (!firstByte) {
        firstByte = now;
    }
    lastByte = now;
}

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

// The line settings the peer had set whenever its bytes came, each once, in
// the order first seen.
std::vector<std::string> seenSettings;

// "115200/8N1": the rate, data bits, parity (N, E, O) and stop bits (1, or 2,
// which is also what a port asked for 1.5 sets) of the terminal, as the peer
// set them on its side; empty when they cannot be read.
std::string LineSettings(int master) {
    termios t{};
    if (tcgetattr(master, &t) != 0) {
        return {};
    }
    static const std::pair<speed_t, const char*> rates[] = {
        {B1200, "1200"},     {B2400, "2400"},     {B4800, "4800"},     {B9600, "9600"},
        {B19200, "19200"},   {B38400, "38400"},   {B57600, "57600"},   {B115200, "115200"},
        {B230400, "230400"}, {B460800, "460800"}, {B921600, "921600"},
    };
    std::string rate = "other";
    for (const auto& [speed, text] : rates) {
        if (cfgetospeed(&t) == speed) {
            rate = text;
        }
    }
    const char* bits = "8";
    switch (t.c_cflag & CSIZE) {
        case CS5:
            bits = "5";
            break;
        case CS6:
            bits = "6";
            break;
        case CS7:
            bits = "7";
            break;
        default:
            break;
    }
    const char* parity = (t.c_cflag & PARENB) == 0 ? "N" : (t.c_cflag & PARODD) != 0 ? "O" : "E";
    const char* stop = (t.c_cflag & CSTOPB) != 0 ? "2" : "1";
    return rate + "/" + bits + parity + stop;
}

void NoteLineSettings(int master) {
    const std::string settings = LineSettings(master);
    if (!settings.empty() &&
        std::find(seenSettings.begin(), seenSettings.end(), settings) == seenSettings.end()) {
        seenSettings.push_back(settings);
    }
}

// The wait from `now` to `until`, within 0..most milliseconds, to the
// nanosecond (ppoll): a byte due on the paced line leaves when it is due, not
// up to a millisecond later.
timespec Timeout(Clock::time_point now, Clock::time_point until, long long most) {
    const auto left = std::clamp<Clock::duration>(until - now, Clock::duration::zero(),
                                                  std::chrono::milliseconds(most));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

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

void PrintCounts(const LineCounts& c) {
    const double span =
        firstByte ? std::chrono::duration<double>(lastByte - *firstByte).count() : 0.0;
    firstByte.reset();
    std::string settings;
    for (const std::string& s : seenSettings) {
        settings += (settings.empty() ? "" : ",") + s;
    }
    std::printf("counts sent=%llu received=%llu corrupted=%llu span=%.6f line=%s\n", c.sent,
                c.received, c.corrupted, span, settings.empty() ? "none" : settings.c_str());
    std::fflush(stdout);
}

void SaveStore(const Options& o, const PhoneModel& phone) {
    const auto* file = phone.File(16, 4);
    if (!o.store.empty() && file && !SaveStoreFile(o.store, *file)) {
        std::fprintf(stderr, "%s: cannot write %s\n", ProgramName, o.store.c_str());
    }
}

int Serve(LineModel& line, const Options& o, int master, int wake) {
    bool sawPeer = false;
    while (!stopRequested) {
        if (countsRequested) {
            countsRequested = 0;
            PrintCounts(line.counts());
        }
        const Clock::time_point now = Clock::now();
        if (line.Answer(now)) {
            SaveStore(o, line.phone());
        }
        if (line.Sending()) {
            const std::vector<std::uint8_t> bytes = line.Sendable(now);
            const ssize_t n = bytes.empty() ? 0 : write(master, bytes.data(), bytes.size());
            if (n > 0) {
                line.Sent(static_cast<std::size_t>(n));
                NoteBytes(Clock::now());
            }
            if (line.Dropped()) {
                return 0;
            }
        }
        const Clock::time_point due =
            std::min(line.NextDue(now).value_or(now + 200ms), now + 200ms);
        pollfd p[2] = {{master, POLLIN, 0}, {wake, POLLIN, 0}};
        const timespec wait = Timeout(now, due, 200);
        const int r = ppoll(p, 2, &wait, nullptr);
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "%s: ppoll: %s\n", ProgramName, std::strerror(errno));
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
                const Clock::time_point read = Clock::now();
                NoteBytes(read);
                NoteLineSettings(master);
                line.Receive({buffer, static_cast<std::size_t>(n)}, read);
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
            const timespec nap = Timeout(Clock::now(), due, 5);
            ppoll(&w, 1, &nap, nullptr);
        }
    }
    return 0;
}

}  // namespace emulator
