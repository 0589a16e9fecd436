/*
 * Turns the pages of the first input into a PDF of page images. The request's options are read
 * first, then the document is opened and each page is rendered in the chosen colour mode. The
 * chosen look is applied and the image is added to a ScannedPdfWriter at the page's shown size.
 * The writer is saved only after the document callback returns, and the saved file's size goes
 * into the summary.
 */
#include "core/retypeset/raster_scan.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "core/common/byte_size.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/retypeset/option_choice.hpp"
#include "core/retypeset/page_raster.hpp"
#include "core/retypeset/scan_look.hpp"
#include "core/retypeset/scanned_pdf_writer.hpp"

namespace kestrova {
namespace {

// Words for the summary; Gray, and any value not listed, reads "greyscale".
const char* colour_words(ScanColour colour) {
    switch (colour) {
        case ScanColour::Color:
            return "colour";
        case ScanColour::BlackWhite:
            return "black-and-white";
        case ScanColour::Gray:
            break;
    }
    return "greyscale";
}

// Every page of a realistic scan lies a little differently, the same on every run.
constexpr std::uint32_t kRealisticSeed = 20240611;

void scan_page(ScannedPdfWriter& writer, const poppler::page& page, const ScanSettings& settings,
               int page_number) {
    const PageView view = page_view(page);
    // Adding the page number gives each page its own lie while keeping every run alike.
    const std::uint32_t seed = kRealisticSeed + static_cast<std::uint32_t>(page_number);
    switch (settings.colour) {
        case ScanColour::Color: {
            RgbImage image = render_page_rgb(page, settings.dpi, page_number);
            if (settings.realistic) {
                apply_realistic_scan_look(image, seed);
            } else {
                apply_scan_look(image.samples);
            }
            writer.add_page(image, view.width_pt, view.height_pt);
            return;
        }
        // A black-and-white scan has no clean look applied; the realistic look works on the grey
        // image before it is thresholded.
        case ScanColour::BlackWhite: {
            GrayImage image = render_page_gray(page, settings.dpi, page_number);
            if (settings.realistic) apply_realistic_scan_look(image, seed);
            writer.add_page(to_black_and_white(image), view.width_pt, view.height_pt);
            return;
        }
        case ScanColour::Gray:
            break;
    }
    GrayImage image = render_page_gray(page, settings.dpi, page_number);
    if (settings.realistic) {
        apply_realistic_scan_look(image, seed);
    } else {
        apply_scan_look(image.pixels);
    }
    writer.add_page(image, view.width_pt, view.height_pt);
}

}  // namespace

// Each absent option takes its default. An unknown one throws. For "dpi" "600" the message is
// "unsupported resolution: 600 (choose 150, 200 or 300)".
ScanSettings scan_settings(const ConvertRequest& request) {
    using Dpi = std::pair<const char*, int>;
    using Colour = std::pair<const char*, ScanColour>;
    using Look = std::pair<const char*, bool>;
    ScanSettings settings;
    settings.dpi =
        option_choice(request, "dpi", "resolution",
                      std::array{Dpi{"150", 150}, Dpi{"200", 200}, Dpi{"300", 300}}, 150);
    settings.colour = option_choice(
        request, "color", "colour",
        std::array{Colour{"gray", ScanColour::Gray}, Colour{"color", ScanColour::Color},
                   Colour{"bw", ScanColour::BlackWhite}},
        ScanColour::Gray);
    settings.realistic =
        option_choice(request, "look", "scan look",
                      std::array{Look{"clean", false}, Look{"realistic", true}}, false);
    return settings;
}

ConvertResult run_raster_scan(const ConvertRequest& request, const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);
    const ScanSettings settings = scan_settings(request);
    sink.report(5, "opening PDF...");
    ScannedPdfWriter writer;
    int count = 0;
    std::filesystem::path output;
    with_poppler_document(input, pdf_password(request), [&](const poppler::document& doc) {
        count = doc.pages();
        // Checked before the output folder is made, so an empty document leaves no folder behind.
        if (count <= 0) throw ConversionError("no pages in PDF");
        const std::filesystem::path out_dir(request.outputDir);
        ensure_output_dir(out_dir);
        output = out_dir / (output_stem(request, input, "pdf") + "_scanned.pdf");

        sink.report(10, "generating scanned PDF...");
        for (int i = 1; i <= count; ++i) {
            // poppler numbers pages from 0, while messages and seeds use i from 1.
            const std::unique_ptr<poppler::page> page(doc.create_page(i - 1));
            if (!page) throw ConversionError("cannot render page " + std::to_string(i));
            scan_page(writer, *page, settings, i);
            // Progress is reported after each page is added, from step_percent over the page
            // count.
            sink.report(step_percent(i, count),
                        "rendering page " + std::to_string(i) + "/" + std::to_string(count));
        }
    });
    // output was set inside the callback; if that callback throws, nothing is saved.
    writer.save(output);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(output, error);
    // A size that cannot be read fails the conversion, even though the file was written.
    if (error) throw ConversionError(error.message());
    return ConvertResult{
        {path_to_utf8(output)},
        "PDF → Scanned PDF: " + std::to_string(count) + " pages rendered as " +
            std::to_string(settings.dpi) + " dpi " + colour_words(settings.colour) +
            (settings.realistic ? " images with a scanner's look" : " images") +
            ", no selectable text. Output size: " + describe_byte_size(size) + "."};
}

}  // namespace kestrova
