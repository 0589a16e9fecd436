/*
 * Renders one PDF page by running pdftoppm into a scratch directory, then reads the binary Netpbm
 * file it wrote back into a RenderedPage. The output name comes from the page number, so a second
 * call for the same page in the same scratch directory overwrites the first file. A failed
 * command, a header other than P5 or P6 matching grey, or a maximum value other than 255 throws.
 */
#pragma once

#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova::testing {

// One page as poppler's command-line renderer draws it: 8-bit samples, rows from the top, one
// sample a pixel in grey or three in colour.
struct RenderedPage {
    int width = 0;
    int height = 0;
    std::string samples;
};

inline RenderedPage render_with_pdftoppm(const std::filesystem::path& pdf, int page, int dpi,
                                         const std::filesystem::path& scratch, bool grey) {
    // With -singlefile, pdftoppm adds only the extension to this prefix, so the file read back
    // below has a predictable name.
    const std::filesystem::path prefix = scratch / ("pdftoppm" + std::to_string(page));
    std::vector<std::string> args{"pdftoppm"};
    if (grey) args.push_back("-gray");
    for (std::string arg : {std::string("-r"), std::to_string(dpi), std::string("-f"),
                            std::to_string(page), std::string("-l"), std::to_string(page),
                            std::string("-singlefile"), pdf.string(), prefix.string()}) {
        args.push_back(std::move(arg));
    }
    if (run_command(args).exit_code != 0)
        throw std::runtime_error("pdftoppm failed on " + pdf.string());
    const std::string netpbm = read_file(prefix.string() + (grey ? ".pgm" : ".ppm"));
    std::istringstream header(netpbm);
    std::string magic;
    RenderedPage rendered;
    int max_value = 0;
    header >> magic >> rendered.width >> rendered.height >> max_value;
    if (magic != (grey ? "P5" : "P6") || max_value != 255) {
        throw std::runtime_error("unexpected pdftoppm output");
    }
    // After reading the maximum value, the stream stands on the single whitespace byte before the
    // samples, hence the +1; for "P5\n100 50\n255\n", start is the byte after the last newline.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    // A 100 by 50 colour page needs 100 * 50 * 3 = 15000 bytes.
    const std::size_t size =
        static_cast<std::size_t>(rendered.width) * rendered.height * (grey ? 1 : 3);
    rendered.samples = netpbm.substr(start, size);
    return rendered;
}

}  // namespace kestrova::testing
