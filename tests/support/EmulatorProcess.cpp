/*
 * Runs the emulator as a child process with its stdout on a pipe, takes its first output line as
 * the device path, and sets GBP_* variables through a ScopedEnvironment that puts them back on
 * destruction. ReadLine buffers pipe output in pending_ and splits it into lines under a deadline.
 * Counts sends SIGUSR1 and parses the counts line the emulator answers with. WaitForExit polls
 * waitpid and passes the status to Reaped, which drains the remaining output into final_ and
 * closes the pipe. Stop escalates from SIGTERM to SIGKILL and does nothing once pid_ is -1.
 */
#include "tests/support/EmulatorProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef PHONE_EMULATOR_PATH
#define PHONE_EMULATOR_PATH "velmoran-phone-emulator"
#endif

namespace emulator_harness {

namespace {

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream is checked after the write, so a failed open or a short write throws; the file
    // closes when out leaves scope.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

// The content of a file; empty when there is none.
std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // istreambuf_iterator takes every byte unformatted, so whitespace and newline bytes are kept.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

bool ParseCounts(const std::string& line, WireCounts& c) {
    // All four fields must match. A line such as "counts sent=5 received=3" converts only two and
    // is rejected.
    if (std::sscanf(line.c_str(), "counts sent=%llu received=%llu corrupted=%llu span=%lf", &c.sent,
                    &c.received, &c.corrupted, &c.span) != 4) {
        return false;
    }
    const std::size_t settings = line.find(" line=");
    // 6 is the length of " line=". All that follows it, e.g. "115200/8N1", becomes c.line.
    c.line = settings == std::string::npos ? std::string() : line.substr(settings + 6);
    while (!c.line.empty() && (c.line.back() == '\n' || c.line.back() == '\r')) {
        c.line.pop_back();
    }
    return true;
}

}  // namespace

std::string EmulatorProcess::BinaryPath() {
    // An empty PHONE_EMULATOR counts as unset.
    const char* env = std::getenv("PHONE_EMULATOR");
    return env != nullptr && *env != '\0' ? env : PHONE_EMULATOR_PATH;
}

EmulatorProcess::EmulatorProcess(EmulatorOptions options) {
    if (options.port < 1 || options.port > 6) {
        throw std::runtime_error("port must be 1..6");
    }
    const std::filesystem::path base = options.folder.empty()
                                           ? std::filesystem::temp_directory_path()
                                           : std::filesystem::path(options.folder);
    std::string pattern = (base / "velmoran-phone-emulator-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so pattern then names the folder it made.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    dir_ = pattern;
    storePath_ = dir_ + "/store.sec";

    std::vector<std::string> args{BinaryPath()};
    if (options.initial) {
        secPath_ = dir_ + "/initial.sec";
        WriteBytes(secPath_, *options.initial);
        args.insert(args.end(), {"--sec", secPath_});
    }
    // No store file yet: what Store() shows later, the emulator wrote.
    args.insert(args.end(), {"--store", storePath_});
    args.insert(args.end(), options.args.begin(), options.args.end());

    int pipefd[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd emulator. The dup2 copy on descriptor 1
    // loses the flag, so stdout is the only write end the emulator holds.
    if (pipe2(pipefd, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // argv points into the strings of args, which stay alive until execv.
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(pipefd[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // Reached only if execv failed. The parent then finds no device line and throws.
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    // The parent closes its write end so the read end reports end of file once the child exits.
    close(pipefd[1]);
    pid_ = pid;
    out_ = pipefd[0];

    // A timeout or an early exit yields an empty line, which fails the "/dev/" check. The folder
    // is removed here because a throwing constructor runs no destructor.
    device_ = ReadLine(5000);
    if (device_.rfind("/dev/", 0) != 0) {
        Stop();
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("velmoran-phone-emulator did not start (" + args[0] + ")");
    }

    if (options.exportDevice) {
        environment_.Set("GBP_COM" + std::to_string(options.port), device_);
    }
    if (options.timeoutMs > 0) {
        environment_.Set("GBP_TIMEOUT_MS", std::to_string(options.timeoutMs));
    }
    if (options.retries >= 0) {
        environment_.Set("GBP_RETRIES", std::to_string(options.retries));
    }
}

EmulatorProcess::~EmulatorProcess() {
    Stop();
    environment_.Restore();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ignored);
}

std::string EmulatorProcess::ReadLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto nl = pending_.find('\n');
        // Buffered lines come out before the pipe is checked, so lines still arrive after the pipe
        // has closed.
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        if (out_ < 0) {
            return {};
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return {};
        }
        pollfd p{out_, POLLIN, 0};
        const int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // A timeout or poll error returns an empty line, just as end of output does.
        if (r <= 0) {
            return {};
        }
        char buffer[512];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        // On end of file or a read error the pipe is closed, and the loop still returns any
        // complete buffered line.
        if (n <= 0) {
            close(out_);
            out_ = -1;
            continue;
        }
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

std::vector<std::uint8_t> EmulatorProcess::Store() const {
    return ReadBytes(storePath_);
}

std::vector<std::uint8_t> EmulatorProcess::Sec() const {
    return secPath_.empty() ? std::vector<std::uint8_t>{} : ReadBytes(secPath_);
}

WireCounts EmulatorProcess::Counts() {
    // WaitForExit(0) checks once without waiting. If the emulator has ended, this returns the last
    // counts it printed, or zeros.
    if (WaitForExit(0)) {
        return final_.value_or(WireCounts{});
    }
    kill(pid_, SIGUSR1);
    for (;;) {
        // Lines that are not counts lines are skipped. Three seconds of silence, or the end of
        // output, throws.
        const std::string line = ReadLine(3000);
        if (line.empty()) {
            throw std::runtime_error("velmoran-phone-emulator did not report its counts");
        }
        WireCounts c;
        if (ParseCounts(line, c)) {
            return c;
        }
    }
}

void EmulatorProcess::Reaped(int status) {
    pid_ = -1;
    // The exit code on a normal exit, or -1 when a signal ended it.
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The last counts line the emulator printed, if any (it prints no empty
    // lines, so an empty one means the output has ended).
    for (std::string line = ReadLine(500); !line.empty(); line = ReadLine(500)) {
        WireCounts c;
        if (ParseCounts(line, c)) {
            final_ = c;
        }
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
}

bool EmulatorProcess::WaitForExit(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Reaped sets pid_ to -1, so later calls return true at once.
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            Reaped(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // With timeoutMs 0 there is exactly one check before false.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int EmulatorProcess::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        if (!WaitForExit(3000)) {
            kill(pid_, SIGKILL);
            int status = 0;
            // After SIGKILL this blocks until the child is gone, so Reaped always runs here.
            waitpid(pid_, &status, 0);
            Reaped(status);
        }
    }
    // If the emulator never ran or was already reaped, this returns the stored status, 0 by
    // default.
    return exitStatus_;
}

}  // namespace emulator_harness
