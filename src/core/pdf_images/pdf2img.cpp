/*
 * Renders the chosen pages of a PDF to images. run_pdf2img reads the settings and opens the
 * document through with_poppler_document. It picks pages from the selection (every page when it is
 * blank), renders each one at the chosen resolution, encodes it as PNG or JPEG and hands it to
 * ImageOutputs. ImageOutputs either writes each image straight into the output folder or appends
 * it to a spool. finish then writes the ZIP from the spooled entries, or returns the files already
 * written, and the log lists pages drawn below the chosen resolution.
 */
#include "core/pdf_images/pdf2img.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/files.hpp"
#include "core/common/jpeg_writer.hpp"
#include "core/common/output_names.hpp"
#include "core/common/png_writer.hpp"
#include "core/common/spool_file.hpp"
#include "core/common/text.hpp"
#include "core/ooxml/package.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "core/pdf_images/image_settings.hpp"
#include "core/retypeset/page_raster.hpp"
#include "core/split_merge/page_ranges.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// A selection of only whitespace counts as blank and yields every page in order, so a count of 3
// gives {1, 2, 3}; any other selection is parsed against the page total.
std::vector<std::uint32_t> selected_pages(const std::string& selection, int count) {
    const auto total = static_cast<std::uint32_t>(count);
    if (!trim_unicode_whitespace(selection).empty()) return parse_page_ranges(selection, total);
    std::vector<std::uint32_t> every(total);
    for (std::uint32_t i = 0; i < total; ++i) every[i] = i + 1;
    return every;
}

std::string encode_page(const RgbImage& image, ImageFormat format) {
    if (format == ImageFormat::Jpeg)
        return encode_jpeg(image.samples, image.width, image.height, 3);
    return encode_png_rgb(image.samples, image.width, image.height);
}

// Where the images go: straight into the output folder, or into a spool that becomes the ZIP.
class ImageOutputs {
  public:
    // The spool exists only in ZIP mode, and its presence decides the path taken by both add and
    // finish.
    ImageOutputs(fs::path dir, bool zip) : dir_(std::move(dir)) {
        if (zip) spool_.emplace();
    }

    void add(const std::string& name, const std::string& bytes) {
        if (spool_) {
            // The offset is read before the append, so it marks where this page's bytes begin in
            // the spool; each entry keeps a pointer to spool_, which stays in place until finish
            // writes the archive.
            const std::uint64_t offset = spool_->size();
            spool_->append(bytes);
            entries_.push_back({name, {}, &*spool_, offset, bytes.size()});
            return;
        }
        const fs::path path = dir_ / name;
        write_whole_file(path, bytes);
        written_.push_back(path_to_utf8(path));
    }

    // The paths written; the archive is written here, under archive_name.
    std::vector<std::string> finish(const std::string& archive_name, const std::string& task_id) {
        // Without a ZIP the pages are already on disk, and their paths are handed back as they
        // were written.
        if (!spool_) return std::move(written_);
        const fs::path archive = dir_ / archive_name;
        // The archive's own per-entry progress would run the bar backwards after the pages.
        write_ooxml_package(archive, entries_, ProgressSink([](const ProgressEvent&) {}, task_id));
        return {path_to_utf8(archive)};
    }

  private:
    fs::path dir_;
    std::optional<SpoolFile> spool_;
    std::vector<PackageEntry> entries_;
    std::vector<std::string> written_;
};

}  // namespace

ConvertResult run_pdf2img(const ConvertRequest& request, const std::string& task_id,
                          const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const PageImageSettings settings = page_image_settings(request);
    const fs::path out_dir(request.outputDir);
    const std::string stem = output_stem(request, input, "page");
    const std::string extension = image_extension(settings.format);

    ImageOutputs outputs(out_dir, settings.zip);
    std::size_t exported = 0;
    std::vector<std::string> reduced;  // pages drawn below the chosen resolution
    with_poppler_document(input, pdf_password(request), [&](const poppler::document& doc) {
        const int count = doc.pages();
        // A count of zero fails here, before any output folder is made.
        if (count <= 0) throw ConversionError("PDF 没有页面");
        const std::vector<std::uint32_t> pages = selected_pages(settings.pages, count);
        ensure_output_dir(out_dir);
        for (const std::uint32_t number : pages) {
            const int page_number = static_cast<int>(number);
            // The selection counts pages from 1, while create_page counts from 0.
            const std::unique_ptr<poppler::page> page(doc.create_page(page_number - 1));
            if (!page) throw ConversionError("cannot render page " + std::to_string(page_number));
            // A large page may be drawn at less than the requested dpi; such pages are noted with
            // the resolution rounded down, so 143.7 is shown as 143 dpi.
            const double resolution = render_resolution(page_view(*page), settings.dpi);
            if (resolution < settings.dpi) {
                reduced.push_back("第 " + std::to_string(page_number) + " 页 " +
                                  std::to_string(static_cast<int>(std::floor(resolution))) +
                                  " dpi");
            }
            const RgbImage image = render_page_rgb(*page, settings.dpi, page_number);
            outputs.add(stem + "_p" + std::to_string(page_number) + "." + extension,
                        encode_page(image, settings.format));
            ++exported;
            const std::uint8_t percent = step_percent(exported, pages.size());
            // In ZIP mode the page steps fill only nine tenths of the bar, leaving room for
            // writing the archive: a page at 50% reports 45.
            sink.report(settings.zip ? percent * 9 / 10 : percent,
                        "已导出第 " + std::to_string(page_number) + " 页（" +
                            std::to_string(exported) + "/" + std::to_string(pages.size()) + "）");
        }
    });

    std::vector<std::string> written = outputs.finish(stem + "_images.zip", task_id);
    std::string log = "已导出 " + std::to_string(exported) + " 页 " +
                      (settings.format == ImageFormat::Jpeg ? "JPG" : "PNG") + " 图片（" +
                      std::to_string(settings.dpi) + " dpi）";
    // In ZIP mode finish returns only the archive's path, so front() is that path.
    if (settings.zip) log += "，打包为 " + fs::path(written.front()).filename().string();
    if (!reduced.empty()) {
        log += "\n页面过大，已降低分辨率：";
        // Pages after the first are joined with the Chinese enumeration comma.
        for (std::size_t i = 0; i < reduced.size(); ++i) log += (i ? "、" : "") + reduced[i];
    }
    return ConvertResult{std::move(written), std::move(log)};
}

}  // namespace kestrova
