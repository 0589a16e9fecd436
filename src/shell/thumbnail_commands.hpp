#pragma once

#include "shell/chosen_files.hpp"
#include "shell/command_registry.hpp"
#include "shell/thumbnail_cache.hpp"

namespace kestrova::shell {

// pdf_thumbnails {path, first, count, size} → {pageCount, pages: [{page, width, height, src}]}:
// small pictures of a chosen PDF's pages for the page picker, src a PNG data URL. Only files
// the user chose are read; page index, count and size are bounded by the drawing itself.
CommandOutcome page_thumbnails(const CommandCall& call, const ChosenFiles& chosen,
                               ThumbnailCache& cache);

void register_thumbnail_commands(CommandRegistry& registry, const ChosenFiles& chosen,
                                 ThumbnailCache& cache);

}  // namespace kestrova::shell
