#include "service/convert_request.hpp"

#include <stdexcept>

#include "core/common/conversion_error.hpp"
#include "core/common/wire_json.hpp"

namespace kestrova {
namespace {

using nlohmann::json;

// The stock parser keeps the last of two equal keys; a request must not be ambiguous.
json parse_rejecting_duplicates(std::string_view text) {
    std::vector<std::vector<std::string>> seen_keys;
    std::string duplicate;
    json::parser_callback_t callback = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
        switch (event) {
            case json::parse_event_t::object_start:
                seen_keys.emplace_back();
                break;
            case json::parse_event_t::object_end:
                seen_keys.pop_back();
                break;
            case json::parse_event_t::key: {
                auto key = parsed.get<std::string>();
                auto& keys = seen_keys.back();
                for (const auto& k : keys) {
                    if (k == key && duplicate.empty()) duplicate = key;
                }
                keys.push_back(std::move(key));
                break;
            }
            default:
                break;
        }
        return true;
    };
    json value = json::parse(text.begin(), text.end(), callback);
    if (!duplicate.empty()) {
        throw std::invalid_argument("duplicate key \"" + duplicate + "\" in request");
    }
    return value;
}

const json& required(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) throw std::invalid_argument(std::string("missing field `") + key + "`");
    return *it;
}

std::string as_string(const json& value, const char* key) {
    if (!value.is_string()) {
        throw std::invalid_argument(std::string("invalid type for `") + key +
                                    "`: expected a string, found " + value.type_name());
    }
    return value.get<std::string>();
}

}  // namespace

ConvertRequest convert_request_from_json(const json& value) {
    if (!value.is_object()) {
        throw std::invalid_argument(std::string("invalid type: expected a request object, found ") +
                                    value.type_name());
    }
    ConvertRequest request;
    request.feature = as_string(required(value, "feature"), "feature");

    const json& input = required(value, "input");
    if (!input.is_array()) {
        throw std::invalid_argument(
            std::string("invalid type for `input`: expected an array, found ") + input.type_name());
    }
    for (const auto& item : input) request.input.push_back(as_string(item, "input"));

    request.outputDir = as_string(required(value, "outputDir"), "outputDir");

    if (auto it = value.find("outputName"); it != value.end() && !it->is_null()) {
        request.outputName = as_string(*it, "outputName");
    }
    if (auto it = value.find("options"); it != value.end()) {
        if (!it->is_object()) {
            throw std::invalid_argument(
                std::string("invalid type for `options`: expected an object, found ") +
                it->type_name());
        }
        for (const auto& [key, option] : it->items()) request.options.emplace(key, option);
    }
    return request;
}

ConvertRequest parse_convert_request(std::string_view json_text) {
    return convert_request_from_json(parse_rejecting_duplicates(json_text));
}

ConvertRequest parse_convert_args(std::string_view args_json) {
    const json args = parse_rejecting_duplicates(args_json);
    if (!args.is_object()) {
        throw std::invalid_argument(
            std::string("invalid type: expected command arguments, found ") + args.type_name());
    }
    return convert_request_from_json(required(args, "req"));
}

void reject_nul_in_paths(const ConvertRequest& request) {
    const auto check = [](std::string_view path, std::string_view field) {
        if (path.find('\0') != std::string_view::npos) {
            throw ConversionError("路径中含有空字符（NUL）：" + std::string(field));
        }
    };
    for (const std::string& input : request.input) check(input, "input");
    check(request.outputDir, "outputDir");
    if (request.outputName) check(*request.outputName, "outputName");
}

nlohmann::ordered_json to_json(const ConvertResult& result) {
    nlohmann::ordered_json j;
    j["outputs"] = result.outputs;
    j["log"] = result.log;
    if (result.files) {
        auto& files = j["files"] = nlohmann::ordered_json::array();
        for (const FileOutputs& file : *result.files) {
            nlohmann::ordered_json entry;
            entry["input"] = file.input;
            entry["outputs"] = file.outputs;
            files.push_back(std::move(entry));
        }
    }
    return j;
}

std::string to_json_text(const ConvertResult& result) {
    return to_wire_text(to_json(result));
}

std::optional<std::string> option_string(const ConvertRequest& request, std::string_view key) {
    auto it = request.options.find(std::string(key));
    if (it == request.options.end() || !it->second.is_string()) return std::nullopt;
    return it->second.get<std::string>();
}

std::string pdf_password(const ConvertRequest& request) {
    return option_string(request, "password").value_or("");
}

std::optional<double> option_number(const ConvertRequest& request, std::string_view key) {
    auto it = request.options.find(std::string(key));
    if (it == request.options.end() || !it->second.is_number()) return std::nullopt;
    return it->second.get<double>();
}

}  // namespace kestrova
