// The emulator program's command line. Numbers are plain decimal digits; a
// rate is a decimal fraction.
#include "emulator/Options.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace emulator {

// Printed for --help and after a bad option's message; the ranges it names for --baud,
// --answer-delay and --corrupt are those the setters below check.
const char* const Usage =
    "Usage: velmoran-phone-emulator [options]\n"
    "A phone on a pseudo-terminal that answers the GBP library's protocol.\n"
    "Prints the device path (e.g. /dev/pts/7) on the first line of stdout.\n"
    "\n"
    "Store:\n"
    "  --sec FILE        load NVM file 16-04 from FILE (normally 5565 bytes; any\n"
    "                    length up to 65535 is taken as it is). Without it 16-04\n"
    "                    is the blank entry: header 24 88 8E AD 00 E9 00 00 01 00\n"
    "                    00 00 and 5553 bytes 0xFF\n"
    "  --store FILE      write 16-04 to FILE after every change (erase, completed\n"
    "                    write) and at exit; may name the --sec file\n"
    "  --max-chunk N     data bytes per frame the phone announces, 1..4096\n"
    "                    (default 4096)\n"
    "Device:\n"
    "  --link PATH       also make PATH a symlink to the device (an old symlink\n"
    "                    there is replaced; removed at exit)\n"
    "  --exit-on-close   exit when the peer closes the device after a session;\n"
    "                    by default any number of sessions follow each other\n"
    "Line:\n"
    "  --baud N          pace both directions as a line of N baud, 10 bits a\n"
    "                    byte (a pseudo-terminal has no rate of its own);\n"
    "                    0 = as fast as possible (default)\n"
    "  --answer-delay MS the phone thinks MS milliseconds before it answers\n"
    "                    each request (default 0)\n"
    "  --corrupt RATE    flip one bit in each byte, sent or received, with\n"
    "                    probability RATE (0..1)\n"
    "  --seed N          seed for --corrupt (default 1)\n"
    "  --drop-after N    close the device once N bytes (sent plus received)\n"
    "                    have crossed it, then exit\n"
    "Phone faults:\n"
    "  --mute            never answer\n"
    "  --refuse-erase    refuse every erase\n"
    "  --refuse-write    refuse every write\n"
    "\n"
    "Counts: 'counts sent=N received=N corrupted=N span=S line=L' is printed\n"
    "on stdout on SIGUSR1 and at exit; S is the seconds from the first byte\n"
    "that crossed the line since the last counts line to the last one; L lists\n"
    "the line settings the peer had set when its bytes came, such as\n"
    "115200/8N1 (rate/data bits, parity N, E or O, stop bits 1 or 2; Linux\n"
    "keeps 8N on a pseudo-terminal), separated by commas, or 'none'. SIGINT,\n"
    "SIGTERM and SIGHUP end the emulator cleanly (store written, symlink\n"
    "removed). Exit status 0, or 2 on a bad option or set-up failure.\n";

namespace {

// Takes the whole text as one Number or nothing. from_chars skips no leading space and takes no
// '+', and for unsigned types no sign at all; the stop check rejects trailing text. So "12"
// parses, but " 12", "+12", "-1" and "12x" fail, as does a value too large for Number.
template <typename Number>
std::optional<Number> Parse(const std::string& text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Both bounds are inclusive: Whole("60000", 0, 60000) gives 60000, and Whole("60001", 0, 60000)
// gives nullopt.
std::optional<unsigned long long> Whole(const std::string& text, unsigned long long low,
                                        unsigned long long high) {
    const auto n = Parse<unsigned long long>(text);
    return n && *n >= low && *n <= high ? n : std::nullopt;
}

// An option that takes a value: what it sets, and the message for a value it
// does not take.
struct Valued {
    const char* name;
    // Shown when set returns false; it is empty for the options whose setter takes any text.
    const char* error;
    bool (*set)(Options&, const std::string&);  // false for a bad value
};

// The upper bound for options whose value may be any unsigned long long.
constexpr auto Any = std::numeric_limits<unsigned long long>::max();

// FindValued searches this table by exact name. Each setter writes its field even for a bad value,
// but ParseOptions then returns the message and drops that Options.
const Valued ValuedOptions[] = {
    {"--sec", "",
     [](Options& o, const std::string& v) {
         o.sec = v;
         return true;
     }},
    {"--store", "",
     [](Options& o, const std::string& v) {
         o.store = v;
         return true;
     }},
    {"--link", "",
     [](Options& o, const std::string& v) {
         o.link = v;
         return true;
     }},
    {"--baud", "--baud needs a number 0..10000000",
     [](Options& o, const std::string& v) {
         const auto n = Whole(v, 0, 10000000);
         o.line.baud = static_cast<long>(n.value_or(0));
         return n.has_value();
     }},
    {"--answer-delay", "--answer-delay needs a number 0..60000",
     [](Options& o, const std::string& v) {
         const auto n = Whole(v, 0, 60000);
         o.line.answerDelay = std::chrono::milliseconds(static_cast<long>(n.value_or(0)));
         return n.has_value();
     }},
    {"--corrupt", "--corrupt needs a rate 0..1",
     [](Options& o, const std::string& v) {
         const auto rate = Parse<double>(v);
         // A NaN passes Parse but fails both comparisons, and an infinite rate fails the upper
         // one, so neither is taken.
         o.line.corrupt = rate.value_or(0.0);
         return rate && *rate >= 0.0 && *rate <= 1.0;
     }},
    {"--seed", "--seed needs a number",
     [](Options& o, const std::string& v) {
         const auto n = Whole(v, 0, Any);
         o.line.seed = n.value_or(0);
         return n.has_value();
     }},
    {"--drop-after", "--drop-after needs a number",
     [](Options& o, const std::string& v) {
         // A budget of 0 is taken: BytesLeft is then 0 and Dropped is true from the start.
         o.line.dropAfter = Whole(v, 0, Any);
         return o.line.dropAfter.has_value();
     }},
    {"--max-chunk", "--max-chunk needs a number 1..4096",
     [](Options& o, const std::string& v) {
         // The upper bound is the protocol's own chunk limit.
         const auto n = Whole(v, 1, gbp::proto::MaxChunk);
         o.maxChunk = static_cast<std::size_t>(n.value_or(0));
         return n.has_value();
     }},
};

// Linear search of ValuedOptions; nullptr for a name not in it.
const Valued* FindValued(const std::string& option) {
    for (const Valued& v : ValuedOptions) {
        if (option == v.name) {
            return &v;
        }
    }
    return nullptr;
}

}  // namespace

bool AsksForHelp(const std::vector<std::string>& args) {
    // Every argument is looked at, values included, so "--sec -h" asks for help too.
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "--help" || a == "-h"; });
}

std::variant<Options, std::string> ParseOptions(const std::vector<std::string>& args) {
    Options o;
    // Flags are matched first, then valued options, which take the next argument whatever it looks
    // like: "--sec --mute" sets sec to "--mute". A repeated option keeps its last value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--mute") {
            o.line.mute = true;
        } else if (a == "--refuse-erase") {
            o.faults.refuseErase = true;
        } else if (a == "--refuse-write") {
            o.faults.refuseWrite = true;
        } else if (a == "--exit-on-close") {
            o.exitOnClose = true;
        } else if (const Valued* valued = FindValued(a); !valued) {
            return "unknown option " + a;
        } else if (i + 1 == args.size()) {
            return a + " needs a value";
        } else if (!valued->set(o, args[++i])) {
            return std::string(valued->error);
        }
    }
    return o;
}

}  // namespace emulator
