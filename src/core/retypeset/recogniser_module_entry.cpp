// The one symbol the text recognition module exports; the program finds it with dlsym once the
// module is loaded (recogniser_module.cpp).
#if KESTROVA_WITH_OCR

#include "core/retypeset/recogniser_module.hpp"
#include "core/retypeset/text_recogniser.hpp"

extern "C" __attribute__((visibility("default"))) void kestrova_recognisers(
    const kestrova::CancelFlag* cancel, kestrova::RecogniserFactory* made) {
    *made = kestrova::engine_recognisers(cancel);
}

#endif
