#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

// How one file of a several-input run names its outputs, so that files of one run never take
// each other's names. Set by the batch runner; not part of the JSON request.
struct OutputNaming {
    // Appended to the base every output name is built from ("x" + "_2" gives "x_2.xlsx").
    std::string base_suffix;
};

struct ConvertRequest {
    std::string feature;
    std::vector<std::string> input;
    std::string outputDir;
    std::optional<std::string> outputName;
    std::unordered_map<std::string, nlohmann::json> options;
    OutputNaming naming = {};
};

// The outputs made from one input of a several-input run.
struct FileOutputs {
    std::string input;
    std::vector<std::string> outputs;
};

struct ConvertResult {
    std::vector<std::string> outputs;
    std::string log;
    // Only for a run of several inputs, in input order; a single input's answer has no "files".
    std::optional<std::vector<FileOutputs>> files = std::nullopt;
};

// Reads a request from JSON text. Missing keys, wrong types and duplicate keys throw
// std::exception whose what() is the reader's message.
ConvertRequest parse_convert_request(std::string_view json_text);
// Reads the command's argument object {"req": {...}} with the same strictness.
ConvertRequest parse_convert_args(std::string_view args_json);
// The same from an already parsed value (duplicates cannot be seen any more).
ConvertRequest convert_request_from_json(const nlohmann::json& value);

// A NUL cannot be part of a file path: the OS would see the text cut short there and work on
// another file. Throws ConversionError "路径中含有空字符（NUL）：{field}" naming the first such
// field ("input", "outputDir" or "outputName").
void reject_nul_in_paths(const ConvertRequest& request);

// {"outputs":[...],"log":"..."} with the keys in that order, then "files" when present.
std::string to_json_text(const ConvertResult& result);
nlohmann::ordered_json to_json(const ConvertResult& result);

// Typed option lookups: a value of another JSON type counts as absent.
std::optional<std::string> option_string(const ConvertRequest& request, std::string_view key);
std::optional<double> option_number(const ConvertRequest& request, std::string_view key);

// The password that opens the request's encrypted PDFs; empty when none was given. It is only
// handed to the PDF readers: never written to a log, a message or a file.
std::string pdf_password(const ConvertRequest& request);

}  // namespace kestrova
