// Pictures to one PDF: JPEG data kept byte for byte, PNG, TIFF, BMP and WebP pixels without loss
// in every colour type, page sizes and EXIF turns, and the files it refuses.
#include "core/img2pdf/img2pdf.hpp"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/jpeg_writer.hpp"
#include "pdf_images/image_files.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using image_testing::Rgb;

// Appends value big-endian, most significant byte first, as PNG needs for lengths, CRCs and IHDR
// sizes. For example, 13 becomes 00 00 00 0D.
void put32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// The length counts only the data. The CRC covers the type and the data but not the length field.
void chunk(std::string& png, const std::string& type, const std::string& data) {
    put32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    png += body;
    put32(png, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// compress2 emits a zlib stream, which is what IDAT holds. The buffer is sized by compressBound,
// then trimmed to the size actually written.
std::string deflate(const std::string& raw) {
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6);
    out.resize(size);
    return out;
}

// A PNG of the given type and depth from packed rows (filter 0), optionally Adam7-interlaced
// (then 8-bit samples only), with extra chunks before the data.
std::string make_png(int width, int height, int type, int depth, const std::string& rows,
                     const std::string& extra = {}, bool interlaced = false) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    put32(header, width);
    put32(header, height);
    // After width and height, IHDR holds bit depth, colour type, compression 0, filter method 0
    // and the interlace flag.
    header +=
        {static_cast<char>(depth), static_cast<char>(type), 0, 0, static_cast<char>(interlaced)};
    chunk(png, "IHDR", header);
    // Chunks such as PLTE, tRNS or pHYs must come before IDAT, so they go straight after IHDR.
    png += extra;
    // Rows arrive already packed, so bytes per row come from the total. For example, 21 one-bit
    // pixels give 3 bytes per row.
    const std::size_t row_bytes = rows.size() / height;
    std::string raw;
    if (!interlaced) {
        // Each scanline gets a leading filter-type byte of 0, meaning no filtering.
        for (int y = 0; y < height; ++y) raw += '\0' + rows.substr(y * row_bytes, row_bytes);
    } else {
        // pixel is the byte count of one pixel, which only makes sense when pixels fill whole
        // bytes.
        const std::size_t pixel = row_bytes / width;
        // These are the seven Adam7 passes, each as x start, y start, x step and y step.
        constexpr std::array<std::array<int, 4>, 7> passes = {{{0, 0, 8, 8},
                                                               {4, 0, 8, 8},
                                                               {0, 4, 4, 8},
                                                               {2, 0, 4, 4},
                                                               {0, 2, 2, 4},
                                                               {1, 0, 2, 2},
                                                               {0, 1, 1, 2}}};
        for (const auto& [x0, y0, dx, dy] : passes) {
            // A pass with no columns contributes no scanlines at all, not empty ones. For example,
            // a 4-pixel-wide picture skips the passes that start at x 4.
            if (x0 >= width) continue;
            for (int y = y0; y < height; y += dy) {
                // Every reduced scanline of a pass carries its own filter byte.
                raw += '\0';
                for (int x = x0; x < width; x += dx)
                    raw += rows.substr(y * row_bytes + x * pixel, pixel);
            }
        }
    }
    chunk(png, "IDAT", deflate(raw));
    chunk(png, "IEND", "");
    return png;
}

// An RGB test card: a gradient with a red top-left quarter, so turns and mirrors show.
Rgb test_card(int width, int height) {
    // Samples are row-major RGB, 3 bytes per pixel.
    Rgb card{width, height, std::vector<std::uint8_t>(width * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &card.samples[(y * width + x) * 3];
            // The quarter uses integer halves: for 40 x 20 it is x below 20 and y below 10. Its
            // colour (230, 20, 20) cannot occur in the gradient, whose blue is always 128.
            const bool corner = x < width / 2 && y < height / 2;
            // Red climbs with x; for example, x 20 of 40 gives 127.
            p[0] = corner ? 230 : static_cast<std::uint8_t>(x * 255 / width);
            p[1] = corner ? 20 : static_cast<std::uint8_t>(y * 255 / height);
            p[2] = corner ? 20 : 128;
        }
    }
    return card;
}

std::string as_bytes(const std::vector<std::uint8_t>& samples) {
    return {samples.begin(), samples.end()};
}

// A w x h picture from a function giving each pixel's RGB.
template <typename Pixel>
Rgb paint(int w, int h, Pixel pixel) {
    // The caller's ints are narrowed into bytes, so expected pictures mask their values with &
    // 0xFF to match.
    Rgb out{w, h, std::vector<std::uint8_t>(w * h * 3)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::array<int, 3> c = pixel(x, y);
            for (int k = 0; k < 3; ++k) out.samples[(y * w + x) * 3 + k] = c[k];
        }
    }
    return out;
}

// pixDestroy takes the pointer's address. This deleter lets unique_ptr free leptonica pictures
// when a test ends or throws.
struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// A leptonica picture of the given depth whose pixel values come from `value(x, y)`.
template <typename Value>
PixPtr make_pix(int w, int h, int depth, Value value, int dpi = 0) {
    PixPtr pix(pixCreate(w, h, depth));
    for (int y = 0; y < h; ++y) {
        // pixSetPixel stores the raw value at the picture's depth: a composed colour word at 32
        // bits, a grey level or colormap index at lower depths.
        for (int x = 0; x < w; ++x) pixSetPixel(pix.get(), x, y, value(x, y));
    }
    // A dpi of 0 leaves the resolution as pixCreate set it.
    if (dpi > 0) pixSetResolution(pix.get(), dpi, dpi);
    return pix;
}

// The picture in a file format leptonica writes; WebP losslessly.
std::string encode_pix(PIX* pix, int format) {
    l_uint8* data = nullptr;
    std::size_t size = 0;
    // WebP goes through its own writer with quality 100 and the lossless flag set. Every other
    // format goes through pixWriteMem with its IFF code. A nonzero result means failure.
    const l_ok failed = format == IFF_WEBP ? pixWriteMemWebP(&data, &size, pix, 100, 1)
                                           : pixWriteMem(&data, &size, pix, format);
    if (failed || !data) throw std::runtime_error("leptonica could not write the fixture");
    // The bytes are copied out before lept_free releases leptonica's buffer.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

// The card's JPEG with an EXIF segment recording the orientation.
std::string jpeg_with_orientation(const Rgb& card, int orientation) {
    // Three components at quality 92.
    const std::string jpeg = encode_jpeg(card.samples, card.width, card.height, 3, 92);
    // Big-endian TIFF with one entry in IFD0: Orientation (0x0112), SHORT, 1.
    std::string tiff("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    // A SHORT value sits left-aligned in the 4-byte value field, so in big-endian the orientation
    // is the second byte. The four zero bytes that follow give a next-IFD offset of 0, ending the
    // chain.
    tiff += {0, static_cast<char>(orientation), 0, 0};
    tiff += std::string(4, '\0');
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    std::string segment("\xFF\xE1", 2);
    // The APP1 length is big-endian and counts its own two bytes, hence the +2.
    segment +=
        {static_cast<char>((body.size() + 2) >> 8), static_cast<char>((body.size() + 2) & 0xFF)};
    // The segment goes right after the 2-byte SOI marker, ahead of the encoder's own segments.
    return jpeg.substr(0, 2) + segment + body + jpeg.substr(2);
}

struct Page {
    double width = 0;
    double height = 0;
};

// Sizes come from each page's MediaBox, in points. No other page key is consulted.
std::vector<Page> page_sizes(const fs::path& pdf_path) {
    QPDF pdf;
    pdf.processFile(pdf_path.string().c_str());
    std::vector<Page> pages;
    for (auto& page : pdf.getAllPages()) {
        const QPDFObjectHandle::Rectangle box =
            QPDFPageObjectHelper(page).getMediaBox().getArrayAsRectangle();
        pages.push_back({box.urx - box.llx, box.ury - box.lly});
    }
    return pages;
}

class Img2PdfTest : public ::testing::Test {
  protected:
    fs::path put(const std::string& name, const std::string& bytes) {
        const fs::path path = dir / name;
        testing::write_file(path, bytes);
        return path;
    }

    // Each call converts into dir/out through run_img2pdf directly. Progress events are discarded,
    // and an options value that is not an object, such as the default, adds nothing.
    ConvertResult run(const std::vector<fs::path>& inputs, const nlohmann::json& options = {}) {
        ConvertRequest request{"img2pdf", {}, (dir / "out").string(), std::nullopt, {}};
        for (const fs::path& input : inputs) request.input.push_back(input.string());
        if (options.is_object()) {
            for (const auto& [key, value] : options.items()) request.options[key] = value;
        }
        return run_img2pdf(request, "img2pdf",
                           ProgressSink([](const ProgressEvent&) {}, "img2pdf"));
    }

    // The page drawn at 96 dpi, where a picture without its own resolution is one pixel a pixel;
    // cairo draws an image at its own size without smoothing its edges.
    Rgb render(const fs::path& pdf, int page) {
        const fs::path prefix = dir / ("cairo" + std::to_string(page));
        // -singlefile writes prefix.png with no page-number suffix, which is the name read back
        // below.
        const auto done = testing::run_command({"pdftocairo", "-png", "-r", "96", "-f",
                                                std::to_string(page), "-l", std::to_string(page),
                                                "-singlefile", pdf.string(), prefix.string()});
        // Throwing lets the helper return a value and still fail the test that calls it.
        if (done.exit_code != 0) throw std::runtime_error("pdftocairo failed");
        return image_testing::decode_png(testing::read_file(prefix.string() + ".png"));
    }

    testing::TempDir dir;
};

TEST_F(Img2PdfTest, JpegDataIsKeptByteForByteAndPagesFollowTheInputOrder) {
    const Rgb card = test_card(64, 48);
    const std::string first = encode_jpeg(card.samples, 64, 48, 3, 90);
    const std::string grey = encode_jpeg(std::vector<std::uint8_t>(32 * 40, 90), 32, 40, 1, 90);
    // The inputs are given as b then a, and the pages must follow that order rather than name
    // order. output_name sets the file name.
    const ConvertResult result =
        run({put("b.jpg", first), put("a.jpeg", grey)}, {{"output_name", "album"}});
    ASSERT_EQ(result.outputs.size(), 1u);
    EXPECT_EQ(fs::path(result.outputs[0]).filename(), "album.pdf");

    QPDF pdf;
    pdf.processFile(result.outputs[0].c_str());
    const auto pages = pdf.getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    // The raw, undecoded stream data must equal the input file, so the JPEG is embedded without
    // re-encoding. Each file's colour space follows its component count.
    for (const auto& [index, bytes, space] :
         {std::tuple{0, first, "/DeviceRGB"}, std::tuple{1, grey, "/DeviceGray"}}) {
        auto images = QPDFPageObjectHelper(pages[index]).getImages();
        ASSERT_EQ(images.size(), 1u);
        QPDFObjectHandle image = images.begin()->second;
        const auto raw = image.getRawStreamData();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()),
                  bytes);
        EXPECT_EQ(image.getDict().getKey("/ColorSpace").getName(), space);
    }
    // No resolution in the file: 96 dpi.
    const auto sizes = page_sizes(result.outputs[0]);
    // 64 px at 96 dpi is 64 × 72 / 96 = 48 pt. The grey picture's 40 px height gives 30 pt.
    EXPECT_NEAR(sizes[0].width, 48, 0.01);
    EXPECT_NEAR(sizes[1].height, 30, 0.01);
}

TEST_F(Img2PdfTest, PngPixelsComeBackUnchangedInEveryColourType) {
    const int w = 21;  // odd, so packed rows end mid-byte
    const int h = 13;
    std::string rgb, rgb16, grey1, palette_rows, grey_alpha, rgba;
    for (int y = 0; y < h; ++y) {
        std::uint8_t bits = 0;
        for (int x = 0; x < w; ++x) {
            const auto r = static_cast<char>(x * 12), g = static_cast<char>(y * 19),
                       b = static_cast<char>((x * y) & 0xFF);
            rgb += {r, g, b};
            // Each 16-bit sample has the 8-bit value as its high byte and 0x80 as its low byte, so
            // rgb16 must render like rgb8, within rounding.
            rgb16 += {r, '\x80', g, '\x80', b, '\x80'};
            const bool on = (x + y) % 3 == 0;
            // Bits are packed most significant first, pixel x at bit 7 − x % 8. A byte is flushed
            // after every eighth pixel or at the row end, so a 21-pixel row is 3 bytes, the last
            // holding 5 pixels and 3 zero pad bits.
            bits = static_cast<std::uint8_t>(bits | (on ? 0x80 >> (x % 8) : 0));
            if (x % 8 == 7 || x == w - 1) {
                grey1 += static_cast<char>(bits);
                bits = 0;
            }
            palette_rows += static_cast<char>((x + y) % 3);
            // The left 10 columns are opaque grey; the rest are fully transparent.
            grey_alpha += {g, static_cast<char>(x < w / 2 ? 255 : 0)};
            rgba += {r, g, b, static_cast<char>(y < h / 2 ? 255 : 0)};
        }
    }
    const std::string palette("\xFF\0\0\0\xFF\0\0\0\xFF", 9);
    std::string plte;
    chunk(plte, "PLTE", palette);
    std::string plte_trns = plte;
    chunk(plte_trns, "tRNS", std::string("\xFF\x00\xFF", 3));  // green transparent

    // What each file should look like on a white page.
    const auto expect = [&](auto pixel) { return paint(w, h, pixel); };
    const auto colour = [](int x, int y) {
        return std::array<int, 3>{(x * 12) & 0xFF, (y * 19) & 0xFF, (x * y) & 0xFF};
    };
    // Expected pictures assume a white page, so every transparent pixel is expected as white.
    const Rgb plain = expect(colour);
    const Rgb dots = expect([](int x, int y) {
        const int v = (x + y) % 3 == 0 ? 255 : 0;
        return std::array<int, 3>{v, v, v};
    });
    const std::array<std::array<int, 3>, 3> entries = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    const Rgb indexed = expect([&](int x, int y) { return entries[(x + y) % 3]; });
    const Rgb see_through = expect([&](int x, int y) {
        // Index 1 is the entry made transparent by tRNS, so those pixels show white.
        return (x + y) % 3 == 1 ? std::array<int, 3>{255, 255, 255} : entries[(x + y) % 3];
    });
    const Rgb left_half = expect([](int x, int y) {
        const int v = x < w / 2 ? (y * 19) & 0xFF : 255;
        return std::array<int, 3>{v, v, v};
    });
    const Rgb top_half = expect([&](int x, int y) {
        return y < h / 2 ? colour(x, y) : std::array<int, 3>{255, 255, 255};
    });

    struct Case {
        const char* name;
        std::string png;
        const Rgb& expected;
    };
    const std::vector<Case> cases = {
        {"rgb8", make_png(w, h, 2, 8, rgb), plain},
        {"rgb16", make_png(w, h, 2, 16, rgb16), plain},
        {"grey1", make_png(w, h, 0, 1, grey1), dots},
        {"palette", make_png(w, h, 3, 8, palette_rows, plte), indexed},
        {"palette_trns", make_png(w, h, 3, 8, palette_rows, plte_trns), see_through},
        {"grey_alpha", make_png(w, h, 4, 8, grey_alpha), left_half},
        {"rgba", make_png(w, h, 6, 8, rgba), top_half},
        {"rgb8_interlaced", make_png(w, h, 2, 8, rgb, {}, true), plain},
        {"rgba_interlaced", make_png(w, h, 6, 8, rgba, {}, true), top_half},
    };
    // Each file is converted on its own. With no pHYs it renders at 96 dpi to exactly w × h
    // pixels, and a mean difference under 0.5 allows only rounding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertResult result = run({put(std::string(c.name) + ".png", c.png)});
        const Rgb page = render(result.outputs.at(0), 1);
        ASSERT_EQ(page.width, w);
        ASSERT_EQ(page.height, h);
        EXPECT_LT(image_testing::mean_difference(page, c.expected), 0.5);
    }
}

TEST_F(Img2PdfTest, PageSizeComesFromTheFileOrTheChosenPaper) {
    const Rgb card = test_card(300, 150);
    std::string phys_body;
    put32(phys_body, 11811);  // 300 dpi in pixels per metre
    put32(phys_body, 11811);
    // A unit byte of 1 means pixels per metre.
    phys_body += '\x01';
    std::string phys;
    chunk(phys, "pHYs", phys_body);
    // 300 × 150 px at 300 dpi is 1 × 0.5 inch, which is 72 × 36 pt.
    const fs::path wide = put("wide.png", make_png(300, 150, 2, 8, as_bytes(card.samples), phys));

    struct Case {
        nlohmann::json options;
        double width, height;
    };
    // Margins are in millimetres: 10 mm is 10 / 25.4 × 72 ≈ 28.35 pt on each side. On chosen paper
    // the margin leaves the page size unchanged, and the wider-than-tall picture makes the page
    // landscape.
    const std::vector<Case> cases = {
        {nlohmann::json::object(), 72, 36},  // one inch at 300 dpi
        {{{"margin", "10"}}, 72 + 2 * 28.35, 36 + 2 * 28.35},
        {{{"page_size", "a4"}}, 841.89, 595.28},  // a wide picture turns the page
        {{{"page_size", "letter"}, {"margin", "20"}}, 792, 612},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        const ConvertResult result = run({wide}, c.options);
        const auto sizes = page_sizes(result.outputs.at(0));
        EXPECT_NEAR(sizes.at(0).width, c.width, 0.05);
        EXPECT_NEAR(sizes.at(0).height, c.height, 0.05);
    }
    // Fitted on paper: the picture keeps its shape, centred inside the margins.
    const ConvertResult fitted = run({wide}, {{"page_size", "a4"}, {"margin", "20"}});
    // At 36 dpi, landscape A4 renders to about 421 × 298 px.
    const Rgb page = image_testing::render_with_pdftoppm(fitted.outputs[0], 1, 36, dir.path());
    // A pixel counts as red when it comes from the card's red quarter.
    const auto red_at = [&](int x, int y) {
        const std::uint8_t* p = &page.samples[(y * page.width + x) * 3];
        return p[0] > 200 && p[1] < 60;
    };
    // 20 mm is 28 px at 36 dpi; the 1:2 picture fills the width between the margins.
    EXPECT_FALSE(red_at(20, page.height / 2 - 50));
    EXPECT_TRUE(red_at(40, page.height / 2 - 50));
}

TEST_F(Img2PdfTest, ExifOrientationTurnsThePageUpright) {
    const Rgb card = test_card(40, 20);  // red corner at the stored top left
    const Rgb upright =
        render(run({put("upright.jpg", jpeg_with_orientation(card, 1))}).outputs[0], 1);
    ASSERT_EQ(upright.width, 40);
    struct Case {
        int orientation;
        int width, height;
        int red_x, red_y;  // a pixel inside the red quarter once upright
    };
    // Orientations 2 to 4 mirror or turn within 40 × 20. Orientations 5 to 8 swap the axes to 20 ×
    // 40. For example, 2 mirrors left to right, moving the red quarter to x 34.
    const std::vector<Case> cases = {
        {1, 40, 20, 5, 5}, {2, 40, 20, 34, 5}, {3, 40, 20, 34, 15}, {4, 40, 20, 5, 15},
        {5, 20, 40, 5, 5}, {6, 20, 40, 15, 5}, {7, 20, 40, 15, 34}, {8, 20, 40, 5, 34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const fs::path input = put("turn" + std::to_string(c.orientation) + ".jpg",
                                   jpeg_with_orientation(card, c.orientation));
        const Rgb page = render(run({input}).outputs.at(0), 1);
        ASSERT_EQ(page.width, c.width);
        ASSERT_EQ(page.height, c.height);
        // The point mirrored through the page centre must not be red, which rules out a page
        // showing red everywhere.
        for (const auto& [x, y, red] :
             {std::tuple{c.red_x, c.red_y, true},
              std::tuple{c.width - 1 - c.red_x, c.height - 1 - c.red_y, false}}) {
            const std::uint8_t* p = &page.samples[(y * page.width + x) * 3];
            // The loose thresholds absorb JPEG colour drift at quality 92.
            EXPECT_EQ(p[0] > 180 && p[1] < 80, red) << x << "," << y;
        }
    }
}

TEST_F(Img2PdfTest, TiffBmpAndWebpPixelsComeBackUnchanged) {
    const int w = 21;  // odd, so packed rows end mid-byte
    const int h = 13;
    const int dpi = 96;  // one pixel a pixel in the render
    const auto colour = [](int x, int y) {
        return std::array<int, 3>{(x * 12) & 0xFF, (y * 19) & 0xFF, (x * y) & 0xFF};
    };
    const auto rgb_value = [&](int x, int y) {
        const auto c = colour(x, y);
        l_uint32 pixel = 0;
        composeRGBPixel(c[0], c[1], c[2], &pixel);
        return pixel;
    };
    PixPtr rgb = make_pix(w, h, 32, rgb_value, dpi);
    PixPtr rgba = make_pix(
        w, h, 32,
        [&](int x, int y) {
            const auto c = colour(x, y);
            l_uint32 pixel = 0;
            composeRGBAPixel(c[0], c[1], c[2], y < h / 2 ? 255 : 0, &pixel);
            return pixel;
        },
        dpi);
    // Four samples per pixel make leptonica write the alpha byte rather than drop it.
    pixSetSpp(rgba.get(), 4);
    PixPtr grey = make_pix(
        w, h, 8, [](int, int y) { return (y * 19) & 0xFF; }, dpi);
    PixPtr grey16 = make_pix(
        w, h, 16, [](int x, int y) { return (((y * 19) & 0xFF) << 8) | (x * 7); }, dpi);
    // Leptonica's bilevel 1 is black.
    PixPtr dots = make_pix(
        w, h, 1, [](int x, int y) { return (x + y) % 3 == 0 ? 1 : 0; }, dpi);
    PixPtr indexed = make_pix(
        w, h, 4, [](int x, int y) { return (x + y) % 3; }, dpi);
    // The colormap is created for depth 4, matching the picture; only indices 0 to 2 are used.
    PIXCMAP* cmap = pixcmapCreate(4);
    for (const auto& [r, g, b] : {std::tuple{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}) {
        pixcmapAddColor(cmap, r, g, b);
    }
    // The picture takes ownership of the colormap, so it is not destroyed here.
    pixSetColormap(indexed.get(), cmap);

    const Rgb plain = paint(w, h, colour);
    const Rgb top_half = paint(w, h, [&](int x, int y) {
        return y < h / 2 ? colour(x, y) : std::array<int, 3>{255, 255, 255};
    });
    const Rgb rows = paint(w, h, [](int, int y) {
        const int v = (y * 19) & 0xFF;
        return std::array<int, 3>{v, v, v};
    });
    const Rgb black_dots = paint(w, h, [](int x, int y) {
        const int v = (x + y) % 3 == 0 ? 0 : 255;
        return std::array<int, 3>{v, v, v};
    });
    const std::array<std::array<int, 3>, 3> entries = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
    const Rgb palette = paint(w, h, [&](int x, int y) { return entries[(x + y) % 3]; });

    struct Case {
        const char* name;
        // These raw pointers belong to the PixPtrs above, which outlive the loop; one picture
        // feeds TIFF, BMP and WebP cases alike.
        PIX* pix;
        int format;
        const Rgb& expected;
    };
    const std::vector<Case> cases = {
        {"rgb.tif", rgb.get(), IFF_TIFF_ZIP, plain},
        {"rgba.tif", rgba.get(), IFF_TIFF_ZIP, top_half},
        {"grey.tif", grey.get(), IFF_TIFF_ZIP, rows},
        {"grey16.tif", grey16.get(), IFF_TIFF_ZIP, rows},
        {"dots_g4.tif", dots.get(), IFF_TIFF_G4, black_dots},
        {"palette.tif", indexed.get(), IFF_TIFF_ZIP, palette},
        {"rgb.bmp", rgb.get(), IFF_BMP, plain},
        {"grey.bmp", grey.get(), IFF_BMP, rows},
        {"dots.bmp", dots.get(), IFF_BMP, black_dots},
        {"palette.bmp", indexed.get(), IFF_BMP, palette},
        {"rgb.webp", rgb.get(), IFF_WEBP, plain},
        {"rgba.webp", rgba.get(), IFF_WEBP, top_half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConvertResult result = run({put(c.name, encode_pix(c.pix, c.format))});
        const Rgb page = render(result.outputs.at(0), 1);
        ASSERT_EQ(page.width, w);
        ASSERT_EQ(page.height, h);
        EXPECT_LT(image_testing::mean_difference(page, c.expected), 0.5);
    }
}

TEST_F(Img2PdfTest, EveryTiffFrameBecomesAPageSizedByItsResolution) {
    const auto blank = [](int, int) { return 0; };
    // Frames of a multi-page TIFF in order, each with its resolution (leptonica writes one
    // always); the BMP's is in pixels per metre, the WebP has none (96).
    PixPtr tall = make_pix(150, 300, 8, blank, 300);
    PixPtr wide = make_pix(96, 48, 1, blank, 144);
    PixPtr square = make_pix(72, 72, 32, blank, 72);
    PIXA* frames = pixaCreate(3);
    // With L_COPY the frames array holds its own copies, so the PixPtrs still free the originals.
    for (PIX* pix : {tall.get(), wide.get(), square.get()}) pixaAddPix(frames, pix, L_COPY);
    l_uint8* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(pixaWriteMemMultipageTiff(&data, &size, frames), 0);
    pixaDestroy(&frames);
    const std::string multipage(reinterpret_cast<const char*>(data), size);
    lept_free(data);

    PixPtr bmp = make_pix(150, 75, 8, blank, 150);
    PixPtr webp = make_pix(48, 96, 32, blank);
    const ConvertResult result =
        run({put("scan.tif", multipage), put("logo.bmp", encode_pix(bmp.get(), IFF_BMP)),
             put("photo.webp", encode_pix(webp.get(), IFF_WEBP))});
    // Three files give five pages, because the TIFF contributes one page per frame.
    EXPECT_NE(result.log.find("3 张图片 → 5 页"), std::string::npos) << result.log;
    // 150 × 300 px at 300 dpi is 36 × 72 pt. 96 × 48 at 144 dpi is 48 × 24. 72 × 72 at 72 dpi is
    // 72 × 72. The BMP's 150 × 75 at 150 dpi is 72 × 36. The WebP has no resolution, so 48 × 96 px
    // at 96 dpi gives 36 × 72.
    const std::vector<Page> expected = {{36, 72}, {48, 24}, {72, 72}, {72, 36}, {36, 72}};
    const auto sizes = page_sizes(result.outputs.at(0));
    ASSERT_EQ(sizes.size(), expected.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sizes[i].width, expected[i].width, 0.05);
        EXPECT_NEAR(sizes[i].height, expected[i].height, 0.05);
    }
}

// A TIFF of the picture with the given orientation tag (leptonica writes no such tag itself).
std::string tiff_with_orientation(PIX* pix, int orientation) {
    NUMA* tags = numaCreate(1);
    numaAddNumber(tags, 274);  // Orientation
    SARRAY* values = sarrayCreate(1);
    sarrayAddString(values, std::to_string(orientation).c_str(), L_COPY);
    SARRAY* types = sarrayCreate(1);
    sarrayAddString(types, "l_uint16", L_COPY);
    l_uint8* data = nullptr;
    std::size_t size = 0;
    const l_ok failed =
        pixWriteMemTiffCustom(&data, &size, pix, IFF_TIFF_ZIP, tags, values, types, nullptr);
    numaDestroy(&tags);
    sarrayDestroy(&values);
    sarrayDestroy(&types);
    if (failed || !data) throw std::runtime_error("leptonica could not write the fixture");
    std::string bytes(reinterpret_cast<const char*>(data), size);
    lept_free(data);
    return bytes;
}

TEST_F(Img2PdfTest, TiffOrientationTagsAndUnequalResolutionsAreHonoured) {
    // 12 x 4 pixels at 96 dpi: red in the stored top-left pixel, blue in the top-right.
    PixPtr marked = make_pix(
        12, 4, 32,
        [](int x, int y) {
            // In leptonica's 32-bit word, red is the top byte and blue is the third, so these are
            // red, blue and white.
            if (y == 0 && x == 0) return 0xFF000000u;
            if (y == 0 && x == 11) return 0x0000FF00u;
            return 0xFFFFFF00u;
        },
        96);
    enum Corner { tl, tr, bl, br };
    // Where each tag shows the stored top-left and top-right pixels.
    const struct {
        int orientation;
        Corner red, blue;
    } cases[] = {{1, tl, tr}, {2, tr, tl}, {3, br, bl}, {4, bl, br},
                 {5, tl, bl}, {6, tr, br}, {7, br, tr}, {8, bl, tl}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const std::string name = "turned" + std::to_string(c.orientation) + ".tif";
        const ConvertResult result =
            run({put(name, tiff_with_orientation(marked.get(), c.orientation))},
                {{"output_name", "turned" + std::to_string(c.orientation)}});
        const Rgb page = render(result.outputs.at(0), 1);
        const bool turned = c.orientation >= 5;
        // 12 × 4 px at 96 dpi renders pixel for pixel. Orientations 5 to 8 swap the axes to 4 ×
        // 12.
        ASSERT_EQ(page.width, turned ? 4 : 12);
        ASSERT_EQ(page.height, turned ? 12 : 4);
        const auto at = [&](Corner corner) {
            const int x = corner == tr || corner == br ? page.width - 1 : 0;
            const int y = corner == bl || corner == br ? page.height - 1 : 0;
            const std::size_t i = (static_cast<std::size_t>(y) * page.width + x) * 3;
            return std::array<int, 3>{page.samples[i], page.samples[i + 1], page.samples[i + 2]};
        };
        // Exact colours are expected, since ZIP TIFF is lossless and each corner pixel is sampled
        // alone.
        EXPECT_EQ(at(c.red), (std::array<int, 3>{255, 0, 0}));
        EXPECT_EQ(at(c.blue), (std::array<int, 3>{0, 0, 255}));
    }

    // A fax's pixels twice as tall as wide: 200 x 100 dpi.
    PixPtr fax = make_pix(200, 100, 1, [](int, int) { return 0; });
    // 200 px at 200 dpi across and 100 px at 100 dpi down are each one inch, so the page must be
    // 72 × 72 pt even though the pixel grid is 2:1.
    pixSetResolution(fax.get(), 200, 100);
    const ConvertResult result =
        run({put("fax.tif", encode_pix(fax.get(), IFF_TIFF_G4))}, {{"output_name", "fax"}});
    const auto sizes = page_sizes(result.outputs.at(0));
    ASSERT_EQ(sizes.size(), 1U);
    EXPECT_NEAR(sizes[0].width, 72, 0.05);
    EXPECT_NEAR(sizes[0].height, 72, 0.05);
}

TEST_F(Img2PdfTest, RefusesFilesItCannotPlace) {
    const Rgb card = test_card(8, 8);
    const std::string good = make_png(8, 8, 2, 8, as_bytes(card.samples));
    std::string huge = good;
    // IHDR width and height start at byte 16, after the 8-byte signature and the chunk's length
    // and type.
    huge.replace(16, 8, std::string("\0\x01\x86\xA0\0\x01\x86\xA0", 8));  // 100000 x 100000
    // The red byte is x × 30 and the blue byte is y × 30, at most 210, so the picture has colour
    // in every format.
    PixPtr pix = make_pix(8, 8, 32, [](int x, int y) { return (x * 30u) << 24 | (y * 30u) << 8; });
    const std::string tiff = encode_pix(pix.get(), IFF_TIFF_ZIP);
    const std::string bmp = encode_pix(pix.get(), IFF_BMP);
    const std::string webp = encode_pix(pix.get(), IFF_WEBP);
    std::string huge_bmp = bmp;
    // The info header's width and height, little-endian at bytes 18 and 22.
    huge_bmp.replace(18, 8, std::string("\xA0\x86\x01\0\xA0\x86\x01\0", 8));
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // Messages are compared exactly, including the file name where the refusal names the input.
    const std::vector<Case> cases = {
        {"notes.png", "plain text, not a picture",
         "不支持的图片格式（仅支持 JPG、PNG、TIFF、BMP、WebP）：notes.png"},
        {"cut.png", good.substr(0, good.size() - 30), "PNG 图片数据已损坏"},
        {"huge.png", huge, "图片过大（100000 × 100000 像素），无法放入 PDF"},
        {"cut.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "不是有效的 JPEG 图片"},
        {"cut.tif", tiff.substr(0, tiff.size() / 2), "TIFF 图片已损坏，无法读取：cut.tif"},
        {"bad_ifd.tif", tiff.substr(0, 8), "TIFF 图片已损坏，无法读取：bad_ifd.tif"},
        {"cut.bmp", bmp.substr(0, bmp.size() / 2), "BMP 图片已损坏，无法读取：cut.bmp"},
        {"cut.webp", webp.substr(0, webp.size() / 2), "WebP 图片已损坏，无法读取：cut.webp"},
        {"huge.bmp", huge_bmp, "图片过大（100000 × 100000 像素），无法放入 PDF"},
        // Not a header at all: no size to speak of.
        {"noise.bmp", "BM" + std::string(40, 'x'), "BMP 图片已损坏，无法读取：noise.bmp"},
    };
    const fs::path fine = put("fine.png", good);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // A valid file comes first, so the refusal happens after a good input. The check below
            // then confirms that no fine.pdf was left behind.
            run({fine, put(c.name, c.bytes)});
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
        EXPECT_FALSE(fs::exists(dir / "out" / "fine.pdf"));
    }
    // A missing input is also refused with a ConversionError, though its message is not pinned.
    EXPECT_THROW(run({dir.path() / "missing.jpg"}), ConversionError);
}

}  // namespace
}  // namespace kestrova
