/*
 * Checks find_feature_spec and with_typed_options against the feature manifest. The tests cover
 * three things: which request options of the wrong JSON type are dropped, when conditional options
 * receive their defaults, and that lookup matches ids exactly. Each table-driven test fills only
 * the feature and options of a ConvertRequest, looks up its manifest entry, and compares the typed
 * copy key by key.
 */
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
    // Integers and floats are both kept for every_n. Strings, null, arrays and booleans are
    // dropped wherever the manifest expects another type.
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
        // This undeclared key sits beside every case and must come through unchanged each time.
        request.options["other"] = 7;
        const FeatureSpec* manifest_entry = find_feature_spec(c.feature);
        ASSERT_NE(manifest_entry, nullptr) << c.feature;
        // The typed options come back in a separate request, and only that copy is checked.
        const ConvertRequest typed = with_typed_options(request, *manifest_entry);
        EXPECT_EQ(typed.options.count(c.key), c.kept ? 1U : 0U)
            << c.feature << " " << c.key << " = " << c.value.dump();
        EXPECT_EQ(typed.options.at("other"), 7);
    }
}

TEST(FeatureManifestTest, ConditionalOptionsTakeTheirDefaultWhileTheConditionHolds) {
    struct Case {
        const char* feature;
        nlohmann::json options;
        const char* key;
        nlohmann::json expected;  // null: absent
    };
    // The cases show that orientation gets its default only while layout is faithful, and every_n
    // gets 1 only in every mode.
    const Case cases[] = {
        {"cad2pdf", {{"layout", "faithful"}}, "orientation", "auto"},
        {"cad2pdf",
         {{"layout", "faithful"}, {"orientation", "portrait"}},
         "orientation",
         "portrait"},
        // A value of the wrong type is dropped first, then the default stands in.
        {"cad2pdf", {{"layout", "faithful"}, {"orientation", 3}}, "orientation", "auto"},
        {"cad2pdf", {{"layout", "basic"}}, "orientation", nullptr},
        {"cad2pdf", nlohmann::json::object(), "orientation", nullptr},
        // Unconditional options keep their absence: no layout is the basic layout.
        {"cad2pdf", nlohmann::json::object(), "layout", nullptr},
        {"cad2pdf", nlohmann::json::object(), "page_size", nullptr},
        {"pdfsplit", {{"mode", "every"}}, "every_n", 1},
        {"pdfsplit", {{"mode", "range"}}, "every_n", nullptr},
        {"pdfsplit", {{"mode", "range"}}, "pages", nullptr},  // a condition met, no default
    };
    for (const Case& c : cases) {
        ConvertRequest request;
        request.feature = c.feature;
        for (const auto& [key, value] : c.options.items()) request.options[key] = value;
        // The result is dereferenced without a null check, so every feature named in these cases
        // must exist in the manifest.
        const ConvertRequest typed = with_typed_options(request, *find_feature_spec(c.feature));
        const auto it = typed.options.find(c.key);
        if (c.expected.is_null()) {
            EXPECT_EQ(it, typed.options.end()) << c.feature << " " << c.options.dump();
        } else {
            ASSERT_NE(it, typed.options.end()) << c.feature << " " << c.options.dump();
            EXPECT_EQ(it->second, c.expected) << c.feature << " " << c.options.dump();
        }
    }
}

TEST(FeatureManifestTest, LookupIsExactAndCaseSensitive) {
    ASSERT_NE(find_feature_spec("pdfsplit"), nullptr);
    EXPECT_FALSE(find_feature_spec("pdfsplit")->multiple);
    // Upper-case and empty ids give null rather than any fallback entry.
    EXPECT_EQ(find_feature_spec("PDFSPLIT"), nullptr);
    EXPECT_EQ(find_feature_spec(""), nullptr);
}

}  // namespace
}  // namespace kestrova
