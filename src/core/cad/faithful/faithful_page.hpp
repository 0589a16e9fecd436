#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/pdf/pdf_document.hpp"
#include "service/progress.hpp"

namespace kestrova {

class FontChain;
struct Scene;

enum class PageOrientation { Portrait, Landscape, Auto };

struct FaithfulPage {
    std::unique_ptr<PdfDocument> document;
    std::size_t entities = 0;        // in model space, as the file holds them
    std::vector<std::string> notes;  // for the log
};

inline constexpr std::string_view kNothingToDrawMessage =
    "DXF 中没有可绘制的图形（模型空间为空，或图层均已关闭/冻结）";

// The drawing as it looks: every visible entity of model space with its colour, line weight
// and line type, text in embedded fonts, fitted into a 15 mm margin of a page of the given
// portrait size (turned when landscape, or when auto and the drawing is wider than tall).
// A file that cannot be read throws DxfError; nothing to draw throws ConversionError.
FaithfulPage render_faithful_page(const std::filesystem::path& input, double width_mm,
                                  double height_mm, PageOrientation orientation,
                                  const ProgressSink& sink);

// The same for a scene already built, its text measured with `fonts`.
FaithfulPage draw_scene_page(const Scene& scene, FontChain& fonts, double width_mm,
                             double height_mm, PageOrientation orientation,
                             const ProgressSink& sink);

}  // namespace kestrova
