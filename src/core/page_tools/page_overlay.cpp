#include "core/page_tools/page_overlay.hpp"

#include <algorithm>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace kestrova {

ShownPage shown_page(QPDFObjectHandle page) {
    QPDFPageObjectHelper helper(page);
    const QPDFObjectHandle::Rectangle box = helper.getCropBox(false).getArrayAsRectangle();
    const double x0 = std::min(box.llx, box.urx);
    const double x1 = std::max(box.llx, box.urx);
    const double y0 = std::min(box.lly, box.ury);
    const double y1 = std::max(box.lly, box.ury);
    QPDFObjectHandle rotate = helper.getAttribute("/Rotate", false);
    const int turn = ((rotate.isInteger() ? rotate.getIntValueAsInt() : 0) % 360 + 360) % 360;
    const double w = x1 - x0;
    const double h = y1 - y0;
    // A page turned clockwise by the reader: the shown bottom-left corner is the user space
    // corner that the turn brings there.
    switch (turn) {
        case 90:
            return {h, w, {0, 1, -1, 0, x1, y0}};
        case 180:
            return {w, h, {-1, 0, 0, -1, x1, y1}};
        case 270:
            return {h, w, {0, -1, 1, 0, x0, y1}};
        default:
            return {w, h, {1, 0, 0, 1, x0, y0}};
    }
}

}  // namespace kestrova
