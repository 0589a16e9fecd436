/*
 * Decodes the images the tests compare into one 8-bit RGB form, Rgb. PNG files are read by walking
 * their chunks, inflating the joined image data with zlib and undoing each row's filter by hand.
 * JPEG files take their size from the frame header and their pixels from qpdf's DCT pipeline.
 * pdftoppm pages come through the shared render helper in colour. mean_difference then scores two
 * Rgb images sample by sample, so lossless output can be checked for equality and lossy output
 * against a tolerance.
 */
#pragma once

// Readers for the images the tests look at: our PNG and JPEG outputs and pdftoppm's PPM.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/pdftoppm_render.hpp"
#include "support/process.hpp"

namespace kestrova::image_testing {

// 8-bit RGB pixels, rows from the top.
struct Rgb {
    // samples holds width * 3 bytes per row, red, green and blue for each pixel, row after row.
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;
};

// Reads four bytes as one most-significant-first number, so 00 00 01 0A gives 266; bytes.at throws
// std::out_of_range when fewer than four bytes remain.
inline std::uint32_t big_endian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return value;
}

// An 8-bit RGB, non-interlaced PNG with any of the five row filters.
inline Rgb decode_png(const std::string& png) {
    // The input must begin with the eight-byte PNG signature; anything else throws before any
    // chunk is read.
    if (png.substr(0, 8) != std::string("\x89PNG\r\n\x1a\n", 8)) throw std::runtime_error("no PNG");
    Rgb image;
    std::string packed;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of
    // 12 + length; the CRC is stepped over without being read.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = big_endian32(png, at);
        const std::string type = png.substr(at + 4, 4);
        const std::string data = png.substr(at + 8, length);
        if (type == "IHDR") {
            image.width = static_cast<int>(big_endian32(data, 0));
            image.height = static_cast<int>(big_endian32(data, 4));
            // The five IHDR bytes after width and height must match the one layout the unfilter
            // loop handles, 8-bit truecolour without interlacing, or decoding stops here.
            if (data.substr(8, 5) != std::string("\x08\x02\x00\x00\x00", 5)) {
                throw std::runtime_error("not 8-bit RGB");
            }
        }
        // Image data may be split over several IDAT chunks, which together form one zlib stream,
        // so they are joined before inflating.
        if (type == "IDAT") packed += data;
        at += 12 + length;
    }
    const std::size_t row = static_cast<std::size_t>(image.width) * 3;
    // Each inflated row is a filter byte plus width * 3 samples; at 267 x 400 that is 802 bytes a
    // row and 320800 in all, and anything shorter throws below.
    std::vector<std::uint8_t> raw((row + 1) * image.height);
    uLongf raw_size = raw.size();
    if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        raw_size != raw.size()) {
        throw std::runtime_error("bad image data");
    }
    image.samples.resize(row * image.height);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (row + 1)];
        const std::uint8_t* in = &raw[y * (row + 1) + 1];
        std::uint8_t* out = &image.samples[y * row];
        // up points into the previous output row, so predictions use reconstructed samples, not
        // the still-filtered input.
        const std::uint8_t* up = y > 0 ? out - row : nullptr;
        for (std::size_t x = 0; x < row; ++x) {
            // a, b and c are the same channel in the pixel to the left, above and above-left,
            // taken as 0 off the image; the left neighbour is 3 bytes back because a pixel has
            // three samples.
            const int a = x >= 3 ? out[x - 3] : 0;
            const int b = up ? up[x] : 0;
            const int c = up && x >= 3 ? up[x - 3] : 0;
            // Filter 0 and any value above 4 leave the prediction at 0, so the stored byte is used
            // as is.
            int predicted = 0;
            if (filter == 1) predicted = a;
            if (filter == 2) predicted = b;
            if (filter == 3) predicted = (a + b) / 2;
            if (filter == 4) {
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Paeth picks the neighbour closest to a + b - c, preferring a, then b, then c on
                // ties: a=10, b=20, c=15 gives p=15, distances 5, 5, 0, so c is chosen.
                predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
            }
            // The sum wraps modulo 256 through the cast, as the filters require.
            out[x] = static_cast<std::uint8_t>(in[x] + predicted);
        }
    }
    return image;
}

// Size from the JPEG's start-of-frame marker, pixels through libjpeg.
inline Rgb decode_jpeg(const std::string& jpeg) {
    Rgb image;
    // Scanning starts after the two-byte start-of-image marker; each segment is a marker pair then
    // a big-endian length that counts itself but not the marker, hence the step of 2 + length.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        // Markers C0 to C2 are the baseline, extended and progressive frame headers; after the
        // length and a precision byte come height, then width, each two bytes.
        if (marker >= 0xC0 && marker <= 0xC2) {
            image.height = (static_cast<unsigned char>(jpeg[at + 5]) << 8) |
                           static_cast<unsigned char>(jpeg[at + 6]);
            image.width = (static_cast<unsigned char>(jpeg[at + 7]) << 8) |
                          static_cast<unsigned char>(jpeg[at + 8]);
            break;
        }
        at += 2 + length;
    }
    // The pixels come from qpdf's DCT decoder into a string and are copied as they are; if no
    // frame header was found, width and height stay 0 while samples may still be filled.
    std::string pixels;
    Pl_String sink("decoded", nullptr, pixels);
    Pl_DCT decoder("jpeg", &sink);
    decoder.write(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    decoder.finish();
    image.samples.assign(pixels.begin(), pixels.end());
    return image;
}

// One page as poppler's command-line renderer draws it in colour.
inline Rgb render_with_pdftoppm(const std::filesystem::path& pdf, int page, int dpi,
                                const std::filesystem::path& scratch) {
    // The shared helper's last argument is false here, where the grey reader passes true; its
    // samples are copied into bytes.
    const testing::RenderedPage rendered =
        testing::render_with_pdftoppm(pdf, page, dpi, scratch, false);
    return {rendered.width, rendered.height, {rendered.samples.begin(), rendered.samples.end()}};
}

// Mean absolute difference of two same-sized images, per sample.
inline double mean_difference(const Rgb& a, const Rgb& b) {
    // Images of unequal size, or two empty ones, score 255, the largest possible per-sample
    // difference, so any tolerance check fails.
    if (a.samples.size() != b.samples.size() || a.samples.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        sum += std::abs(static_cast<int>(a.samples[i]) - static_cast<int>(b.samples[i]));
    }
    // For samples {10, 20} against {13, 18} the result is (3 + 2) / 2 = 2.5.
    return sum / static_cast<double>(a.samples.size());
}

}  // namespace kestrova::image_testing
