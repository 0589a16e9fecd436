#include "core/img2pdf/decoded_raster.hpp"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/img2pdf/tiff_directory.hpp"

namespace kestrova {
namespace {

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// Every pixel is compressed anew here, unlike a PNG's kept rows: zlib's default level is a few
// times quicker than its best for a percent or two of size.
constexpr int kLevel = 6;

const char* label(DecodedFormat format) {
    switch (format) {
        case DecodedFormat::tiff:
            return "TIFF";
        case DecodedFormat::bmp:
            return "BMP";
        case DecodedFormat::webp:
            return "WebP";
    }
    return "";
}

long long le32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// Byte i of a row as a file would store it: leptonica keeps a row in 32-bit words whose most
// significant byte comes first, whatever the machine's byte order.
std::uint8_t row_byte(const l_uint32* line, std::size_t i) {
    return static_cast<std::uint8_t>(line[i >> 2] >> (24 - 8 * (i & 3)));
}

DecodedFrame frame_of(PIX* source, const std::string& damaged) {
    PIX* pix = source;
    PixPtr converted;
    PIXCMAP* cmap = pixGetColormap(pix);
    l_int32 opaque = 1;
    if (cmap) pixcmapIsOpaque(cmap, &opaque);
    const int depth = pixGetDepth(pix);
    const bool plain_depth = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    if ((cmap && !opaque) || (!cmap && !plain_depth && depth != 32)) {
        // A palette with see-through entries, or an unusual depth: as RGBA.
        converted.reset(cmap ? pixRemoveColormap(pix, REMOVE_CMAP_WITH_ALPHA)
                             : pixConvertTo32(pix));
        if (!converted) throw ConversionError(damaged);
        pix = converted.get();
        cmap = nullptr;
    }

    DecodedFrame frame;
    if (pixGetXRes(pix) > 0) frame.density.x = pixGetXRes(pix);
    if (pixGetYRes(pix) > 0) frame.density.y = pixGetYRes(pix);
    FlateRaster& raster = frame.raster;
    raster.width = pixGetWidth(pix);
    raster.height = pixGetHeight(pix);
    const auto width = static_cast<std::size_t>(raster.width);
    const auto height = static_cast<std::size_t>(raster.height);
    const l_uint32* data = pixGetData(pix);
    const std::size_t words_per_line = pixGetWpl(pix);

    if (pixGetDepth(pix) != 32) {
        raster.bits = pixGetDepth(pix);
        raster.colors = 1;
        if (cmap) {
            for (int i = 0; i < pixcmapGetCount(cmap); ++i) {
                l_int32 r = 0, g = 0, b = 0;
                pixcmapGetColor(cmap, i, &r, &g, &b);
                raster.palette +=
                    {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
            }
        }
        // Without a palette leptonica's bilevel 1 is black, the PDF's is white.
        const std::uint8_t flip = !cmap && raster.bits == 1 ? 0xFF : 0;
        const std::size_t row_bytes = raster_row_bytes(raster.width, 1, raster.bits);
        // Every byte is written below, so the buffer is not cleared first.
        const auto rows = std::make_unique_for_overwrite<std::uint8_t[]>(row_bytes * height);
        for (std::size_t y = 0; y < height; ++y) {
            const l_uint32* line = data + y * words_per_line;
            for (std::size_t i = 0; i < row_bytes; ++i) {
                rows[y * row_bytes + i] = row_byte(line, i) ^ flip;
            }
        }
        raster.zlib = deflate_filtered_rows({rows.get(), row_bytes * height}, row_bytes,
                                            raster.bits == 16 ? 2 : 1, kLevel);
        return frame;
    }

    raster.bits = 8;
    raster.colors = 3;
    const bool has_alpha = pixGetSpp(pix) == 4;
    const auto colour = std::make_unique_for_overwrite<std::uint8_t[]>(width * height * 3);
    std::vector<std::uint8_t> alpha(has_alpha ? width * height : 0);
    bool opaque_pixels = true;
    for (std::size_t y = 0; y < height; ++y) {
        const l_uint32* line = data + y * words_per_line;
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* out = &colour[(y * width + x) * 3];
            out[0] = row_byte(line + x, 0);
            out[1] = row_byte(line + x, 1);
            out[2] = row_byte(line + x, 2);
            if (has_alpha) {
                alpha[y * width + x] = row_byte(line + x, 3);
                opaque_pixels = opaque_pixels && alpha[y * width + x] == 0xFF;
            }
        }
    }
    raster.zlib = deflate_filtered_rows({colour.get(), width * height * 3}, width * 3, 3, kLevel);
    if (has_alpha && !opaque_pixels) raster.alpha = deflate_filtered_rows(alpha, width, 1, kLevel);
    return frame;
}

}  // namespace

std::optional<DecodedFormat> sniff_decoded_format(std::string_view bytes) {
    for (const std::string_view tiff :
         {std::string_view("II*\0", 4), std::string_view("MM\0*", 4), std::string_view("II+\0", 4),
          std::string_view("MM\0+", 4)}) {
        if (bytes.starts_with(tiff)) return DecodedFormat::tiff;
    }
    if (bytes.starts_with("BM")) return DecodedFormat::bmp;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") {
        return DecodedFormat::webp;
    }
    return std::nullopt;
}

void read_decoded_frames(std::string_view bytes, DecodedFormat format,
                         const std::string& shown_name,
                         const std::function<void(DecodedFrame&&)>& take) {
    const std::string damaged = std::string(label(format)) + " 图片已损坏，无法读取：" + shown_name;
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.data());
    l_int32 kind = 0, width = 0, height = 0, bits = 0, samples = 0, mapped = 0;
    // The size is known before the pixels are decoded, so a huge picture is refused unread.
    if (pixReadHeaderMem(data, bytes.size(), &kind, &width, &height, &bits, &samples, &mapped) !=
            0 ||
        width <= 0 || height <= 0) {
        // Leptonica refuses an oversized BMP as unreadable; its header says why.
        const long long info_size = bytes.size() >= 26 ? le32(bytes, 14) : 0;
        if (format == DecodedFormat::bmp &&
            (info_size == 40 || info_size == 108 || info_size == 124)) {
            require_placeable_size(le32(bytes, 18), std::abs(le32(bytes, 22)));
        }
        throw ConversionError(damaged);
    }
    require_placeable_size(width, height);
    if (format != DecodedFormat::tiff) {
        const PixPtr pix(pixReadMem(data, bytes.size()));
        if (!pix) throw ConversionError(damaged);
        take(frame_of(pix.get(), damaged));
        return;
    }
    // One frame at a time, each released before the next is read. A directory chain that comes
    // back on itself ends the file rather than repeating pages.
    std::size_t offset = 0;
    std::set<std::size_t> seen;
    const std::vector<TiffDirectory> directories =
        read_tiff_directories(bytes, std::numeric_limits<std::size_t>::max());
    for (int index = 0;; ++index) {
        l_int32 res = 0, format_code = 0;
        if (index > 0 && (readHeaderMemTiff(data, bytes.size(), index, &width, &height, &bits,
                                            &samples, &res, &mapped, &format_code) != 0 ||
                          width <= 0 || height <= 0)) {
            throw ConversionError(damaged);
        }
        require_placeable_size(width, height);
        const PixPtr pix(pixReadMemFromMultipageTiff(data, bytes.size(), &offset));
        if (!pix) throw ConversionError(damaged);
        DecodedFrame frame = frame_of(pix.get(), damaged);
        // Leptonica turns each frame upright by its orientation tag, except that it turns
        // "left-bottom" (8) clockwise like 6 where it belongs anticlockwise: half a turn more
        // shows it upright.
        const auto at = static_cast<std::size_t>(index);
        if (at < directories.size() && directories[at].orientation == 8) frame.orientation = 3;
        take(std::move(frame));
        if (offset == 0 || !seen.insert(offset).second) break;
    }
}

}  // namespace kestrova
