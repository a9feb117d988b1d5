// What this process writes to standard error while a capture lives: standard
// error goes to a temporary file of its own until Text() (or the end of the
// capture) puts it back. POSIX only.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <unistd.h>

class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        std::string name =
            (std::filesystem::temp_directory_path() / "velmoran-stderr-XXXXXX").string();
        file_ = mkstemp(name.data());
        unlink(name.c_str());
        saved_ = dup(STDERR_FILENO);
        dup2(file_, STDERR_FILENO);
    }
    ~StderrCapture() { Text(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture (once) and returns what was written.
    std::string Text() {
        if (file_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            lseek(file_, 0, SEEK_SET);
            char buffer[4096];
            for (ssize_t n; (n = read(file_, buffer, sizeof buffer)) > 0;) {
                text_.append(buffer, static_cast<std::size_t>(n));
            }
            close(file_);
            file_ = -1;
        }
        return text_;
    }

private:
    int file_ = -1;
    int saved_ = -1;
    std::string text_;
};
