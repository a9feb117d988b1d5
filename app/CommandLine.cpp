/*
 * Turns the arguments into a CommandLine, answers help, version or a refusal without a window, and
 * loads a start file so that any error names it. ReadCommandLine comes first, and
 * AnswerCommandLine gives a status only when no window is to start.
 */
#include "app/CommandLine.h"

#include "app/Unit1.h"
#include "files/SectionFiles.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace {

const char* const HelpText =
    "Usage: velmoran [OPTION]... [--] [FILE.sec]\n"
    "Edit the three background pictures a mobile phone keeps in its NVM file 16-04.\n"
    "Given a section file, the window starts with it loaded.\n"
    "\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n"
    "  --          end the options: every argument after it is a file\n";

void Print(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLine command;
    bool options = true;
    // The first --help, --version or unknown option ends the reading, even with files before it. A
    // lone "-" has size 1 and counts as a file. For {"a.sec", "--", "-b.sec"} the files are a.sec
    // and -b.sec, and after "--" even "--help" is a file.
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "--help") {
            command.answer = CommandLine::Answer::Help;
            return command;
        } else if (options && argument == "--version") {
            command.answer = CommandLine::Answer::Version;
            return command;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            command.answer = CommandLine::Answer::Refused;
            command.refusal = "velmoran: unknown option " + argument +
                              " (velmoran --help lists the options; -- ends them)";
            return command;
        } else {
            command.files.push_back(argument);
        }
    }
    return command;
}

std::optional<int> AnswerCommandLine(const CommandLine& command) {
    switch (command.answer) {
        case CommandLine::Answer::None:
            return std::nullopt;
        case CommandLine::Answer::Help:
            Print(stdout, HelpText);
            return 0;
        case CommandLine::Answer::Version:
            Print(stdout, StandardCaption + "\n");
            return 0;
        case CommandLine::Answer::Refused:
            Print(stderr, command.refusal + "\n");
            return 2;
    }
    // Reached only by an Answer value outside the four listed.
    return std::nullopt;
}

void LoadStartFile(const std::string& fileName) {
    // The bytes are taken as UTF-8 through u8string, so a name outside ASCII reaches the file
    // whatever the narrow encoding.
    const std::filesystem::path path(std::u8string(fileName.begin(), fileName.end()));
    // A failed check gives false instead of throwing, so a missing file is left for
    // LoadSectionFile to report.
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        throw std::runtime_error(fileName + " is a folder, not a section file");
    }
    try {
        LoadSectionFile(fileName);
    } catch (const std::exception& e) {
        throw std::runtime_error(fileName + ": " + e.what());
    }
}
