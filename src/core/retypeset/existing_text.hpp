#pragma once

#include <cstddef>
#include <vector>

#include "core/retypeset/recognised_page.hpp"
#include "service/convert_request.hpp"

namespace poppler {
class page;
}

namespace kestrova {

// Which pages that already carry text are recognised as well, from the option "text_pages":
// none ("keep"), those with little text ("sparse", the default: a stamp or a page number
// printed over a scan), or all of them ("all").
enum class TextPages { Keep, Sparse, All };

// Throws ConversionError naming the choices for any other value.
TextPages text_pages_option(const ConvertRequest& request);

// Fewer visible characters than this is little text: a stamp, a page number or a heading
// printed over a scan; a page set in type has hundreds.
inline constexpr std::size_t kFewCharacters = 100;

// A box of text a page carries, in points from the top left corner of the page as shown.
struct ShownBox {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

struct PageTextBoxes {
    std::size_t characters = 0;  // not counting white space
    std::vector<ShownBox> boxes;
};

PageTextBoxes text_boxes_of(const poppler::page& page);

bool should_recognise(TextPages policy, bool blank, std::size_t characters);

// Leaves out the recognised words whose centre lies on a box of text the page already carries,
// so that text is not found twice. points_per_pixel is the size of a pixel of the rendered
// image on the shown page.
void drop_words_on_text(RecognisedPage& reading, const std::vector<ShownBox>& boxes,
                        double points_per_pixel_x, double points_per_pixel_y);

}  // namespace kestrova
