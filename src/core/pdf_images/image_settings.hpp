#pragma once

#include <string>

#include "service/convert_request.hpp"

namespace kestrova {

enum class ImageFormat { Png, Jpeg };

struct PageImageSettings {
    ImageFormat format = ImageFormat::Png;
    int dpi = 150;
    std::string pages;  // a page selection such as "1-3,5"; blank means every page
    bool zip = false;   // all images in one archive instead of one file a page
};

inline constexpr int kMinImageDpi = 72;
inline constexpr int kMaxImageDpi = 600;

// The request's options; a resolution outside 72..600 throws ConversionError.
PageImageSettings page_image_settings(const ConvertRequest& request);

// "png" or "jpg": the file extension of the format.
const char* image_extension(ImageFormat format);

}  // namespace kestrova
