#pragma once

// Owning handles of the font libraries' objects.

#include <fontconfig/fontconfig.h>
#include <harfbuzz/hb.h>

#include "core/common/c_handle.hpp"

namespace kestrova {

using BlobPtr = CHandle<hb_blob_t, hb_blob_destroy>;
using FacePtr = CHandle<hb_face_t, hb_face_destroy>;
using FontPtr = CHandle<hb_font_t, hb_font_destroy>;
using BufferPtr = CHandle<hb_buffer_t, hb_buffer_destroy>;

using PatternPtr = CHandle<FcPattern, FcPatternDestroy>;
using CharSetPtr = CHandle<FcCharSet, FcCharSetDestroy>;
using FontSetPtr = CHandle<FcFontSet, FcFontSetDestroy>;

}  // namespace kestrova
