#pragma once

#include <array>

class QPDFObjectHandle;

namespace kestrova {

// A page as the reader shows it: the visible box turned by the page's /Rotate.
struct ShownPage {
    double width = 0;
    double height = 0;
    // Maps shown coordinates (origin bottom left, y up) to the page's own user space.
    std::array<double, 6> to_user{1, 0, 0, 1, 0, 0};
};

ShownPage shown_page(QPDFObjectHandle page);

}  // namespace kestrova
