/*
 * Entry point of the command-line converter. It parses the arguments, answers help, version and
 * list directly, and for a conversion builds or reads the request and runs it. Progress is shown
 * either as a bar on stderr or as JSON lines on stdout. The outcome maps to exit status 0, 1, 2 or
 * 128 plus a signal number. StopSignals is constructed inside run just before run_conversion, in
 * keeping with its rule to exist before other threads start.
 */
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <system_error>

#include "app_info.hpp"
#include "cli/cli_args.hpp"
#include "cli/progress_bar.hpp"
#include "cli/stop_signals.hpp"
#include "core/common/file_handle.hpp"
#include "core/common/heap_tuning.hpp"
#include "service/converter_registry.hpp"
#include "service/dispatcher.hpp"
#include "service/feature_manifest.hpp"

namespace {

using namespace kestrova;

std::string read_request_text(const std::string& file) {
    // "-" means the whole of standard input is read as the request. A file that cannot be read
    // raises UsageError, which run turns into status 2.
    if (file == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    std::string text = read_whole_file(file, ec);
    if (ec) throw cli::UsageError("cannot read request file " + file);
    return text;
}

// What a script needs to drive every feature: the id, the accepted file types and whether all
// inputs make one output.
std::string feature_list_json() {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& feature : feature_table()) {
        nlohmann::json accept = nlohmann::json::array();
        // A feature in the table that has no spec is still listed, with an empty accept array.
        if (const FeatureSpec* entry = find_feature_spec(feature.id)) {
            for (const auto type : entry->accept) accept.push_back(type);
        }
        list.push_back(
            {{"id", feature.id}, {"accept", accept}, {"joinsInputs", feature.joins_inputs}});
    }
    return list.dump();
}

int run(const cli::CliOptions& options) {
    ConvertRequest request;
    if (options.request_file) {
        try {
            request = parse_convert_request(read_request_text(*options.request_file));
        } catch (const cli::UsageError& e) {
            // An unreadable file is a usage error; a malformed request fails like the command.
            std::cerr << e.what() << '\n';
            return 2;
        } catch (const std::exception& e) {
            std::cerr << e.what() << '\n';
            return 1;
        }
    } else {
        request = *options.request;
    }

    // The bar is drawn only when stderr is a terminal and --events is off, so piped stderr gets no
    // escape codes and event lines replace the bar.
    cli::ProgressBar bar(!options.events && isatty(STDERR_FILENO));
    EventEmitter emit = [&](const ProgressEvent& event) {
        if (options.events) {
            // Each line is flushed as it is written, so a reading process gets every event as it
            // happens.
            std::cout << to_json_text(event) << '\n' << std::flush;
        } else {
            bar.update(event);
        }
    };
    CancelFlag cancel;
    const cli::StopSignals signals(cancel);
    const ConvertAnswer answer = run_conversion(request, emit, &cancel);
    // finish clears the bar line before any error or result is printed.
    bar.finish();

    if (answer.cancelled) {
        std::cerr << answer.error << '\n';
        // A cancelled run exits with 128 plus the signal that stopped it. When no signal was
        // received, received gives 0 and the status is 128.
        return cli::exit_status_for(signals.received());
    }
    if (!answer.ok()) {
        std::cerr << answer.error << '\n';
        return 1;
    }
    if (options.json) {
        std::cout << to_json_text(*answer.result) << '\n';
    } else {
        // Plain mode prints one output path per line, followed by the log.
        for (const auto& path : answer.result->outputs) std::cout << path << '\n';
        std::cout << answer.result->log << '\n';
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    kestrova::keep_freed_heap_for_reuse();
    cli::CliOptions options;
    try {
        options = cli::parse_cli_args(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const cli::UsageError& e) {
        std::cerr << "kestrova-cli: " << e.what() << "\n\n" << cli::usage_text();
        return 2;
    }
    switch (options.action) {
        case cli::CliOptions::Action::Help:
            std::cout << cli::usage_text();
            return 0;
        case cli::CliOptions::Action::Version:
            std::cout << app_info::product_name << ' ' << app_info::version << '\n';
            return 0;
        case cli::CliOptions::Action::List:
            if (options.json) {
                std::cout << feature_list_json() << '\n';
                return 0;
            }
            for (const auto& feature : feature_table()) std::cout << feature.id << '\n';
            return 0;
        case cli::CliOptions::Action::Convert:
            return run(options);
    }
    // Not reached for the four enum values; it gives every path a return value.
    return 2;
}
