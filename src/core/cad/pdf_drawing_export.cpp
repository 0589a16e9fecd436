/*
 * Writes a PDF's drawing as DXF. read_page_models streams each page's model to a callback, which
 * checks for cancellation, lets CutShortPages see the page and adds it to a DxfDrawingWriter.
 * finish() then yields the DXF text and its entity counts. DXF holds no pixels, so the writer's
 * callback stores each picture as a JPEG or PNG beside the output and returns the file name. The
 * summary gives the geometry, text and picture counts and appends CutShortPages' note.
 */
#include "core/cad/pdf_drawing_export.hpp"

#include <filesystem>

#include "core/cad/dxf_drawing_writer.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/png_writer.hpp"
#include "core/layout/cut_short_pages.hpp"
#include "core/layout/page_model_reader.hpp"

namespace kestrova {

ConvertResult export_pdf_drawing(const std::string& input, const ConvertRequest& request,
                                 const ProgressSink& sink) {
    namespace fs = std::filesystem;
    sink.report(5, "reading PDF pages...");
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const std::string stem = output_stem(request, input, "pdf");
    // DXF holds no pixels: each picture is a file beside the drawing, named after it.
    DxfDrawingWriter writer([&](const layout::ImageItem& image, int page, int index) {
        // For stem "plan", page 2 and picture 3 the name becomes "plan-p2-3.jpg" or
        // "plan-p2-3.png".
        std::string name = stem + "-p" + std::to_string(page) + "-" + std::to_string(index);
        std::string bytes;
        if (!image.jpeg.empty()) {
            name += ".jpg";
            bytes = image.jpeg;
        } else if (image.rgb.size() ==
                   static_cast<std::size_t>(image.pixel_width) * image.pixel_height * 3) {
            name += ".png";
            bytes = encode_png_rgba(image.rgb, image.alpha, image.pixel_width, image.pixel_height);
        } else {
            // With neither JPEG bytes nor well-sized RGB, no file is written and the name returned
            // is empty.
            return std::string();
        }
        write_whole_file(out_dir / name, bytes);
        return name;
    });
    std::size_t pages = 0;
    layout::CutShortPages cut_short;
    layout::PageReadLimits limits;
    // The reader gets the run's cancel flag as well as the per-page check in the callback below.
    limits.cancel = sink.cancel_flag();
    limits.shadings_as_images = true;
    layout::read_page_models(
        fs::path(input), pdf_password(request),
        [&](layout::PageModel&& page) {
            sink.throw_if_cancelled();
            cut_short.see(page);
            writer.add_page(page);
            ++pages;
        },
        limits);
    // The count is known only after reading, since pages arrive solely through the callback.
    if (pages == 0) throw ConversionError("no pages in PDF");

    sink.report(90, "generating DXF...");
    const fs::path output = out_dir / (stem + ".dxf");
    const DxfDrawingDocument dxf = writer.finish();
    write_whole_file(output, dxf.text);

    const std::string output_text = path_to_utf8(output);
    // The picture clause is left out of the summary entirely when no image entity was written.
    const std::string pictures =
        dxf.image_entities == 0
            ? std::string()
            : ", " + std::to_string(dxf.image_entities) + " pictures in files beside it";
    sink.report(100, "generated " + output_text);
    return ConvertResult{{output_text},
                         "PDF → CAD: " + std::to_string(pages) + " pages exported to " + stem +
                             ".dxf (" + std::to_string(dxf.geometry_entities) +
                             " geometry entities, " + std::to_string(dxf.text_entities) +
                             " text entities" + pictures + ")" + cut_short.note()};
}

}  // namespace kestrova
