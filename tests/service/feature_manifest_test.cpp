#include "service/feature_manifest.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

TEST(FeatureManifestTest, DeclaredOptionsOfTheWrongTypeCountAsAbsent) {
    struct Case {
        const char* feature;
        const char* key;
        nlohmann::json value;
        bool kept;
    };
    const Case cases[] = {
        {"pdfsplit", "every_n", 3, true},
        {"pdfsplit", "every_n", 2.5, true},
        {"pdfsplit", "every_n", "3", false},
        {"pdfsplit", "mode", "range", true},
        {"pdfsplit", "mode", 1, false},
        {"pdfsplit", "pages", nullptr, false},
        {"cad2pdf", "page_size", nlohmann::json::array({"a3"}), false},
        {"caj2pdf", "caj2pdf_bin", "/bin/true", true},
        {"caj2pdf", "caj2pdf_bin", false, false},
        // Keys the manifest does not declare reach the converter untouched.
        {"pdf2word", "anything", nlohmann::json::object(), true},
    };
    for (const Case& c : cases) {
        ConvertRequest request;
        request.feature = c.feature;
        request.options[c.key] = c.value;
        request.options["other"] = 7;
        const FeatureSpec* manifest_entry = find_feature_spec(c.feature);
        ASSERT_NE(manifest_entry, nullptr) << c.feature;
        const ConvertRequest typed = with_typed_options(request, *manifest_entry);
        EXPECT_EQ(typed.options.count(c.key), c.kept ? 1U : 0U)
            << c.feature << " " << c.key << " = " << c.value.dump();
        EXPECT_EQ(typed.options.at("other"), 7);
    }
}

TEST(FeatureManifestTest, LookupIsExactAndCaseSensitive) {
    ASSERT_NE(find_feature_spec("pdfsplit"), nullptr);
    EXPECT_FALSE(find_feature_spec("pdfsplit")->multiple);
    EXPECT_EQ(find_feature_spec("PDFSPLIT"), nullptr);
    EXPECT_EQ(find_feature_spec(""), nullptr);
}

}  // namespace
}  // namespace kestrova
