/*
 * Turns the request's options for exporting pages as images into settings: the format, a
 * resolution checked against the allowed range, the page selection and whether to pack the pages
 * into one archive.
 */
#include "core/pdf_images/image_settings.hpp"

#include <cmath>
#include <optional>

#include "core/common/conversion_error.hpp"

namespace kestrova {

PageImageSettings page_image_settings(const ConvertRequest& request) {
    PageImageSettings settings;
    if (option_string(request, "format") == "jpeg") settings.format = ImageFormat::Jpeg;
    if (const std::optional<double> dpi = option_number(request, "dpi")) {
        if (!std::isfinite(*dpi) || *dpi < kMinImageDpi || *dpi > kMaxImageDpi) {
            throw ConversionError("分辨率需在 " + std::to_string(kMinImageDpi) + "–" +
                                  std::to_string(kMaxImageDpi) + " dpi 之间");
        }
        // The range check runs before rounding, so 71.6 is refused rather than rounded up to 72,
        // while 150.4 becomes 150 and 150.5 becomes 151.
        settings.dpi = static_cast<int>(std::lround(*dpi));
    }
    settings.pages = option_string(request, "pages").value_or("");
    settings.zip = option_string(request, "pack") == "zip";
    return settings;
}

const char* image_extension(ImageFormat format) {
    return format == ImageFormat::Jpeg ? "jpg" : "png";
}

}  // namespace kestrova
