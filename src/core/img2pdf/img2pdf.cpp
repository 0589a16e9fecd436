#include "core/img2pdf/img2pdf.hpp"

#include <filesystem>
#include <memory>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/files.hpp"
#include "core/common/output_names.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/img2pdf/image_placement.hpp"
#include "core/img2pdf/jpeg_header.hpp"
#include "core/img2pdf/png_raster.hpp"
#include "core/pdf/image_page.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Object = QPDFObjectHandle;

Object name(const char* text) {
    return Object::newName(text);
}

// A JPEG's bytes are read from its file when the PDF is written, so a long list of photos is
// never held in memory at once.
class JpegFileData : public Object::StreamDataProvider {
  public:
    JpegFileData(std::string path, std::size_t size) : path_(std::move(path)), size_(size) {}

    void provideStreamData(QPDFObjGen const& /*og*/, Pipeline* pipeline) override {
        const std::string bytes = read_whole_file(path_);
        // Changed since it was read: the page would not match the size written for it.
        if (bytes.size() != size_) throw ConversionError("图片在转换过程中被修改：" + path_);
        pipeline->write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        pipeline->finish();
    }

  private:
    std::string path_;
    std::size_t size_;
};

struct PlacedImage {
    Object image;
    int width = 0;
    int height = 0;
    std::optional<double> dpi;
    int orientation = 1;
};

PlacedImage jpeg_image(QPDF& pdf, const std::string& path, const std::string& bytes) {
    const JpegHeader header = read_jpeg_header(bytes);
    Object image = Object::newStream(&pdf);
    image.replaceStreamData(std::make_shared<JpegFileData>(path, bytes.size()), name("/DCTDecode"),
                            Object::newNull());
    Object dict = image.getDict();
    const char* space = header.components == 1   ? "/DeviceGray"
                        : header.components == 3 ? "/DeviceRGB"
                                                 : "/DeviceCMYK";
    dict.replaceKey("/ColorSpace", name(space));
    dict.replaceKey("/BitsPerComponent", Object::newInteger(8));
    if (header.components == 4 && header.inverted_cmyk) {
        dict.replaceKey("/Decode", Object::parse("[1 0 1 0 1 0 1 0]"));
    }
    return {image, header.width, header.height, header.dpi, header.orientation};
}

Object flate_stream(QPDF& pdf, std::string data, int width, int colors, int bits) {
    Object stream = Object::newStream(&pdf);
    Object parms = Object::newDictionary();
    parms.replaceKey("/Predictor", Object::newInteger(15));
    parms.replaceKey("/Colors", Object::newInteger(colors));
    parms.replaceKey("/BitsPerComponent", Object::newInteger(bits));
    parms.replaceKey("/Columns", Object::newInteger(width));
    stream.replaceStreamData(std::move(data), name("/FlateDecode"), parms);
    stream.getDict().replaceKey("/BitsPerComponent", Object::newInteger(bits));
    return stream;
}

PlacedImage png_image(QPDF& pdf, const std::string& bytes) {
    PngRaster png = read_png_raster(bytes);
    FlateRaster& raster = png.raster;
    Object image =
        flate_stream(pdf, std::move(raster.zlib), raster.width, raster.colors, raster.bits);
    Object dict = image.getDict();
    const Object device = name(raster.colors == 1 ? "/DeviceGray" : "/DeviceRGB");
    if (raster.palette.empty()) {
        dict.replaceKey("/ColorSpace", device);
    } else {
        const auto entries = static_cast<int>(raster.palette.size() / 3);
        dict.replaceKey("/ColorSpace",
                        Object::newArray(std::vector<Object>{name("/Indexed"), name("/DeviceRGB"),
                                                             Object::newInteger(entries - 1),
                                                             Object::newString(raster.palette)}));
    }
    if (!raster.color_key.empty()) {
        std::vector<Object> key;
        for (const int value : raster.color_key) key.push_back(Object::newInteger(value));
        dict.replaceKey("/Mask", Object::newArray(key));
    }
    if (raster.alpha) {
        Object mask = flate_stream(pdf, std::move(*raster.alpha), raster.width, 1, raster.bits);
        Object mask_dict = mask.getDict();
        mask_dict.replaceKey("/Type", name("/XObject"));
        mask_dict.replaceKey("/Subtype", name("/Image"));
        mask_dict.replaceKey("/Width", Object::newInteger(raster.width));
        mask_dict.replaceKey("/Height", Object::newInteger(raster.height));
        mask_dict.replaceKey("/ColorSpace", name("/DeviceGray"));
        dict.replaceKey("/SMask", mask);
    }
    return {image, raster.width, raster.height, png.dpi, 1};
}

PlacedImage read_image(QPDF& pdf, const std::string& path) {
    require_exists(path, kChineseInputMessages);
    const std::string bytes = read_whole_file(path);
    PlacedImage placed;
    if (bytes.starts_with("\xFF\xD8")) {
        placed = jpeg_image(pdf, path, bytes);
    } else if (bytes.starts_with("\x89PNG")) {
        placed = png_image(pdf, bytes);
    } else {
        throw ConversionError("不支持的图片格式（仅支持 JPG、PNG）：" +
                              path_to_utf8(fs::path(path).filename()));
    }
    mark_image_xobject(placed.image, placed.width, placed.height);
    return placed;
}

void add_page(QPDF& pdf, const PlacedImage& picture, const PagePaper& paper) {
    const ImagePlacement placed =
        place_image(picture.width, picture.height, picture.dpi, picture.orientation, paper);
    add_image_page(pdf, picture.image, "Im0", placed.matrix, placed.page_width, placed.page_height);
}

}  // namespace

ConvertResult run_img2pdf(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    const std::string& first = require_first_input(request, kChineseInputMessages);
    const std::string margin = option_string(request, "margin").value_or("0");
    const PagePaper paper =
        paper_for(option_string(request, "page_size").value_or("image"), margin == "20"   ? 20
                                                                         : margin == "10" ? 10
                                                                                          : 0);
    const fs::path out_dir(request.outputDir);
    const std::optional<std::string> typed = option_string(request, "output_name");
    const std::string base = (typed ? output_name_base(*typed) : std::nullopt)
                                 .value_or(output_stem(request, first, "images"));
    const fs::path output = out_dir / (base + ".pdf");

    QPDF pdf;
    pdf.emptyPDF();
    const std::size_t n = request.input.size();
    for (std::size_t k = 1; k <= n; ++k) {
        add_page(pdf, read_image(pdf, request.input[k - 1]), paper);
        sink.report(step_percent(k, n) * 9 / 10,
                    "已加入第 " + std::to_string(k) + " / " + std::to_string(n) + " 张图片");
    }
    ensure_output_dir(out_dir);
    save_pdf(pdf, output, [](QPDFWriter& writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
    });
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    return ConvertResult{
        {output_text},
        "图片转 PDF 完成：" + std::to_string(n) + " 张图片 → " + std::to_string(n) + " 页"};
}

}  // namespace kestrova
