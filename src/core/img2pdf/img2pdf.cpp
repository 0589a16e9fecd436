/*
 * Builds one PDF from a list of picture files, with one page per picture or per TIFF frame.
 * run_img2pdf reads the paper and margin options, then add_picture_pages tells each input's format
 * from its leading bytes. A JPEG becomes a DCT stream whose bytes are read again from disk at save
 * time. PNG and the leptonica-read formats become Flate rasters with predictor 15. add_page lays
 * out every image with place_image, and the document is written only after every input has been
 * added.
 */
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
#include "core/img2pdf/decoded_raster.hpp"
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

    // qpdf calls this while writing the PDF, after the page was built from the first read. The
    // file is read again whole and passed through as it is, since DCTDecode takes the JPEG bytes
    // as the stream data.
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

// An image XObject together with the pixel size, density and orientation that place_image needs to
// lay out its page.
struct PlacedImage {
    Object image;
    int width = 0;
    int height = 0;
    PixelDensity density;
    int orientation = 1;
};

// Only the header is parsed here. One component maps to DeviceGray, three to DeviceRGB and any
// other count to DeviceCMYK.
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
    // Decode pairs of 1 0 flip all four CMYK channels, for JPEGs whose header marks them as stored
    // inverted.
    if (header.components == 4 && header.inverted_cmyk) {
        dict.replaceKey("/Decode", Object::parse("[1 0 1 0 1 0 1 0]"));
    }
    return {image, header.width, header.height, {header.dpi, header.dpi}, header.orientation};
}

Object flate_stream(QPDF& pdf, std::string data, int width, int colors, int bits) {
    Object stream = Object::newStream(&pdf);
    Object parms = Object::newDictionary();
    // Predictor 15 makes readers expect a PNG filter byte before each row. Colors,
    // BitsPerComponent and Columns must match the raster, or rows are unfiltered at the wrong
    // length.
    parms.replaceKey("/Predictor", Object::newInteger(15));
    parms.replaceKey("/Colors", Object::newInteger(colors));
    parms.replaceKey("/BitsPerComponent", Object::newInteger(bits));
    parms.replaceKey("/Columns", Object::newInteger(width));
    stream.replaceStreamData(std::move(data), name("/FlateDecode"), parms);
    stream.getDict().replaceKey("/BitsPerComponent", Object::newInteger(bits));
    return stream;
}

// A lossless raster as an image XObject, its transparency as a colour key or a soft mask.
Object raster_image(QPDF& pdf, FlateRaster&& raster) {
    Object image =
        flate_stream(pdf, std::move(raster.zlib), raster.width, raster.colors, raster.bits);
    Object dict = image.getDict();
    const Object device = name(raster.colors == 1 ? "/DeviceGray" : "/DeviceRGB");
    if (raster.palette.empty()) {
        dict.replaceKey("/ColorSpace", device);
    } else {
        // The highest index is entries - 1: a 48-byte palette holds 16 entries and gives 15.
        const auto entries = static_cast<int>(raster.palette.size() / 3);
        dict.replaceKey("/ColorSpace",
                        Object::newArray(std::vector<Object>{name("/Indexed"), name("/DeviceRGB"),
                                                             Object::newInteger(entries - 1),
                                                             Object::newString(raster.palette)}));
    }
    // The colour key's min/max pairs become the /Mask array, so matching colours show transparent.
    if (!raster.color_key.empty()) {
        std::vector<Object> key;
        for (const int value : raster.color_key) key.push_back(Object::newInteger(value));
        dict.replaceKey("/Mask", Object::newArray(key));
    }
    // The soft mask is a one-channel grey image with the picture's own width, height and bit
    // depth, linked through /SMask.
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
    mark_image_xobject(image, raster.width, raster.height);
    return image;
}

void add_page(QPDF& pdf, const PlacedImage& picture, const PagePaper& paper) {
    const ImagePlacement placed =
        place_image(picture.width, picture.height, picture.density, picture.orientation, paper);
    add_image_page(pdf, picture.image, "Im0", placed.matrix, placed.page_width, placed.page_height);
}

// The pages one input file gives: one for a JPEG, PNG, BMP or WebP, one per frame of a TIFF.
int add_picture_pages(QPDF& pdf, const std::string& path, const PagePaper& paper) {
    require_exists(path, kChineseInputMessages);
    const std::string bytes = read_whole_file(path);
    const std::string shown = path_to_utf8(fs::path(path).filename());
    // JPEG and PNG are told apart by their leading bytes before the leptonica formats are tried; a
    // JPEG is never re-encoded.
    if (bytes.starts_with("\xFF\xD8")) {
        PlacedImage jpeg = jpeg_image(pdf, path, bytes);
        mark_image_xobject(jpeg.image, jpeg.width, jpeg.height);
        add_page(pdf, jpeg, paper);
        return 1;
    }
    if (bytes.starts_with("\x89PNG")) {
        PngRaster png = read_png_raster(bytes);
        const int width = png.raster.width;
        const int height = png.raster.height;
        add_page(pdf,
                 {raster_image(pdf, std::move(png.raster)), width, height, {png.dpi, png.dpi}, 1},
                 paper);
        return 1;
    }
    const std::optional<DecodedFormat> format = sniff_decoded_format(bytes);
    if (!format) {
        throw ConversionError("不支持的图片格式（仅支持 JPG、PNG、TIFF、BMP、WebP）：" + shown);
    }
    // Each frame's page is added as the frame arrives, so at most one decoded TIFF frame is held
    // at a time; pages counts them.
    int pages = 0;
    read_decoded_frames(bytes, *format, shown, [&](DecodedFrame&& frame) {
        const int width = frame.raster.width;
        const int height = frame.raster.height;
        add_page(pdf,
                 {raster_image(pdf, std::move(frame.raster)), width, height, frame.density,
                  frame.orientation},
                 paper);
        ++pages;
    });
    return pages;
}

}  // namespace

ConvertResult run_img2pdf(const ConvertRequest& request, const std::string& /*task_id*/,
                          const ProgressSink& sink) {
    const std::string& first = require_first_input(request, kChineseInputMessages);
    // Only "10" or "20" millimetres are honoured; any other value, or none, gives 0. A page size
    // that paper_for does not name, such as the default "image", takes the picture's own size.
    const std::string margin = option_string(request, "margin").value_or("0");
    const PagePaper paper =
        paper_for(option_string(request, "page_size").value_or("image"), margin == "20"   ? 20
                                                                         : margin == "10" ? 10
                                                                                          : 0);
    const fs::path out_dir(request.outputDir);
    // A typed output name is used when output_name_base accepts it; otherwise output_stem supplies
    // the base.
    const std::optional<std::string> typed = option_string(request, "output_name");
    const std::string base = (typed ? output_name_base(*typed) : std::nullopt)
                                 .value_or(output_stem(request, first, "images"));
    const fs::path output = out_dir / (base + ".pdf");

    // The document stays in this QPDF object until save_pdf, so an input that throws stops the run
    // before the output directory is made or anything is written.
    QPDF pdf;
    pdf.emptyPDF();
    const std::size_t n = request.input.size();
    int pages = 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const int added = add_picture_pages(pdf, request.input[k - 1], paper);
        pages += added;
        // Per-input progress is scaled to nine tenths, leaving the rest for saving; an input that
        // gave several pages adds their count to the message.
        sink.report(step_percent(k, n) * 9 / 10,
                    "已加入第 " + std::to_string(k) + " / " + std::to_string(n) + " 张图片" +
                        (added > 1 ? "（" + std::to_string(added) + " 页）" : ""));
    }
    ensure_output_dir(out_dir);
    // Object streams and stream compression shrink the file; each JPEG's bytes are read through
    // JpegFileData during this call.
    save_pdf(pdf, output, [](QPDFWriter& writer) {
        writer.setObjectStreamMode(qpdf_o_generate);
        writer.setCompressStreams(true);
    });
    const std::string output_text = path_to_utf8(output);
    sink.report(100, "已生成 " + output_text);
    // The summary gives both the input count and the page count, which differ when a TIFF has
    // several frames.
    return ConvertResult{
        {output_text},
        "图片转 PDF 完成：" + std::to_string(n) + " 张图片 → " + std::to_string(pages) + " 页"};
}

}  // namespace kestrova
