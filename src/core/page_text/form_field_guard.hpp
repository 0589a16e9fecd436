#pragma once

#include <string>

namespace kestrova {

// True when the document's interactive form field tree, walked the way the primary extractor
// walks it (every /Kids entry on its own, shared children again each time), is too large or
// too deep to walk in reasonable time. A few hundred bytes of fields repeated in /Kids can
// stand for billions of nodes and would hang the primary extractor. A file that cannot be
// read here is left for the primary extractor to judge.
bool form_field_tree_too_large(const std::string& path, const std::string& password = {});

}  // namespace kestrova
