/*
 * Answers the pdf_thumbnails command. page_thumbnails checks the JSON arguments and that the path
 * is one the user chose. It then reads the file's size and modification time as its identity and
 * clamps the requested side. It answers from ThumbnailCache when every requested page is held
 * there; otherwise it draws the pages, stores them and answers with what it drew.
 * register_thumbnail_commands captures chosen and cache by reference, so both must outlive the
 * registry.
 */
#include "shell/thumbnail_commands.hpp"

#include <glib.h>

#include <limits>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "shell/glib_ptr.hpp"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// Gives nullopt for an absent key, a non-integer such as 2.0, or a value outside int such as
// 3000000000, instead of wrapping it.
std::optional<int> int_arg(const nlohmann::json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    const auto value = it->get<long long>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::string png_data_url(const std::string& png) {
    const GCharPtr encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

nlohmann::json answer(const PageThumbnails& thumbs) {
    nlohmann::json pages = nlohmann::json::array();
    for (const PageThumbnail& thumb : thumbs.pages) {
        pages.push_back({{"page", thumb.page},
                         {"width", thumb.width},
                         {"height", thumb.height},
                         {"src", png_data_url(thumb.png)}});
    }
    return {{"pageCount", thumbs.page_count}, {"pages", std::move(pages)}};
}

}  // namespace

CommandOutcome page_thumbnails(const CommandCall& call, const ChosenFiles& chosen,
                               ThumbnailCache& cache) {
    if (!call.args.is_object()) {
        return CommandOutcome::error(invalid_arg(call.name, "args", "expected an object"));
    }
    const auto path = string_arg(call.args, "path");
    if (!path) return CommandOutcome::error(invalid_arg(call.name, "path", "expected a string"));
    int numbers[3] = {};
    const char* keys[3] = {"first", "count", "size"};
    for (int i = 0; i < 3; ++i) {
        const auto value = int_arg(call.args, keys[i]);
        if (!value)
            return CommandOutcome::error(invalid_arg(call.name, keys[i], "expected an integer"));
        numbers[i] = *value;
    }
    const auto [first, count, size] = numbers;
    if (!chosen.contains(*path)) return CommandOutcome::error("只能预览已选择的文件");

    // The modification time is read only if the size was read. error therefore holds the first
    // failure, and either failure ends the call with its message.
    std::error_code error;
    FileIdentity identity;
    identity.size = fs::file_size(fs::path(*path), error);
    if (!error) identity.modified = fs::last_write_time(fs::path(*path), error);
    if (error) return CommandOutcome::error(error.message());

    // Out-of-range sizes are pulled to the nearest bound, so the cache is keyed and filled by the
    // side actually drawn, not the raw request.
    const int side = std::clamp(size, kMinThumbnailSidePx, kMaxThumbnailSidePx);
    if (auto held = cache.find(*path, identity, side, first, count)) {
        return CommandOutcome::value(answer(*held));
    }
    try {
        const PageThumbnails drawn = render_page_thumbnails(*path, first, count, side);
        cache.store(*path, identity, side, drawn);
        return CommandOutcome::value(answer(drawn));
    } catch (const std::exception& e) {
        return CommandOutcome::error(e.what());
    }
}

void register_thumbnail_commands(CommandRegistry& registry, const ChosenFiles& chosen,
                                 ThumbnailCache& cache) {
    // The worker lambda holds references to chosen and cache, which are shared by every call it
    // runs.
    registry.add("pdf_thumbnails", WorkerCommand([&chosen, &cache](const CommandCall& call) {
                     return page_thumbnails(call, chosen, cache);
                 }));
}

}  // namespace kestrova::shell
