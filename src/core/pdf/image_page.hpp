#pragma once

#include <array>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <string_view>

namespace kestrova {

// Marks a stream as an image XObject of the given pixel size; filter, colour space and sample
// depth are the caller's.
void mark_image_xobject(QPDFObjectHandle& image, int width, int height);

// Appends a page of page_width × page_height points whose only content draws the image, under
// the resource name, through the matrix (a b c d e f of `cm`).
void add_image_page(QPDF& pdf, const QPDFObjectHandle& image, std::string_view resource,
                    const std::array<double, 6>& matrix, double page_width, double page_height);

}  // namespace kestrova
