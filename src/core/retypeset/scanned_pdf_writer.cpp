#include "core/retypeset/scanned_pdf_writer.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <utility>
#include <vector>

#include "core/common/jpeg_writer.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/pdf/pdf_number.hpp"

namespace kestrova {
namespace {

QPDFObjectHandle name(const char* text) {
    return QPDFObjectHandle::newName(text);
}

QPDFObjectHandle real(double value) {
    return QPDFObjectHandle::newReal(pdf_number(static_cast<float>(value)));
}

}  // namespace

ScannedPdfWriter::ScannedPdfWriter() : pdf_(std::make_unique<QPDF>()) {
    pdf_->emptyPDF();
    auto info = QPDFObjectHandle::newDictionary();
    info.replaceKey("/Title", QPDFObjectHandle::newUnicodeString("Kestrova"));
    info.replaceKey("/Producer", QPDFObjectHandle::newUnicodeString("Kestrova"));
    pdf_->getTrailer().replaceKey("/Info", pdf_->makeIndirectObject(info));
}

ScannedPdfWriter::~ScannedPdfWriter() = default;

void ScannedPdfWriter::add_page(const GrayImage& image, double width_pt, double height_pt) {
    add_image_page({encode_jpeg(image.pixels, image.width, image.height, 1), "/DCTDecode",
                    "/DeviceGray", 8, image.width, image.height},
                   width_pt, height_pt);
}

void ScannedPdfWriter::add_page(const RgbImage& image, double width_pt, double height_pt) {
    add_image_page({encode_jpeg(image.samples, image.width, image.height, 3), "/DCTDecode",
                    "/DeviceRGB", 8, image.width, image.height},
                   width_pt, height_pt);
}

void ScannedPdfWriter::add_page(const BitImage& image, double width_pt, double height_pt) {
    add_image_page({std::string(image.bits.begin(), image.bits.end()), nullptr, "/DeviceGray", 1,
                    image.width, image.height},
                   width_pt, height_pt);
}

void ScannedPdfWriter::add_image_page(ImageStream image, double width_pt, double height_pt) {
    auto picture = QPDFObjectHandle::newStream(pdf_.get());
    picture.replaceStreamData(std::move(image.data),
                              image.filter ? name(image.filter) : QPDFObjectHandle::newNull(),
                              QPDFObjectHandle::newNull());
    auto dict = picture.getDict();
    dict.replaceKey("/Type", name("/XObject"));
    dict.replaceKey("/Subtype", name("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    dict.replaceKey("/ColorSpace", name(image.colour_space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bits_per_component));

    const std::string w = pdf_number(static_cast<float>(width_pt));
    const std::string h = pdf_number(static_cast<float>(height_pt));
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Scan Do Q\n";

    auto xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Scan", picture);
    auto resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);

    auto page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", name("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        real(width_pt), real(height_pt)}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(pdf_.get(), content));
    QPDFPageDocumentHelper(*pdf_).addPage(QPDFPageObjectHelper(pdf_->makeIndirectObject(page)),
                                          false);
}

void ScannedPdfWriter::save(const std::filesystem::path& output) {
    save_pdf(*pdf_, output, [](QPDFWriter& writer) {
        writer.setCompressStreams(true);
        writer.setObjectStreamMode(qpdf_o_generate);
    });
}

}  // namespace kestrova
