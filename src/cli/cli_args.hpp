#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "service/convert_request.hpp"

namespace kestrova::cli {

struct CliOptions {
    enum class Action { Convert, List, Help, Version } action = Action::Convert;
    std::optional<ConvertRequest> request;    // FEATURE form
    std::optional<std::string> request_file;  // --request FILE|-
    bool json = false;
    bool events = false;
};

// A command line or request file the CLI cannot use: exit status 2, unlike a failed conversion.
class UsageError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Throws UsageError with a usage message on a bad command line.
CliOptions parse_cli_args(const std::vector<std::string>& args);

const char* usage_text();

}  // namespace kestrova::cli
