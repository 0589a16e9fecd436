/*
 * Builds pages that each show a single image. One helper marks a stream's dictionary as an image
 * XObject; the other appends a new page whose content draws that image once through a given
 * matrix.
 */
#include "core/pdf/image_page.hpp"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "core/pdf/pdf_number.hpp"

namespace kestrova {

// Overwrites these four keys and leaves any other keys on the stream dictionary as they are.
void mark_image_xobject(QPDFObjectHandle& image, int width, int height) {
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
}

void add_image_page(QPDF& pdf, const QPDFObjectHandle& image, std::string_view resource,
                    const std::array<double, 6>& matrix, double page_width, double page_height) {
    const std::string key = "/" + std::string(resource);
    // The content is q, the matrix with cm, Do of the named image, then Q. An image fills the unit
    // square, so {200 0 0 100 50 50} draws it 200 × 100 points with its lower-left corner at (50,
    // 50).
    std::string content = "q";
    for (const double value : matrix) {
        content += ' ';
        append_pdf_number(content, static_cast<float>(value));
    }
    content += " cm " + key + " Do Q\n";
    // The page gets resources of its own that hold only this image, under the given name.
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey(key, image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    // Page sizes are rounded through pdf_number, like the numbers in the content.
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                        QPDFObjectHandle::newReal(pdf_number(static_cast<float>(page_width))),
                        QPDFObjectHandle::newReal(pdf_number(static_cast<float>(page_height)))}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, content));
    // false appends the page after the document's existing pages.
    QPDFPageDocumentHelper(pdf).addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
}

}  // namespace kestrova
