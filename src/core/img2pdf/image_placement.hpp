#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrova {

// Where a picture goes: the page size and the matrix that draws the image's unit square.
struct ImagePlacement {
    double page_width = 0;
    double page_height = 0;
    std::array<double, 6> matrix{};  // a b c d e f of the `cm` operator
};

struct PagePaper {
    double width = 0;  // points; 0: the page takes the picture's own size
    double height = 0;
    double margin = 0;  // points on every side
};

// Pixels per inch across and down, when the file says; a missing y is taken to be x.
struct PixelDensity {
    std::optional<double> x;
    std::optional<double> y;
};

// The paper a choice names: "image" (0 x 0), "a4", "a3" or "letter".
PagePaper paper_for(std::string_view choice, double margin_mm);

// Places a width x height pixel image shown upright by its EXIF orientation (1-8) on the paper:
// at its own size from its density (96 dpi when the file gives none) or fitted and centred on
// the paper, turned landscape for a wide picture.
ImagePlacement place_image(int width, int height, const PixelDensity& density, int orientation,
                           const PagePaper& paper);

}  // namespace kestrova
