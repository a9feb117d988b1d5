// The program's command line: the section file it starts with, and the two
// options that answer without a window (--help, --version). "--" ends the
// options, so a file whose name begins with "-" can be given after it.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    enum class Answer { None, Help, Version, Refused };
    // What the program prints and exits with instead of starting its window;
    // None: start it.
    Answer answer = Answer::None;
    std::string refusal;             // for Refused: what was wrong, one line
    std::vector<std::string> files;  // the section files given, in order
};

// Reads the arguments after the program's name (UTF-8).
CommandLine ReadCommandLine(const std::vector<std::string>& arguments);

// When the command line asks for an answer, prints it (help and version to
// standard output, a refusal to standard error) and gives the exit status:
// 0, or 2 for a refusal. None when the program is to start its window.
std::optional<int> AnswerCommandLine(const CommandLine& command);

// Loads the section file given at the start, as Load section loads it; its
// errors name the file, since the user chose it outside the program.
void LoadStartFile(const std::string& fileName);
