/*
 * Builds a PDF whose pages are only images. The constructor starts an empty document with an Info
 * dictionary. Each add_page overload packs its image into an ImageStream, and add_image_page turns
 * that into an image XObject on a new page, so pages follow the order of the calls. save then
 * writes the document once, with streams compressed and object streams generated.
 */
#include "core/retypeset/scanned_pdf_writer.hpp"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <utility>
#include <vector>

#include "core/common/jpeg_writer.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/pdf/image_page.hpp"

namespace kestrova {
namespace {

QPDFObjectHandle name(const char* text) {
    return QPDFObjectHandle::newName(text);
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
    // One-component JPEG, marked DCTDecode with 8 bits of DeviceGray, so viewers decode it as it
    // was encoded.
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
    // The bits are copied unchanged with no filter and 1 bit per component, so the black and white
    // stay exact until save compresses the stream.
    add_image_page({std::string(image.bits.begin(), image.bits.end()), nullptr, "/DeviceGray", 1,
                    image.width, image.height},
                   width_pt, height_pt);
}

void ScannedPdfWriter::add_image_page(ImageStream image, double width_pt, double height_pt) {
    auto picture = QPDFObjectHandle::newStream(pdf_.get());
    // A named filter marks the JPEG bytes as already encoded; a null filter leaves the raw bits
    // unfiltered so that setCompressStreams can deflate them on save.
    picture.replaceStreamData(std::move(image.data),
                              image.filter ? name(image.filter) : QPDFObjectHandle::newNull(),
                              QPDFObjectHandle::newNull());
    mark_image_xobject(picture, image.width, image.height);
    auto dict = picture.getDict();
    dict.replaceKey("/ColorSpace", name(image.colour_space));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(image.bits_per_component));
    // The matrix scales the image's unit square to the full page, for example 595 by 842 points
    // for a page of that size.
    kestrova::add_image_page(*pdf_, picture, "Scan", {width_pt, 0, 0, height_pt, 0, 0}, width_pt,
                             height_pt);
}

void ScannedPdfWriter::save(const std::filesystem::path& output) {
    save_pdf(*pdf_, output, [](QPDFWriter& writer) {
        writer.setCompressStreams(true);
        writer.setObjectStreamMode(qpdf_o_generate);
    });
}

}  // namespace kestrova
