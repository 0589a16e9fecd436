#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "service/convert_request.hpp"
#include "service/converter.hpp"
#include "service/progress.hpp"

namespace kestrova {

// How a run of several inputs names each file's outputs.
struct BatchNaming {
    // The converter numbers a user-given output name "_1", "_2"... by input position.
    bool numbers_output_name = false;
};

// The suffix each input's output base gets, in input order, with the log note for a renamed
// one. An input whose stem an earlier input already has gets the first "_2", "_3"... that is
// no other input's stem and not yet given, so no file of the run overwrites another's output.
struct PlannedName {
    std::string base_suffix;
    std::string log_note;  // empty unless renamed
};
std::vector<PlannedName> plan_output_names(const ConvertRequest& request,
                                           const BatchNaming& naming);

// min(cores, 4), at least 1 and never more than the files.
std::size_t batch_worker_count(std::size_t files);

// Converts every input as if it were the only one, on up to `workers` threads. Events reach
// the sink in input order: file k of n owns the span [100(k-1)/n, 100k/n] and its messages
// gain "[k/n] ". When any file fails, throws ConversionError naming each failed file, how
// many were written and their outputs; nothing written is removed.
ConvertResult run_batch(const ConvertRequest& request, ConverterFn run, const BatchNaming& naming,
                        const ProgressSink& sink, std::size_t workers);

}  // namespace kestrova
