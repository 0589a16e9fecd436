/*
 * Checks how a conversion request is read and written. parse_convert_request reads request JSON
 * into a ConvertRequest, parse_convert_args first unwraps it from a "req" member, and
 * option_string and option_number read typed values out of the options object. The tests pin the
 * exact error text for missing fields, wrong types, duplicate keys and malformed JSON, and the key
 * order to_json_text uses for a ConvertResult.
 */
#include <gtest/gtest.h>

#include "service/convert_request.hpp"
#include "support/error_text.hpp"

namespace kestrova {
namespace {

TEST(ConvertRequestTest, ReadsAllFields) {
    const auto request = parse_convert_request(R"({
        "feature": "pdfsplit", "input": ["/a.pdf", "/b.pdf"], "outputDir": " /out ",
        "outputName": "Report", "options": {"mode": "single", "every_n": 3}, "extra": true})");
    EXPECT_EQ(request.feature, "pdfsplit");
    EXPECT_EQ(request.input, (std::vector<std::string>{"/a.pdf", "/b.pdf"}));
    EXPECT_EQ(request.outputDir, " /out ");  // used exactly as received
    EXPECT_EQ(request.outputName, "Report");
    EXPECT_EQ(option_string(request, "mode"), "single");
    // The JSON integer 3 comes back as the double 3.0, so option_number yields every number as a
    // double.
    EXPECT_EQ(option_number(request, "every_n"), 3.0);
}

TEST(ConvertRequestTest, OptionalKeysMayBeAbsentOrNull) {
    // An outputName of null counts the same as one left out, and absent options leave the options
    // empty.
    const auto request = parse_convert_request(
        R"({"feature":"pdf2word","input":[],"outputDir":"o","outputName":null})");
    EXPECT_FALSE(request.outputName.has_value());
    EXPECT_TRUE(request.options.empty());
    EXPECT_TRUE(request.input.empty());
}

TEST(ConvertRequestTest, RejectsMalformedRequests) {
    // Each message names the key and the JSON type actually found; an array element of the wrong
    // type is reported under the array's own key. Duplicate keys are refused at the top level and
    // inside options alike, a top level that is not an object gets its own wording, and a syntax
    // error passes nlohmann::json's parse_error text through whole, position included.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"input":[],"outputDir":"o"})", "missing field `feature`"},
        {R"({"feature":"pdf2word","outputDir":"o"})", "missing field `input`"},
        {R"({"feature":"pdf2word","input":[]})", "missing field `outputDir`"},
        {R"({"feature":1,"input":[],"outputDir":"o"})",
         "invalid type for `feature`: expected a string, found number"},
        {R"({"feature":"pdf2word","input":"a.pdf","outputDir":"o"})",
         "invalid type for `input`: expected an array, found string"},
        {R"({"feature":"pdf2word","input":[1],"outputDir":"o"})",
         "invalid type for `input`: expected a string, found number"},
        {R"({"feature":"pdf2word","input":[],"outputDir":"o","outputName":3})",
         "invalid type for `outputName`: expected a string, found number"},
        {R"({"feature":"pdf2word","input":[],"outputDir":"o","options":[]})",
         "invalid type for `options`: expected an object, found array"},
        {R"({"feature":"pdf2word","feature":"pdf2ppt","input":[],"outputDir":"o"})",
         "duplicate key \"feature\" in request"},
        {R"({"feature":"pdf2word","input":[],"outputDir":"o","options":{"a":1,"a":2}})",
         "duplicate key \"a\" in request"},
        {R"([])", "invalid type: expected a request object, found array"},
        {R"({"feature":"pdf2word",)",
         "[json.exception.parse_error.101] parse error at line 1, column 23: syntax error while "
         "parsing object key - unexpected end of input; expected string literal"},
    };
    for (const auto& [json_text, message] : cases) {
        // A copy the lambda can capture: clang 14 cannot capture structured bindings.
        const std::string text(json_text);
        // error_text_of yields the text of what the lambda raises, and the whole text must match.
        EXPECT_EQ(testing::error_text_of([&] { parse_convert_request(text); }), message) << text;
    }
}

TEST(ConvertRequestTest, DuplicateKeysInSeparateObjectsAreFine) {
    // Keys need to be unique only within one object: "feature" may appear again as a key inside
    // options and once more nested below it.
    EXPECT_NO_THROW(parse_convert_request(
        R"({"feature":"pdfsplit","input":[],"outputDir":"o","options":{"feature":{"feature":1}}})"));
}

TEST(ConvertRequestTest, ArgsWrapperIsRequired) {
    // The request must sit under "req": a wrapper named "request" counts as req missing, and a
    // second "req" is refused even though the first one held a valid request.
    EXPECT_EQ(parse_convert_args(R"({"req":{"feature":"x","input":[],"outputDir":"o"}})").feature,
              "x");
    EXPECT_EQ(testing::error_text_of([] { parse_convert_args(R"({"request":{}})"); }),
              "missing field `req`");
    EXPECT_EQ(
        testing::error_text_of([] {
            parse_convert_args(R"({"req":{"feature":"x","input":[],"outputDir":"o"},"req":1})");
        }),
        "duplicate key \"req\" in request");
    // Arguments that are not an object get a wording of their own, separate from the one for a
    // request.
    EXPECT_EQ(testing::error_text_of([] { parse_convert_args("[]"); }),
              "invalid type: expected command arguments, found array");
}

TEST(ConvertRequestTest, TypedOptionLookups) {
    const auto request = parse_convert_request(R"({"feature":"f","input":[],"outputDir":"o",
        "options":{"s":"3","i":2,"r":2.5,"b":true,"n":null,"a":[1],"o":{}}})");
    EXPECT_EQ(option_string(request, "s"), "3");
    EXPECT_EQ(option_number(request, "i"), 2.0);
    EXPECT_EQ(option_number(request, "r"), 2.5);
    // The lookups never convert: option_string yields only JSON strings and option_number only
    // numbers, so the string "3" is no number and 2 is no string. Booleans, null, arrays, objects
    // and absent keys all give nullopt.
    for (const char* key : {"i", "r", "b", "n", "a", "o", "missing"}) {
        EXPECT_FALSE(option_string(request, key).has_value()) << key;
    }
    for (const char* key : {"s", "b", "n", "a", "o", "missing"}) {
        EXPECT_FALSE(option_number(request, key).has_value()) << key;
    }
}

TEST(ConvertResultTest, SerialisesOutputsBeforeLog) {
    // outputs comes before log, and the quotes and newline inside strings are escaped.
    EXPECT_EQ(to_json_text(ConvertResult{{"/o/a.pdf", "/o/b \"x\".pdf"}, "done\n2"}),
              R"({"outputs":["/o/a.pdf","/o/b \"x\".pdf"],"log":"done\n2"})");
}

}  // namespace
}  // namespace kestrova
