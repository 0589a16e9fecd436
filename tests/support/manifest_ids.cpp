/*
 * Reads the features manifest from the source tree at KESTROVA_SOURCE_DIR and returns each entry's
 * id in file order; a missing "features" array or "id" makes at() throw.
 */
#include "support/manifest_ids.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace kestrova::testing {

std::vector<std::string> manifest_feature_ids() {
    std::ifstream file(std::string(KESTROVA_SOURCE_DIR) + "/features/features.json");
    if (!file) throw std::runtime_error("cannot open features/features.json");
    const nlohmann::json manifest = nlohmann::json::parse(file);
    std::vector<std::string> ids;
    for (const auto& feature : manifest.at("features")) ids.push_back(feature.at("id"));
    return ids;
}

}  // namespace kestrova::testing
