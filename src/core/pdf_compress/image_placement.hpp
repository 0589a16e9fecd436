#pragma once

#include <map>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

namespace kestrova {

// The largest size, in points, at which an image is drawn anywhere in the document.
struct ShownSize {
    double width_pt = 0;
    double height_pt = 0;
};

// Every image XObject drawn by a page's content, directly or through form XObjects, with the
// largest size it is drawn at. Images drawn in ways this does not follow (patterns, annotation
// appearances, Type 3 glyphs) are not listed, so they are left alone.
std::map<QPDFObjGen, ShownSize> shown_image_sizes(QPDF& pdf);

}  // namespace kestrova
