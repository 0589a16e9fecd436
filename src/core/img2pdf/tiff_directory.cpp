/*
 * Reads orientation and resolution from the directories of a classic TIFF structure held in
 * memory. TiffReader checks the II or MM header, reads integers in the byte order it names, parses
 * one directory and finds the next directory's offset. read_tiff_directories follows that chain
 * from the offset at byte 4. Reads past the end give 0 rather than failing, so bad offsets end the
 * walk or leave defaults.
 */
#include "core/img2pdf/tiff_directory.hpp"

#include <cstdint>
#include <set>

namespace kestrova {
namespace {

class TiffReader {
  public:
    explicit TiffReader(std::string_view tiff) : tiff_(tiff) {}

    bool valid() const {
        return tiff_.size() >= 8 && (tiff_.substr(0, 4) == std::string_view("II*\0", 4) ||
                                     tiff_.substr(0, 4) == std::string_view("MM\0*", 4));
    }

    std::uint32_t get(std::size_t at, int size) const {
        // A read past the end gives 0, which read takes as no entries and the chain walk as its
        // end.
        if (at + static_cast<std::size_t>(size) > tiff_.size()) return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < size; ++i) {
            // MM is big-endian and II little-endian: II bytes 01 00 read as 1.
            const std::size_t byte = tiff_[0] == 'M' ? at + i : at + size - 1 - i;
            value = (value << 8) | static_cast<std::uint8_t>(tiff_[byte]);
        }
        return value;
    }

    TiffDirectory read(std::size_t ifd) const {
        TiffDirectory directory;
        const std::uint32_t count = get(ifd, 2);
        std::optional<double> resolution;
        std::uint32_t unit = 2;  // inches
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
            if (entry + 12 > tiff_.size()) break;
            const std::uint32_t tag = get(entry, 2);
            if (tag == 0x0112) {
                // A SHORT value sits in the first 2 bytes of the 4-byte value field in either byte
                // order.
                const std::uint32_t value = get(entry + 8, 2);
                if (value >= 1 && value <= 8) directory.orientation = static_cast<int>(value);
            } else if (tag == 0x011A) {
                // A RATIONAL does not fit in the entry, so the field holds an offset to numerator
                // and denominator: 300/1 gives 300.
                const std::uint32_t at = get(entry + 8, 4);
                const std::uint32_t num = get(at, 4);
                const std::uint32_t den = get(at + 4, 4);
                if (num > 0 && den > 0) resolution = static_cast<double>(num) / den;
            } else if (tag == 0x0128) {
                // Any unit other than 2 or 3 leaves dpi_x unset.
                unit = get(entry + 8, 2);
            }
        }
        if (resolution && unit == 2) directory.dpi_x = resolution;
        // Per centimetre to per inch: 118 × 2.54 is about 299.7.
        if (resolution && unit == 3) directory.dpi_x = *resolution * 2.54;
        return directory;
    }

    std::size_t next(std::size_t ifd) const {
        // The next offset follows the entry table: a 2-byte count and 12 bytes per entry.
        return get(ifd + 2 + 12 * static_cast<std::size_t>(get(ifd, 2)), 4);
    }

  private:
    std::string_view tiff_;
};

}  // namespace

std::vector<TiffDirectory> read_tiff_directories(std::string_view tiff, std::size_t limit) {
    const TiffReader reader(tiff);
    std::vector<TiffDirectory> directories;
    if (!reader.valid()) return directories;
    // seen stops a chain that loops back. Offsets below 8, including 0, end the walk because they
    // point into the header.
    std::set<std::size_t> seen;
    for (std::size_t ifd = reader.get(4, 4);
         ifd >= 8 && ifd < tiff.size() && directories.size() < limit && seen.insert(ifd).second;
         ifd = reader.next(ifd)) {
        directories.push_back(reader.read(ifd));
    }
    return directories;
}

}  // namespace kestrova
