#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kestrova {

struct ConvertRequest {
    std::string feature;
    std::vector<std::string> input;
    std::string outputDir;
    std::optional<std::string> outputName;
    std::unordered_map<std::string, nlohmann::json> options;
};

struct ConvertResult {
    std::vector<std::string> outputs;
    std::string log;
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

// {"outputs":[...],"log":"..."} with the keys in that order.
std::string to_json_text(const ConvertResult& result);
nlohmann::ordered_json to_json(const ConvertResult& result);

// Typed option lookups: a value of another JSON type counts as absent.
std::optional<std::string> option_string(const ConvertRequest& request, std::string_view key);
std::optional<double> option_number(const ConvertRequest& request, std::string_view key);

}  // namespace kestrova
