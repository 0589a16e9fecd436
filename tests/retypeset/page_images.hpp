/*
 * Works with 8-bit grey pictures for the retypesetting tests. make_image_only_pdf builds fixture
 * PDFs whose pages each hold one picture stretched over the page, stored raw or as JPEG, while
 * read_page_images reads such a page back through qpdf, giving the page size, the image's
 * dictionary entries and its fully decoded samples. render_with_pdftoppm gives the reference
 * rendering in the same Picture form, and Picture's mean lets tests compare regions rather than
 * single pixels.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <qpdf/Pl_DCT.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/pdftoppm_render.hpp"
#include "support/process.hpp"

namespace kestrova::retypeset_testing {

// 8-bit grey pixels, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::string pixels;

    // Pixels are stored row after row, so (x, y) is byte y * width + x; pixels.at throws when that
    // index is past the end.
    int at(int x, int y) const {
        return static_cast<unsigned char>(pixels.at(static_cast<std::size_t>(y) * width + x));
    }
    // Mean grey of the rectangle [x0, x1) x [y0, y1) given as fractions of the size.
    double mean(double x0, double y0, double x1, double y1) const {
        double sum = 0;
        int n = 0;
        for (int y = static_cast<int>(y0 * height); y < static_cast<int>(y1 * height); ++y) {
            for (int x = static_cast<int>(x0 * width); x < static_cast<int>(x1 * width); ++x) {
                sum += at(x, y);
                ++n;
            }
        }
        return n ? sum / n : 0;
    }
};

// One page of a PDF drawn by poppler's own command-line renderer, in grey.
inline Picture render_with_pdftoppm(const std::filesystem::path& pdf, int page, int dpi,
                                    const std::filesystem::path& scratch) {
    // The last argument true asks the shared helper for a grey rendering; its samples are moved
    // into the picture.
    testing::RenderedPage rendered = testing::render_with_pdftoppm(pdf, page, dpi, scratch, true);
    return {rendered.width, rendered.height, std::move(rendered.samples)};
}

// A PDF whose pages show nothing but the given pictures, each page width_pt x height_pt.
struct ImagePage {
    Picture picture;
    double width_pt = 0;
    double height_pt = 0;
};

// With jpeg, the pictures are stored DCT-compressed, as scanners store them.
inline std::string make_image_only_pdf(const std::vector<ImagePage>& pages, bool jpeg = false) {
    testing::PdfBuilder pdf;
    // Catalog and page tree numbers are reserved first so each page can name its parent before the
    // tree itself is written.
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    std::string kids;
    for (const ImagePage& page : pages) {
        std::string data = page.picture.pixels;
        if (jpeg) {
            data.clear();
            Pl_String sink("fixture", nullptr, data);
            // One grey component per pixel; the compressed bytes replace the raw ones as the
            // stream data.
            Pl_DCT encoder("fixture", &sink, static_cast<JDIMENSION>(page.picture.width),
                           static_cast<JDIMENSION>(page.picture.height), 1, JCS_GRAYSCALE);
            encoder.write(reinterpret_cast<const unsigned char*>(page.picture.pixels.data()),
                          page.picture.pixels.size());
            encoder.finish();
        }
        const int image = pdf.add_stream("/Type /XObject /Subtype /Image /Width " +
                                             std::to_string(page.picture.width) + " /Height " +
                                             std::to_string(page.picture.height) +
                                             " /ColorSpace /DeviceGray /BitsPerComponent 8" +
                                             (jpeg ? " /Filter /DCTDecode" : ""),
                                         data);
        const std::string w = std::to_string(page.width_pt);
        const std::string h = std::to_string(page.height_pt);
        // The cm operator scales the unit square in which an image is drawn to w by h points at
        // the origin, and q and Q keep that scale from affecting anything after it.
        const int content = pdf.add_stream("", "q " + w + " 0 0 " + h + " 0 0 cm /Im Do Q");
        kids += std::to_string(pdf.add(
                    "<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " + w +
                    " " + h + "] /Resources << /XObject << /Im " + std::to_string(image) +
                    " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>")) +
                " 0 R ";
    }
    // kids holds one indirect reference per page, in the order given, and /Count is their number.
    pdf.set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
    return pdf.build(catalog);
}

// The single image XObject of each page, decoded, with its stream dictionary.
struct PageImage {
    double width_pt = 0;
    double height_pt = 0;
    std::string color_space;
    std::string filter;
    long long bits_per_component = 0;
    Picture picture;
};

// Throws unless each page has exactly one image; qpdf_dl_all asks qpdf to decode all filters, JPEG
// included, so pixels are comparable with the fixture's raw ones.
inline std::vector<PageImage> read_page_images(const std::filesystem::path& path) {
    QPDF pdf;
    pdf.processFile(path.string().c_str());
    std::vector<PageImage> result;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const QPDFObjectHandle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
        PageImage& out = result.emplace_back();
        // The page size is taken from the MediaBox corners, so a box not starting at 0 0 still
        // gives its true width and height.
        out.width_pt = box.urx - box.llx;
        out.height_pt = box.ury - box.lly;
        const auto images = page.getImages();
        if (images.size() != 1) throw std::runtime_error("expected one image per page");
        QPDFObjectHandle image = images.begin()->second;
        QPDFObjectHandle dict = image.getDict();
        out.color_space = dict.getKey("/ColorSpace").getName();
        out.filter = dict.getKey("/Filter").getName();
        out.bits_per_component = dict.getKey("/BitsPerComponent").getIntValue();
        out.picture.width = static_cast<int>(image.getDict().getKey("/Width").getIntValue());
        out.picture.height = static_cast<int>(image.getDict().getKey("/Height").getIntValue());
        const auto data = image.getStreamData(qpdf_dl_all);
        out.picture.pixels.assign(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
    }
    return result;
}

}  // namespace kestrova::retypeset_testing
