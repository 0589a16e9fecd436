#include "core/pdf_compress/pdfcompress.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <system_error>

#include "core/common/byte_size.hpp"
#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/pdf_compress/image_placement.hpp"
#include "core/pdf_compress/image_recompress.hpp"
#include "core/pdf_compress/stream_dedupe.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// No target: the images are kept as they are.
std::optional<ImageTarget> image_target(const ConvertRequest& request) {
    const std::string level = option_string(request, "level").value_or("balanced");
    if (level == "lossless") return std::nullopt;
    if (level == "strong") return ImageTarget{96, 60};
    // Quality 70 keeps photos clean at reading size and stores them a tenth smaller than 75.
    return ImageTarget{150, 70};
}

// Data no reader draws: other applications' private data (PieceInfo) and page thumbnails,
// which viewers make again.
void drop_undrawn_data(QPDF& pdf) {
    auto drop = [](QPDFObjectHandle dict, const char* key) {
        if (dict.isDictionary()) dict.removeKey(key);
    };
    drop(pdf.getRoot(), "/PieceInfo");
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        drop(page.getObjectHandle(), "/PieceInfo");
        drop(page.getObjectHandle(), "/Thumb");
    }
}

std::uintmax_t size_of(const fs::path& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) throw_os_error(error);
    return size;
}

}  // namespace

ConvertResult run_pdfcompress(const ConvertRequest& request, const std::string& /*task_id*/,
                              const ProgressSink& sink) {
    const std::string& input = require_first_input(request, kChineseInputMessages);
    const std::optional<ImageTarget> target = image_target(request);

    sink.report(5, "正在读取 PDF");
    const std::uintmax_t before = size_of(input);
    // An encrypted input stays encrypted with the same passwords.
    const std::unique_ptr<QPDF> pdf = load_pdf(input, pdf_password(request));
    // A page tree lost to damage would be written as a tiny file with nothing in it.
    if (QPDFPageDocumentHelper(*pdf).getAllPages().empty()) throw ConversionError("PDF 没有页面");
    const fs::path out_dir(request.outputDir);
    ensure_output_dir(out_dir);
    const fs::path output = out_dir / (output_stem(request, input, "document") + "_compressed.pdf");

    std::size_t images = 0;
    if (target) {
        drop_undrawn_data(*pdf);
        sink.report(20, "正在压缩图片");
        for (const auto& [image, shown] : shown_image_sizes(*pdf)) {
            if (recompress_image(pdf->getObjectByObjGen(image), shown, *target)) ++images;
        }
    }
    sink.report(60, "正在合并重复对象");
    const std::size_t merged = merge_identical_streams(*pdf);

    sink.report(80, "正在写入");
    save_pdf(*pdf, output, [](QPDFWriter& writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
        writer.setDecodeLevel(qpdf_dl_generalized);
        writer.setRecompressFlate(true);
    });
    std::uintmax_t after = size_of(output);
    std::string log;
    if (after >= before) {
        // Nothing to gain: the user still gets a file under the name asked for.
        write_whole_file(output, read_whole_file(input));
        after = before;
        log = "压缩完成：文件已足够紧凑，保持 " + describe_byte_size(before);
    } else {
        const auto saved = static_cast<int>(
            std::lround(100.0 * static_cast<double>(before - after) / static_cast<double>(before)));
        log = "压缩完成：" + describe_byte_size(before) + " → " + describe_byte_size(after) +
              "（减小 " + std::to_string(saved) + "%）";
    }
    log += "\n重新压缩图片 " + std::to_string(images) + " 张，合并重复数据 " +
           std::to_string(merged) + " 处";
    return ConvertResult{{path_to_utf8(output)}, std::move(log)};
}

}  // namespace kestrova
