// The emulator program's command line: what each option sets, the --help
// text, and the parser, which gives the options or the message for the first
// bad one.
#pragma once

#include "emulator/LineModel.h"
#include "emulator/PhoneModel.h"
#include "gbp/protocol/Protocol.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace emulator {

// The name the program's messages start with.
inline constexpr const char* ProgramName = "velmoran-phone-emulator";

// The --help text; also printed after the message for a bad option.
extern const char* const Usage;

struct Options {
    std::string sec;    // --sec: the file 16-04 starts with; empty for the blank entry
    std::string store;  // --store: where 16-04 is written after each change; empty for none
    std::string link;   // --link: a symlink to the device; empty for none
    std::size_t maxChunk = gbp::proto::MaxChunk;  // --max-chunk
    bool exitOnClose = false;                     // --exit-on-close
    LineSettings line;                            // --baud, --corrupt, --seed, --drop-after, --mute
    PhoneFaults faults;                           // --refuse-erase, --refuse-write
};

// True when any argument is --help or -h: the help is printed whatever else
// the command line holds.
bool AsksForHelp(const std::vector<std::string>& args);

// The options the arguments (without the program's name) give, or the message
// for the first one that is unknown, lacks its value or has a bad value.
std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args);

}  // namespace emulator
