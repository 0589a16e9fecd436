#pragma once

#include <string>
#include <vector>

namespace kestrova::testing {

// The feature ids of features/features.json in the file's order, read from the file itself.
std::vector<std::string> manifest_feature_ids();

}  // namespace kestrova::testing
