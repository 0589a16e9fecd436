#include "core/retypeset/raster_scan.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/retypeset/page_raster.hpp"
#include "core/retypeset/scan_look.hpp"
#include "core/retypeset/scanned_pdf_writer.hpp"

namespace kestrova {

ConvertResult run_raster_scan(const ConvertRequest& request, const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kEnglishInputMessages);

    sink.report(5, "opening PDF...");
    ScannedPdfWriter writer;
    int count = 0;
    std::filesystem::path output;
    with_poppler_document(input, [&](const poppler::document& doc) {
        count = doc.pages();
        if (count <= 0) throw ConversionError("no pages in PDF");

        const std::filesystem::path out_dir(request.outputDir);
        ensure_output_dir(out_dir);
        output = out_dir / (output_stem(request, input, "pdf") + "_scanned.pdf");

        sink.report(10, "generating scanned PDF...");
        for (int i = 1; i <= count; ++i) {
            const std::unique_ptr<poppler::page> page(doc.create_page(i - 1));
            if (!page) throw ConversionError("cannot render page " + std::to_string(i));
            GrayImage image = render_page_gray(*page, kScanDpi, i);
            apply_scan_look(image, static_cast<std::uint32_t>(i));
            const PageView view = page_view(*page);
            writer.add_page(image, view.width_pt, view.height_pt);
            sink.report(step_percent(i, count),
                        "rendering page " + std::to_string(i) + "/" + std::to_string(count));
        }
    });
    writer.save(output);

    return ConvertResult{{path_to_utf8(output)},
                         "PDF → Scanned PDF: " + std::to_string(count) + " pages rendered as " +
                             std::to_string(static_cast<int>(kScanDpi)) +
                             " dpi greyscale images, no selectable text."};
}

}  // namespace kestrova
