// Making PDFs smaller: images scaled down to the resolution they are shown at, the ones that
// must not change left alone, identical streams merged, and the pages still looking the same.
#include "core/pdf_compress/pdfcompress.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <set>
#include <string>
#include <vector>

#include "core/common/jpeg_writer.hpp"
#include "pdf_images/image_files.hpp"
#include "support/error_text.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::FixturePage;

// Compresses at zlib level 6 into a buffer sized by compressBound, the most the output can take.
// It then trims the buffer to the size compress2 reports, giving the body of a /FlateDecode
// stream.
std::string deflate(const std::string& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 6);
    packed.resize(size);
    return packed;
}

// A photo-like RGB picture: smooth colour with fine grain, which Flate stores poorly.
std::string photo_samples(int width, int height) {
    // Three bytes per pixel. Red ramps with x and green with y, blue sits near 128, and all three
    // share a grain from -4 to 4. For width 1200, x 600 gives red 127 plus the grain.
    std::string samples;
    samples.reserve(static_cast<std::size_t>(width) * height * 3);
    // A fixed seed with a linear congruential step, so every call with the same size yields
    // identical bytes. The merge test relies on two images being byte-for-byte equal.
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            // The remainder after dividing by 9 is 0 through 8, so the grain runs from -4 to 4.
            const int grain = static_cast<int>((seed >> 16) % 9) - 4;
            samples += static_cast<char>(std::clamp(x * 255 / width + grain, 0, 255));
            samples += static_cast<char>(std::clamp(y * 255 / height + grain, 0, 255));
            samples += static_cast<char>(std::clamp(128 + grain * 3, 0, 255));
        }
    }
    return samples;
}

// Adds an 8-bit RGB Flate image of the photo pattern, with extra entries appended to its
// dictionary. It returns the stream's object number for use in resource references.
int add_image(testing::PdfBuilder& pdf, int width, int height, const std::string& extra = {}) {
    return pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                              " /Height " + std::to_string(height) +
                              " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode " +
                              extra,
                          deflate(photo_samples(width, height)));
}

// Builds a resource entry such as /XObject << /Im1 5 0 R >> from pairs of name and object number.
std::string xobjects(const std::vector<std::pair<std::string, int>>& named) {
    std::string text = "/XObject <<";
    for (const auto& [name, number] : named)
        text += " /" + name + " " + std::to_string(number) + " 0 R";
    return text + " >>";
}

// What one image of the output's first page holds.
struct StoredImage {
    // Width as stored.
    long long width = 0;
    // The filter name, left empty when /Filter is absent or not a single name.
    std::string filter;
    // The object identity, which shows whether two pages share one stream.
    QPDFObjGen object;
};

// Opens the written file and lists the images in that page's resources. at throws when the page
// index is out of range.
std::vector<StoredImage> page_images(const fs::path& pdf_path, int page_index) {
    QPDF pdf;
    pdf.processFile(pdf_path.c_str());
    QPDFPageObjectHelper page = QPDFPageDocumentHelper(pdf).getAllPages().at(page_index);
    std::vector<StoredImage> images;
    for (auto& [name, image] : page.getImages()) {
        QPDFObjectHandle dict = image.getDict();
        images.push_back({dict.getKey("/Width").getIntValue(),
                          dict.getKey("/Filter").isName() ? dict.getKey("/Filter").getName() : "",
                          image.getObjGen()});
    }
    return images;
}

class PdfCompressTest : public ::testing::Test {
  protected:
    // When level is empty it is left unset, so run(input) tests the default level.
    ConvertResult run(const fs::path& input, const std::string& level = {}) {
        ConvertRequest request{"pdfcompress", {input.string()}, (dir / "out").string(), {}, {}};
        if (!level.empty()) request.options["level"] = level;
        return run_pdfcompress(request, "pdfcompress",
                               ProgressSink([](const ProgressEvent&) {}, "pdfcompress"));
    }

    testing::TempDir dir;
};

TEST_F(PdfCompressTest, ImagesShrinkToTheResolutionTheyAreShownAt) {
    // 1200 px drawn 2 inches wide is 600 dpi; the same picture in a form scaled by a half
    // draws at 1 inch, and one drawn small on page 1 and large on page 2 keeps the large size.
    testing::PdfBuilder pdf;
    // Drawn 144 pt (2 in) wide on page 1 gives 600 dpi, and through the form it is drawn 72 pt (1
    // in). The larger use decides, so it ends up at 300 px.
    const int big = add_image(pdf, 1200, 1200);
    // Drawn 36 pt (half an inch) on page 1 and 288 pt (4 in) on page 2. At 150 dpi the 4-inch use
    // keeps 600 of its 1000 px; the test expects it resampled despite /Interpolate.
    const int shared = add_image(pdf, 1000, 1000, "/Interpolate true");
    const int form = pdf.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [0.5 0 0 0.5 0 0] /Resources << " +
            xobjects({{"Inner", big}}) + " >>",
        "q 144 0 0 144 0 0 cm /Inner Do Q");
    const fs::path input = dir / "photos.pdf";
    testing::write_file(
        input,
        testing::make_page_pdf(
            pdf, {FixturePage{"q 144 0 0 144 20 20 cm /Im1 Do Q q 1 0 0 1 200 200 cm /Fm Do Q "
                              "q 36 0 0 36 300 300 cm /Sh Do Q",
                              xobjects({{"Im1", big}, {"Fm", form}, {"Sh", shared}})},
                  FixturePage{"q 288 0 0 288 20 20 cm /Sh Do Q", xobjects({{"Sh", shared}})}}));

    const ConvertResult result = run(input);
    const fs::path out = dir / "out" / "photos_compressed.pdf";
    ASSERT_EQ(result.outputs, std::vector<std::string>{out.string()});
    // Both photos re-stored as JPEG at the smaller sizes must bring the file below a quarter of
    // its input size.
    EXPECT_LT(fs::file_size(out), fs::file_size(input) / 4);
    // The log ends with the count of images recompressed, 2, and of duplicates merged, 0.
    EXPECT_TRUE(result.log.ends_with("\n重新压缩图片 2 张，合并重复数据 0 处")) << result.log;
    EXPECT_TRUE(result.log.starts_with("压缩完成：")) << result.log;

    std::map<long long, std::string> found;
    // Keyed by width, so each of the two stored images appears once.
    for (const StoredImage& image : page_images(out, 0)) found[image.width] = image.filter;
    // 2 inches at 150 dpi; the shared picture at its page 2 size, 4 inches.
    EXPECT_EQ(found, (std::map<long long, std::string>{{300, "/DCTDecode"}, {600, "/DCTDecode"}}));

    // The pages look as they did.
    for (int page = 1; page <= 2; ++page) {
        const auto before = image_testing::render_with_pdftoppm(input, page, 30, dir.path());
        const auto after = image_testing::render_with_pdftoppm(out, page, 30, dir.path());
        // Both pages are rendered at 30 dpi before and after, and their mean difference must stay
        // under 3.0.
        EXPECT_LT(image_testing::mean_difference(before, after), 3.0) << page;
    }
}

TEST_F(PdfCompressTest, ImagesThatMustNotChangeAreLeftAlone) {
    const struct {
        std::string name;
        std::string extra;   // more image dictionary entries
        std::string colour;  // in place of /DeviceRGB
        int bits;
    } cases[] = {
        {"colour key mask", "/Mask [0 10 0 10 0 10]", "/DeviceRGB", 8},
        {"decode array", "/Decode [1 0 1 0 1 0]", "/DeviceRGB", 8},
        {"CMYK", "", "/DeviceCMYK", 8},
        {"16-bit", "", "/DeviceRGB", 16},
    };
    // Drawn 20 by 15 pt, 400 px over 20 pt is 1440 dpi, far above what the shrinking keeps. So
    // only the feature each case adds can keep these images at full size, even at the strong
    // level.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder pdf;
        const int image = pdf.add_stream(
            "/Type /XObject /Subtype /Image /Width 400 /Height 300 /ColorSpace " + c.colour +
                " /BitsPerComponent " + std::to_string(c.bits) + " /Filter /FlateDecode " + c.extra,
            deflate(photo_samples(400, 300)));
        const fs::path input = dir / "kept.pdf";
        testing::write_file(
            input, testing::make_page_pdf(pdf, {FixturePage{"q 20 0 0 15 20 20 cm /Im Do Q",
                                                            xobjects({{"Im", image}})}}));
        const ConvertResult result = run(input, "strong");
        const std::vector<StoredImage> images = page_images(result.outputs.at(0), 0);
        ASSERT_EQ(images.size(), 1U);
        EXPECT_EQ(images[0].width, 400);
        EXPECT_EQ(images[0].filter, "/FlateDecode");
    }
}

// Copies the string's bytes into the form encode_jpeg takes.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// The photo as CMYK ink amounts, the way a press file holds it.
std::string cmyk_photo(int width, int height) {
    // Each RGB pixel becomes four ink bytes: cyan, magenta and yellow are 255 minus red, green and
    // blue, and black is 0. A 1200 by 1200 image gives 5,760,000 bytes.
    const std::string rgb = photo_samples(width, height);
    std::string cmyk;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c)
            cmyk += static_cast<char>(255 - static_cast<std::uint8_t>(rgb[i + c]));
        cmyk += '\0';
    }
    return cmyk;
}

// Stored images other than plain lossless RGB: what each becomes, and the page still looks the
// same (a soft mask with /Matte must keep its image's size, or readers drop the image).
TEST_F(PdfCompressTest, JpegsMasksAndFlatImagesAreStoredAgain) {
    // 1200 × 400 × 3 = 1,440,000 bytes of photo samples, exactly a 1200 × 1200 single-channel
    // image, so they are reused as grey samples at quality 95.
    const std::string grey_jpeg =
        encode_jpeg(bytes_of(std::string(photo_samples(1200, 400))), 1200, 1200, 1, 95);
    const struct {
        std::string name;
        std::string dictionary;  // the image's entries besides type, size and mask
        std::string data;
        bool soft_mask;
        long long width;     // stored afterwards
        std::string filter;  // stored afterwards
        std::string colour;  // stored afterwards
    } cases[] = {
        // Adobe-marked CMYK JPEG, drawn at 600 dpi: scaled and stored as RGB.
        {"CMYK JPEG", "/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode",
         encode_jpeg(bytes_of(cmyk_photo(1200, 1200)), 1200, 1200, 4, 95), false, 300, "/DCTDecode",
         "/DeviceRGB"},
        // A fine JPEG already at the shown resolution is stored again at the level's quality.
        {"RGB JPEG at its size", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
         encode_jpeg(bytes_of(photo_samples(300, 300)), 300, 300, 3, 100), false, 300, "/DCTDecode",
         "/DeviceRGB"},
        // Decode parameters the reader does not know on a grey JPEG.
        {"grey JPEG with parameters",
         "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /DecodeParms << "
         "/QFactor 0.0 /Colors 4 >>",
         grey_jpeg, false, 300, "/DCTDecode", "/DeviceGray"},
        // Soft mask with /Matte and a colour key the soft mask overrides.
        {"soft mask", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
         deflate(photo_samples(1200, 1200)), true, 300, "/DCTDecode", "/DeviceRGB"},
        // Large flat fields pack smaller without loss.
        {"flat drawing", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode",
         deflate(std::string(1200 * 600 * 3, '\x30') + std::string(1200 * 600 * 3, '\xc0')), false,
         300, "/FlateDecode", "/DeviceRGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder pdf;
        // Only the RGB JPEG case is 300 px; the others are 1200 px. That is where the expected
        // width 300 comes from: 1200 px over 144 pt is 600 dpi, cut to 150 dpi.
        const int side = c.name == "RGB JPEG at its size" ? 300 : 1200;
        std::string mask_entries;
        if (c.soft_mask) {
            std::string alpha;
            // One alpha byte per pixel: the top half is fully opaque (0xff) and the bottom half
            // half-covered (0x80).
            for (int y = 0; y < side; ++y)
                alpha += std::string(side, y < side / 2 ? '\xff' : '\x80');
            // The mask stream always states 1200 by 1200. Only the soft mask case builds it, and
            // that case's side is 1200.
            const int mask = pdf.add_stream(
                "/Type /XObject /Subtype /Image /Width 1200 /Height 1200 /ColorSpace /DeviceGray "
                "/BitsPerComponent 8 /Filter /FlateDecode /Matte [0 0 0]",
                deflate(alpha));
            // The colour key /Mask is given alongside /SMask; the checks below expect it gone from
            // the output.
            mask_entries = " /SMask " + std::to_string(mask) + " 0 R /Mask [0 10 0 10 0 10]";
        }
        const int image = pdf.add_stream(
            "/Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                std::to_string(side) + " " + c.dictionary + mask_entries,
            c.data);
        const fs::path input = dir / "stored.pdf";
        testing::write_file(
            input, testing::make_page_pdf(pdf, {FixturePage{"q 144 0 0 144 20 20 cm /Im Do Q",
                                                            xobjects({{"Im", image}})}}));
        const ConvertResult result = run(input);
        const fs::path out = result.outputs.at(0);
        // Each case counts as exactly one recompressed image and no merges.
        EXPECT_TRUE(result.log.ends_with("\n重新压缩图片 1 张，合并重复数据 0 处")) << result.log;

        QPDF written;
        written.processFile(out.c_str());
        auto images = QPDFPageDocumentHelper(written).getAllPages().at(0).getImages();
        ASSERT_EQ(images.size(), 1U);
        QPDFObjectHandle dict = images.begin()->second.getDict();
        EXPECT_EQ(dict.getKey("/Width").getIntValue(), c.width);
        EXPECT_EQ(dict.getKey("/Filter").getName(), c.filter);
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), c.colour);
        // No image keeps /DecodeParms, including the grey JPEG's unknown entries.
        EXPECT_FALSE(dict.hasKey("/DecodeParms"));
        if (c.soft_mask) {
            EXPECT_FALSE(dict.hasKey("/Mask"));
            // The soft mask is resized with its image to 300 px, as the note above the test
            // requires for /Matte.
            EXPECT_EQ(dict.getKey("/SMask").getDict().getKey("/Width").getIntValue(), c.width);
        }
        const auto before = image_testing::render_with_pdftoppm(input, 1, 30, dir.path());
        const auto after = image_testing::render_with_pdftoppm(out, 1, 30, dir.path());
        EXPECT_LT(image_testing::mean_difference(before, after), 3.0);
    }
}

TEST_F(PdfCompressTest, LosslessKeepsImagesAndMergesIdenticalCopies) {
    testing::PdfBuilder pdf;
    const int first = add_image(pdf, 600, 600);
    // A separate object with the same bytes as first, because photo_samples and deflate are
    // deterministic. It is drawn at 400 pt on page 1 and 40 pt on page 2.
    const int copy = add_image(pdf, 600, 600);
    const fs::path input = dir / "twice.pdf";
    testing::write_file(
        input, testing::make_page_pdf(
                   pdf, {FixturePage{"q 400 0 0 400 0 0 cm /A Do Q", xobjects({{"A", first}})},
                         FixturePage{"q 40 0 0 40 0 0 cm /B Do Q", xobjects({{"B", copy}})}}));
    const ConvertResult result = run(input, "lossless");
    // Lossless recompresses no image and merges the one duplicate.
    EXPECT_TRUE(result.log.ends_with("\n重新压缩图片 0 张，合并重复数据 1 处")) << result.log;
    const std::vector<StoredImage> one = page_images(result.outputs.at(0), 0);
    const std::vector<StoredImage> two = page_images(result.outputs.at(0), 1);
    ASSERT_EQ(one.size(), 1U);
    ASSERT_EQ(two.size(), 1U);
    // After merging, both pages refer to one image object, still 600 px and Flate.
    EXPECT_EQ(one[0].object, two[0].object);
    EXPECT_EQ(one[0].width, 600);
    EXPECT_EQ(one[0].filter, "/FlateDecode");
    // The merged file must pass qpdf --check with exit code 0.
    EXPECT_EQ(testing::run_command({"qpdf", "--check", result.outputs.at(0)}).exit_code, 0);
}

TEST_F(PdfCompressTest, ACompactFileIsCopiedAsItIs) {
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({{{"Hello", "compact world"}}}));
    // The first run's output is moved out of the output folder and becomes the input of a second
    // run.
    const fs::path once = fs::path(run(text).outputs.at(0));
    const fs::path again = dir / "again.pdf";
    fs::rename(once, again);
    const ConvertResult result = run(again);
    // The second run finds nothing worth gaining, so its output is a byte-for-byte copy of its
    // input.
    EXPECT_EQ(testing::read_file(result.outputs.at(0)), testing::read_file(again));
    EXPECT_TRUE(result.log.starts_with("压缩完成：文件已足够紧凑，保持 ")) << result.log;
}

TEST_F(PdfCompressTest, RefusesLockedAndBrokenFiles) {
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({{{"Hello"}}}));
    const fs::path locked = dir / "locked.pdf";
    // Encrypted with separate user and owner passwords, so the file cannot be opened without one.
    testing::encrypt_pdf(text, locked, "user", "owner");
    // The reader's own wording, which the window answers by asking for the password.
    EXPECT_NE(testing::error_text_of([&] { run(locked); }).find("invalid password"),
              std::string::npos);
    const fs::path garbage = dir / "garbage.pdf";
    testing::write_file(garbage, "not a PDF at all");
    // error_text_of gives "(no error)" when nothing is thrown, so any error passes here. The check
    // that follows requires that no output file is left behind.
    EXPECT_NE(testing::error_text_of([&] { run(garbage); }), "(no error)");
    EXPECT_FALSE(fs::exists(dir / "out" / "garbage_compressed.pdf"));
    // Pages whose tree root is missing: nothing would be left to write.
    const fs::path lost = dir / "lost.pdf";
    testing::write_file(lost, testing::make_text_pdf({{{"Hello"}}}));
    const fs::path rootless = dir / "rootless.pdf";
    {
        QPDF pdf;
        pdf.processFile(lost.c_str());
        // With the catalog's /Pages set to null there is no page tree at all.
        pdf.getRoot().replaceKey("/Pages", QPDFObjectHandle::newNull());
        // The writer keeps the name it is given until it writes.
        QPDFWriter writer(pdf, rootless.c_str());
        writer.write();
    }
    // The exact no-pages message, the same wording the stamp tool uses, and no output file is
    // created.
    EXPECT_EQ(testing::error_text_of([&] { run(rootless); }), "PDF 没有页面");
    EXPECT_FALSE(fs::exists(dir / "out" / "rootless_compressed.pdf"));
}

}  // namespace
}  // namespace kestrova
