/*
 * Decides whether a file's bytes form a 32-bit x86 Windows DLL that exports every name in
 * PhoneLibraryExports, and words the outcome for the installer. CheckLibrary walks the DOS header,
 * the PE file header and the optional header through a bounds-checked Reader, returning the
 * default NotWindowsDll at the first field it cannot read or that does not fit. Only an i386 PE32
 * image goes on to ExportedNames, which builds the section table and follows the export
 * directory's name pointers, turning each loaded-image address into a file offset with FileOffset.
 * Reason then turns the Finding into a phrase.
 */
#include "gbp/check/LibraryCheck.h"

#include "gbp/include/GBPExports.h"

#include <algorithm>
#include <optional>

namespace gbp_check {

namespace {

constexpr std::uint16_t MachineI386 = 0x014C;
constexpr std::uint16_t MagicPe32 = 0x010B;
constexpr std::uint16_t MagicPe32Plus = 0x020B;
constexpr std::uint16_t CharacteristicDll = 0x2000;
constexpr std::size_t SectionHeaderSize = 40;
// Longer export names are not read further; the five are far shorter.
constexpr std::size_t LongestName = 256;

// Little-endian reads that fail instead of reading past the end.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    // Comparing size against what is left after `at`, rather than computing at + size, keeps a
    // huge offset from wrapping past the check. Bytes are folded from the last one down, so 4D 5A
    // at offset 0 reads as 0x5A4D.
    std::optional<std::uint32_t> Word(std::size_t at, std::size_t size) const {
        if (at > bytes_.size() || size > bytes_.size() - at) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = size; i > 0; --i) {
            value = (value << 8) | bytes_[at + i - 1];
        }
        return value;
    }
    std::optional<std::uint32_t> U16(std::size_t at) const { return Word(at, 2); }
    std::optional<std::uint32_t> U32(std::size_t at) const { return Word(at, 4); }

    // The zero-terminated name at the offset, if it ends within the file.
    std::optional<std::string> Name(std::size_t at) const {
        std::string name;
        // Gives nullopt when no zero byte comes before the end of the file, or when the name grows
        // past LongestName without one.
        for (std::size_t i = at; i < bytes_.size() && name.size() <= LongestName; ++i) {
            if (bytes_[i] == 0) {
                return name;
            }
            name.push_back(static_cast<char>(bytes_[i]));
        }
        return std::nullopt;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
};

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawSize = 0;
    std::uint32_t rawOffset = 0;
};

// The file offset of an address of the loaded image, through the section
// that holds it.
std::optional<std::size_t> FileOffset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& s : sections) {
        // Taking the larger size lets an address match its section even past virtualSize. For
        // example, a section at 0x1000 with raw size 0x400 at file offset 0x600 maps 0x1300 to
        // 0x900, while an address beyond the raw size but within the virtual size is refused
        // below.
        const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent) {
            const std::uint32_t within = rva - s.virtualAddress;
            if (within >= s.rawSize) {
                return std::nullopt;  // in memory only, not in the file
            }
            return static_cast<std::size_t>(s.rawOffset) + within;
        }
    }
    return std::nullopt;
}

// The names a PE32 image exports; nullopt where the export table cannot be
// read.
std::optional<std::vector<std::string>> ExportedNames(const Reader& file, std::size_t optional,
                                                      std::uint32_t optionalSize,
                                                      std::uint32_t sectionCount) {
    // PE32: the count of data directories at 92, the export table's first.
    const auto directories = file.U32(optional + 92);
    // Below 96 bytes the optional header cannot hold the count read at 92, so the read is refused
    // even if the bytes are in the file.
    if (!directories || optionalSize < 96) {
        return std::nullopt;
    }
    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    // Section headers follow the optional header, 40 bytes apart. One header cut short by the end
    // of the file fails the whole export read.
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::size_t at = table + i * SectionHeaderSize;
        const auto virtualSize = file.U32(at + 8);
        const auto virtualAddress = file.U32(at + 12);
        const auto rawSize = file.U32(at + 16);
        const auto rawOffset = file.U32(at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) {
            return std::nullopt;
        }
        sections.push_back({*virtualAddress, *virtualSize, *rawSize, *rawOffset});
    }
    std::vector<std::string> names;
    // With no data directories, or a header too short to reach the export entry at 96, the image
    // exports nothing. The empty list later reports every wanted name as missing.
    if (*directories == 0 || optionalSize < 104) {
        return names;
    }
    const auto exportRva = file.U32(optional + 96);
    if (!exportRva) {
        return std::nullopt;
    }
    if (*exportRva == 0) {
        return names;
    }
    const auto directory = FileOffset(sections, *exportRva);
    if (!directory) {
        return std::nullopt;
    }
    // In the export directory, offset 24 holds the number of name pointers and offset 32 the
    // address of their table.
    const auto count = file.U32(*directory + 24);
    const auto namesRva = file.U32(*directory + 32);
    if (!count || !namesRva) {
        return std::nullopt;
    }
    if (*count == 0) {
        return names;
    }
    const auto list = FileOffset(sections, *namesRva);
    if (!list) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < *count; ++i) {
        // Each entry of the name pointer table is a 4-byte address of a zero-terminated name.
        const auto nameRva = file.U32(*list + std::size_t{i} * 4);
        if (!nameRva) {
            return std::nullopt;
        }
        const auto at = FileOffset(sections, *nameRva);
        const auto name = at ? file.Name(*at) : std::nullopt;
        if (!name) {
            return std::nullopt;
        }
        names.push_back(*name);
    }
    return names;
}

}  // namespace

// Built once on first use and then shared by every later call.
const std::vector<std::string>& PhoneLibraryExports() {
    static const std::vector<std::string> names(gbp_exports::Names.begin(),
                                                gbp_exports::Names.end());
    return names;
}

Finding CheckLibrary(const std::vector<std::uint8_t>& bytes) {
    const Reader file(bytes);
    Finding finding;
    // The DOS header: "MZ", and at 0x3C where the PE header starts.
    const auto mz = file.U16(0);
    const auto peAt = file.U32(0x3C);
    if (!mz || *mz != 0x5A4D || !peAt) {
        return finding;
    }
    // "PE\0\0", then the file header: machine, sections, optional header's
    // size, characteristics.
    const std::size_t pe = *peAt;
    const auto signature = file.U32(pe);
    const auto machine = file.U16(pe + 4);
    const auto sectionCount = file.U16(pe + 6);
    const auto optionalSize = file.U16(pe + 20);
    const auto characteristics = file.U16(pe + 22);
    const std::size_t optional = pe + 24;
    const auto magic = file.U16(optional);
    if (!signature || *signature != 0x00004550 || !machine || !sectionCount || !optionalSize ||
        !characteristics || !magic || (*characteristics & CharacteristicDll) == 0) {
        return finding;
    }
    // The magic is tested before the machine, so a PE32+ image is SixtyFourBit whatever processor
    // it names.
    if (*magic == MagicPe32Plus) {
        finding.verdict = Verdict::SixtyFourBit;
        return finding;
    }
    if (*magic != MagicPe32) {
        return finding;
    }
    if (*machine != MachineI386) {
        finding.verdict = Verdict::OtherProcessor;
        return finding;
    }
    // An export table that cannot be followed leaves the verdict at NotWindowsDll, the same as a
    // damaged header.
    const auto names = ExportedNames(file, optional, *optionalSize, *sectionCount);
    if (!names) {
        return finding;
    }
    // Names must match exactly. A decorated name such as _InitGBPMode@4 counts as missing.
    for (const std::string& wanted : PhoneLibraryExports()) {
        if (std::find(names->begin(), names->end(), wanted) == names->end()) {
            finding.missing.push_back(wanted);
        }
    }
    finding.verdict = finding.missing.empty() ? Verdict::Usable : Verdict::MissingExports;
    return finding;
}

std::string Reason(const Finding& finding) {
    switch (finding.verdict) {
        case Verdict::Usable:
            return "";
        case Verdict::NotWindowsDll:
            return "is not a Windows DLL";
        case Verdict::SixtyFourBit:
            return "is a 64-bit DLL: Velmoran needs a 32-bit (i386) one";
        case Verdict::OtherProcessor:
            return "is not a DLL for 32-bit x86 (i386) processors";
        case Verdict::MissingExports: {
            std::string list;
            // Joins the names with commas and a final "and". Three missing names A, B and C give
            // "A, B and C"; a single one stands alone.
            for (std::size_t i = 0; i < finding.missing.size(); ++i) {
                if (i > 0) {
                    list += i + 1 == finding.missing.size() ? " and " : ", ";
                }
                list += finding.missing[i];
            }
            return "does not export " + list;
        }
    }
    // Reached only for a verdict value outside the enumerators.
    return "";
}

}  // namespace gbp_check
