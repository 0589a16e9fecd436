/*
 * Turns the command-line words into CliOptions in two stages. One pass sorts each word into a
 * positional, a flag or an option value, and then the FEATURE form is checked and built into a
 * ConvertRequest. Each --option VALUE is stored twice, once parsed as JSON and once as written, so
 * that keep_text_options_as_text can restore the written text for options the feature's spec does
 * not mark as numbers. List, Help and Version return before any form check, and --request excludes
 * every FEATURE-form argument.
 */
#include "cli/cli_args.hpp"

#include <stdexcept>

#include "service/feature_manifest.hpp"

namespace kestrova::cli {
namespace {

// VALUE is JSON when it parses as JSON (every_n=2 gives 2), else a plain string.
nlohmann::json option_value(const std::string& text) {
    // With no callback and exceptions off, parse returns a discarded value instead of throwing, so
    // any text that is not JSON falls back to a string. For example, mode=single gives the string
    // "single", and a bare key= gives the empty string.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json(text) : parsed;
}

// The feature reads its select and text options as text, so for those a VALUE that parses as
// something else is meant as written: dpi=300 is the choice "300", pages=3 the range "3".
void keep_text_options_as_text(ConvertRequest& request,
                               const std::unordered_map<std::string, std::string>& written) {
    // An id with no spec keeps its options exactly as option_value parsed them.
    const FeatureSpec* feature = find_feature_spec(request.feature);
    if (!feature) return;
    for (const OptionSpec& option : feature->options) {
        // Only Number options keep their parsed JSON value; every other option type gets its
        // written string back.
        if (option.type == OptionType::Number) continue;
        const auto value = request.options.find(std::string(option.key));
        // Options the user did not give, and those already strings, need nothing. The at below
        // cannot miss, because every key in request.options came from the same --option that
        // filled written.
        if (value == request.options.end() || value->second.is_string()) continue;
        // For example, pages=3 was parsed as the number 3 and is replaced here by the string "3".
        value->second = written.at(value->first);
    }
}

}  // namespace

const char* usage_text() {
    return "Usage:\n"
           "  kestrova-cli FEATURE INPUT... -o OUTDIR [--name NAME] [--option KEY=VALUE]... "
           "[--json] [--events]\n"
           "  kestrova-cli --request FILE|- [--json] [--events]\n"
           "  kestrova-cli --list [--json]\n"
           "\n"
           "Converts documents on this machine with the same engine as the Kestrova window.\n"
           "\n"
           "Options:\n"
           "  -o, --output DIR      output folder (created when missing)\n"
           "  --name NAME           output name (pdf2word)\n"
           "  --option KEY=VALUE    feature option; VALUE is read as JSON when it parses,\n"
           "                        else as text (every_n=2, mode=single, pages=1-3);\n"
           "                        options that take text always get it (dpi=300)\n"
           "  --request FILE|-      read one ConvertRequest JSON object from FILE or stdin\n"
           "  --json                print the result as the window receives it\n"
           "  --events              print every progress event as a JSON line on stdout\n"
           "  --list                print the feature ids; with --json, each with the file\n"
           "                        types it accepts and whether it joins its inputs\n"
           "  --version, --help\n"
           "\n"
           "Exit status: 0 success, 1 conversion failed, 2 usage error.\n";
}

CliOptions parse_cli_args(const std::vector<std::string>& args) {
    CliOptions options;
    std::vector<std::string> positional;
    std::optional<std::string> output_dir;
    std::optional<std::string> name;
    std::unordered_map<std::string, nlohmann::json> feature_options;
    std::unordered_map<std::string, std::string> written_options;  // each VALUE as given

    // value_of advances i past the value it returns, so the loop does not read that value again as
    // an option. A flag that is the last word has no value and raises UsageError.
    auto value_of = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
        return args[++i];
    };

    bool only_positional = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Words that do not start with '-', the empty word, a lone "-" and everything after "--"
        // are all positional.
        if (only_positional || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
        } else if (arg == "--") {
            // After this, words such as -o are taken as inputs, not options.
            only_positional = true;
        } else if (arg == "-o" || arg == "--output") {
            output_dir = value_of(i);
        } else if (arg == "--name") {
            name = value_of(i);
        } else if (arg == "--option") {
            const std::string& pair = value_of(i);
            const auto eq = pair.find('=');
            // An '=' at position 0 means an empty KEY, which is rejected; an empty VALUE is
            // allowed.
            if (eq == std::string::npos || eq == 0) {
                throw UsageError("--option expects KEY=VALUE, got \"" + pair + "\"");
            }
            // A repeated KEY keeps its last VALUE, and it does so in both maps alike.
            feature_options[pair.substr(0, eq)] = option_value(pair.substr(eq + 1));
            written_options[pair.substr(0, eq)] = pair.substr(eq + 1);
        } else if (arg == "--request") {
            options.request_file = value_of(i);
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--events") {
            options.events = true;
        } else if (arg == "--list") {
            // The last of --list, --help and --version wins, since each overwrites action.
            options.action = CliOptions::Action::List;
        } else if (arg == "--help" || arg == "-h") {
            options.action = CliOptions::Action::Help;
        } else if (arg == "--version") {
            options.action = CliOptions::Action::Version;
        } else {
            throw UsageError("unknown option " + arg);
        }
    }

    // Other actions ignore the convert arguments, so --list given together with FEATURE or -o is
    // not an error.
    if (options.action != CliOptions::Action::Convert) return options;
    if (options.request_file) {
        // --json and --events may still go with --request; only the parts of the FEATURE form are
        // excluded.
        if (!positional.empty() || output_dir || name || !feature_options.empty()) {
            throw UsageError("--request cannot be combined with FEATURE, INPUT or -o");
        }
        return options;
    }
    if (positional.empty()) throw UsageError("missing FEATURE");
    if (!output_dir) throw UsageError("missing -o OUTDIR");

    ConvertRequest request;
    request.feature = positional.front();
    // Every word after FEATURE is an input; having no input at all is not rejected here.
    request.input.assign(positional.begin() + 1, positional.end());
    request.outputDir = *output_dir;
    request.outputName = name;
    request.options = std::move(feature_options);
    // This must follow the move into request.options, because it edits that map in place.
    keep_text_options_as_text(request, written_options);
    options.request = std::move(request);
    return options;
}

}  // namespace kestrova::cli
