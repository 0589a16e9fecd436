#pragma once

#include <cstddef>

#include "core/layout/page_model.hpp"
#include "core/retypeset/recognised_page.hpp"

namespace kestrova {

// A scanned page, as far as the page model tells: at least one image, and no text or only an
// invisible text layer (which the recognised words replace).
bool is_scanned_page(const layout::PageModel& page);

// Puts the words recognised on the page's image into its model as text spans: in points from
// the top left, each with its line's baseline, a size from the height of its type, a plain
// font in black; neighbours in Chinese script make one span, and words of one line are parted
// by spaces. The model becomes the page as read: a page read turned is turned upright (its
// width and height swap for a quarter turn) and a skewed one level. The images the words were
// read from go, so the text is not exported twice: those that cover at least half of the
// page, alone or as strips across it, and on a page read turned every image and path, since
// they would have to be turned too. Smaller pictures on an upright page stay; where the scan
// went, the pictures the engine found on it take their places, cut out of it. image_width and
// image_height are the size of the image the page was read from, which showed the page as the
// model does. When no word is sure enough, the page stays as it was. Returns the number of
// spans placed.
std::size_t place_recognised_words(layout::PageModel& page, const RecognisedPage& reading,
                                   int image_width, int image_height);

}  // namespace kestrova
