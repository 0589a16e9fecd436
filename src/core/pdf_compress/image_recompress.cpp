#include "core/pdf_compress/image_recompress.hpp"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <qpdf/Buffer.hh>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/jpeg_writer.hpp"

namespace kestrova {
namespace {

// Images larger than this many samples are not decoded: memory over a marginal gain.
constexpr std::uint64_t kMaxSamples = 256ULL << 20;
// Scaling down pays off only well above the target; below this factor the image is kept.
constexpr double kScaleThreshold = 1.5;
// A JPEG kept at its size is stored again only when that saves at least this share.
constexpr double kJpegAgainSaving = 0.2;
// An image stored without loss and kept at its size becomes a JPEG only when that saves at
// least this share: photos and scans do, drawings and screenshots stay sharp.
constexpr double kLosslessToJpegSaving = 0.3;

// 1 for grey, 3 for RGB, 4 for CMYK (also through an ICC profile); none for anything else.
std::optional<int> components_of(QPDFObjectHandle colour_space) {
    if (colour_space.isNameAndEquals("/DeviceGray")) return 1;
    if (colour_space.isNameAndEquals("/DeviceRGB")) return 3;
    if (colour_space.isNameAndEquals("/DeviceCMYK")) return 4;
    if (colour_space.isArray() && colour_space.getArrayNItems() == 2 &&
        colour_space.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = colour_space.getArrayItem(1);
        if (!profile.isStream()) return std::nullopt;
        long long n = 0;
        if (profile.getDict().getKey("/N").getValueAsInt(n) && (n == 1 || n == 3 || n == 4)) {
            return static_cast<int>(n);
        }
    }
    return std::nullopt;
}

bool has_filter(QPDFObjectHandle filter, const char* name) {
    if (filter.isNameAndEquals(name)) return true;
    if (!filter.isArray()) return false;
    for (QPDFObjectHandle item : filter.aitems()) {
        if (item.isNameAndEquals(name)) return true;
    }
    return false;
}

// Adobe's APP14 segment near the start of the JPEG data.
bool has_adobe_marker(QPDFObjectHandle image) {
    try {
        const std::shared_ptr<Buffer> raw = image.getRawStreamData();
        const std::string_view head(reinterpret_cast<const char*>(raw->getBuffer()),
                                    std::min<std::size_t>(raw->getSize(), 64 * 1024));
        return head.find("\xFF\xEE") != std::string_view::npos &&
               head.find("Adobe") != std::string_view::npos;
    } catch (const std::exception&) {
        return false;
    }
}

// Each output sample is the mean of the input box it covers.
std::vector<std::uint8_t> scale_down(const std::string& samples, int width, int height,
                                     int components, int new_width, int new_height) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(new_width) * new_height * components);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(new_width) * components);
    std::vector<int> column_start(new_width + 1);
    for (int x = 0; x <= new_width; ++x) {
        column_start[x] = static_cast<int>(static_cast<std::int64_t>(x) * width / new_width);
    }
    for (int oy = 0; oy < new_height; ++oy) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(oy) * height / new_height);
        const int y1 = std::max(
            y0 + 1, static_cast<int>(static_cast<std::int64_t>(oy + 1) * height / new_height));
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(samples.data()) +
                              static_cast<std::size_t>(y) * width * components;
            for (int ox = 0; ox < new_width; ++ox) {
                const int x1 = std::max(column_start[ox] + 1, column_start[ox + 1]);
                for (int x = column_start[ox]; x < x1; ++x) {
                    for (int c = 0; c < components; ++c) {
                        sums[static_cast<std::size_t>(ox) * components + c] +=
                            row[static_cast<std::size_t>(x) * components + c];
                    }
                }
            }
        }
        for (int ox = 0; ox < new_width; ++ox) {
            const int x1 = std::max(column_start[ox] + 1, column_start[ox + 1]);
            const std::uint32_t area =
                static_cast<std::uint32_t>((x1 - column_start[ox]) * (y1 - y0));
            for (int c = 0; c < components; ++c) {
                const std::uint32_t sum = sums[static_cast<std::size_t>(ox) * components + c];
                out[(static_cast<std::size_t>(oy) * new_width + ox) * components + c] =
                    static_cast<std::uint8_t>((sum + area / 2) / area);
            }
        }
    }
    return out;
}

// The samples as zlib data, to hold a scaled-down flat image (a plan, a chart) against its JPEG.
std::string deflate_samples(std::span<const std::uint8_t> samples) {
    uLongf size = compressBound(static_cast<uLong>(samples.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, samples.data(),
                  static_cast<uLong>(samples.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
        return {};
    }
    packed.resize(size);
    return packed;
}

// A soft mask of the image's size, scaled with it and packed without loss; none when it is not
// an 8-bit grey image of that size the reader can decode.
std::optional<std::string> scaled_soft_mask(QPDFObjectHandle mask, long long width,
                                            long long height, int new_width, int new_height) {
    QPDFObjectHandle dict = mask.getDict();
    long long bits = 0;
    long long mask_width = 0;
    long long mask_height = 0;
    if (!dict.getKey("/BitsPerComponent").getValueAsInt(bits) || bits != 8 ||
        !dict.getKey("/Width").getValueAsInt(mask_width) || mask_width != width ||
        !dict.getKey("/Height").getValueAsInt(mask_height) || mask_height != height ||
        dict.hasKey("/Decode")) {
        return std::nullopt;
    }
    std::shared_ptr<Buffer> decoded;
    try {
        decoded = mask.getStreamData(qpdf_dl_all);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto count = static_cast<std::size_t>(width * height);
    if (!decoded || decoded->getSize() < count) return std::nullopt;
    const std::string samples(reinterpret_cast<const char*>(decoded->getBuffer()), count);
    std::string packed = deflate_samples(scale_down(
        samples, static_cast<int>(width), static_cast<int>(height), 1, new_width, new_height));
    if (packed.empty()) return std::nullopt;
    return packed;
}

// CMYK samples as the decoder gives them (ink amounts) as RGB, the way a reader without a
// colour profile mixes the inks.
std::string cmyk_to_rgb(const std::string& cmyk) {
    std::string rgb(cmyk.size() / 4 * 3, '\0');
    for (std::size_t i = 0, o = 0; i + 3 < cmyk.size(); i += 4, o += 3) {
        const unsigned k = 255U - static_cast<std::uint8_t>(cmyk[i + 3]);
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned ink = 255U - static_cast<std::uint8_t>(cmyk[i + c]);
            rgb[o + c] = static_cast<char>((ink * k + 127) / 255);
        }
    }
    return rgb;
}

// The image's samples. The reader refuses a JPEG with decode parameters it does not know; for a
// grey JPEG they can change nothing, so its data is decoded again without them.
std::shared_ptr<Buffer> decode_image(QPDFObjectHandle image, int components) {
    try {
        return image.getStreamData(qpdf_dl_all);
    } catch (const std::exception&) {
        QPDFObjectHandle dict = image.getDict();
        if (components != 1 || !dict.getKey("/Filter").isNameAndEquals("/DCTDecode") ||
            !dict.hasKey("/DecodeParms") || image.getOwningQPDF() == nullptr) {
            throw;
        }
        // A loose copy of the data: nothing refers to it, so it is never written.
        QPDFObjectHandle copy = QPDFObjectHandle::newStream(image.getOwningQPDF());
        copy.replaceStreamData(image.getRawStreamData(), QPDFObjectHandle::newName("/DCTDecode"),
                               QPDFObjectHandle::newNull());
        return copy.getStreamData(qpdf_dl_all);
    }
}

// Pixels the shown size needs at the target resolution, at least one.
int needed_pixels(double shown_pt, int dpi) {
    return std::max(1, static_cast<int>(std::ceil(shown_pt / 72.0 * dpi)));
}

}  // namespace

bool recompress_image(QPDFObjectHandle image, const ShownSize& shown, const ImageTarget& target) {
    QPDFObjectHandle dict = image.getDict();
    if (dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue())
        return false;
    // A soft mask overrides a colour-key mask, which then changes nothing and may go; without
    // one, a colour key would no longer match the samples of a JPEG.
    const bool soft_mask = dict.getKey("/SMask").isStream();
    if ((dict.hasKey("/Mask") && !soft_mask) || dict.hasKey("/Decode")) return false;
    long long bits = 0;
    long long width = 0;
    long long height = 0;
    if (!dict.getKey("/BitsPerComponent").getValueAsInt(bits) || bits != 8) return false;
    if (!dict.getKey("/Width").getValueAsInt(width) ||
        !dict.getKey("/Height").getValueAsInt(height) || width <= 0 || height <= 0 ||
        width > 0xFFFF || height > 0xFFFF) {
        return false;
    }
    const std::optional<int> components = components_of(dict.getKey("/ColorSpace"));
    if (!components) return false;
    const std::uint64_t sample_count = static_cast<std::uint64_t>(width) * height * *components;
    if (sample_count > kMaxSamples) return false;

    const int wanted_width = needed_pixels(shown.width_pt, target.dpi);
    const int wanted_height = needed_pixels(shown.height_pt, target.dpi);
    const bool scale =
        width > kScaleThreshold * wanted_width || height > kScaleThreshold * wanted_height;
    QPDFObjectHandle filter = dict.getKey("/Filter");
    const bool was_jpeg = has_filter(filter, "/DCTDecode");
    // CMYK samples are written back as the decoder gave them, under Adobe's marker; only a JPEG
    // that had that marker reads the same afterwards.
    if (*components == 4 && !(filter.isNameAndEquals("/DCTDecode") && has_adobe_marker(image))) {
        return false;
    }

    std::shared_ptr<Buffer> decoded;
    std::size_t stored_size = 0;
    try {
        decoded = decode_image(image, *components);
        stored_size = image.getRawStreamData()->getSize();
    } catch (const std::exception&) {
        return false;  // a filter the reader cannot undo, or damaged data
    }
    if (!decoded || decoded->getSize() < sample_count) return false;
    std::string samples(reinterpret_cast<const char*>(decoded->getBuffer()), sample_count);
    decoded.reset();
    // Device CMYK is stored as RGB, a quarter fewer samples; one under a colour profile keeps
    // its inks, as only the profile knows their colours.
    int out_components = *components;
    const bool to_rgb =
        *components == 4 && dict.getKey("/ColorSpace").isNameAndEquals("/DeviceCMYK");
    if (to_rgb) {
        samples = cmyk_to_rgb(samples);
        out_components = 3;
    }

    const int new_width =
        scale ? std::min(static_cast<int>(width), wanted_width) : static_cast<int>(width);
    const int new_height =
        scale ? std::min(static_cast<int>(height), wanted_height) : static_cast<int>(height);
    const std::vector<std::uint8_t> scaled =
        scale ? scale_down(samples, static_cast<int>(width), static_cast<int>(height),
                           out_components, new_width, new_height)
              : std::vector<std::uint8_t>();
    const std::span<const std::uint8_t> pixels =
        scale ? std::span<const std::uint8_t>(scaled)
              : std::span(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size());
    const std::string jpeg =
        encode_jpeg(pixels, new_width, new_height, out_components, target.quality);
    // Stored without loss and kept at its size, the image must lose a fair share to be worth
    // the loss; a JPEG stored again must save a fifth.
    const std::size_t worth =
        scale
            ? stored_size
            : static_cast<std::size_t>(static_cast<double>(stored_size) *
                                       (1 - (was_jpeg ? kJpegAgainSaving : kLosslessToJpegSaving)));
    // Scaled down, a flat image may pack smaller without loss than as a JPEG. CMYK stays JPEG,
    // as its samples are the decoder's, inverted under Adobe's marker.
    const std::string flate =
        scale && out_components != 4 && !was_jpeg ? deflate_samples(pixels) : std::string();
    const bool use_flate = !flate.empty() && flate.size() <= jpeg.size();
    if ((use_flate ? flate.size() : jpeg.size()) >= worth) return false;

    // A mask with /Matte must keep the image's size; any other is scaled too, as it shows
    // nothing finer than its image.
    QPDFObjectHandle mask = dict.getKey("/SMask");
    std::optional<std::string> mask_data;
    if (scale && soft_mask) {
        mask_data = scaled_soft_mask(mask, width, height, new_width, new_height);
        if (!mask_data && mask.getDict().hasKey("/Matte")) return false;
    }
    if (mask_data) {
        mask.replaceStreamData(*mask_data, QPDFObjectHandle::newName("/FlateDecode"),
                               QPDFObjectHandle::newNull());
        QPDFObjectHandle mask_dict = mask.getDict();
        mask_dict.replaceKey("/Width", QPDFObjectHandle::newInteger(new_width));
        mask_dict.replaceKey("/Height", QPDFObjectHandle::newInteger(new_height));
        mask_dict.removeKey("/DecodeParms");
    }
    if (use_flate) {
        image.replaceStreamData(flate, QPDFObjectHandle::newName("/FlateDecode"),
                                QPDFObjectHandle::newNull());
    } else {
        image.replaceStreamData(jpeg, QPDFObjectHandle::newName("/DCTDecode"),
                                QPDFObjectHandle::newNull());
    }
    if (soft_mask) dict.removeKey("/Mask");
    if (to_rgb) dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(new_width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(new_height));
    dict.removeKey("/DecodeParms");
    return true;
}

}  // namespace kestrova
