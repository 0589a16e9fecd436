#pragma once

#include "core/common/cancel_flag.hpp"
#include "core/retypeset/recognised_page.hpp"

namespace kestrova {

// The OCR engine and the libraries it brings (25 of them, with their network and archive
// dependencies) live in a module of their own, loaded the first time a page is to be read,
// so that every other conversion starts without them.
inline constexpr const char* kRecogniserModule = "libkestrova-ocr.so";
// Where the module sits relative to the folder of the installed programs.
inline constexpr const char* kRecogniserModuleFolder = "lib/kestrova";
// The module's entry: sets *made to the module's engine_recognisers(cancel).
inline constexpr const char* kRecogniserModuleEntry = "kestrova_recognisers";
extern "C" {
using RecogniserModuleEntry = void (*)(const CancelFlag* cancel, RecogniserFactory* made);
}

}  // namespace kestrova
