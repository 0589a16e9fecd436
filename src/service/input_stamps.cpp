/*
 * Records each input's size and modification time before a converter runs and compares them
 * afterwards, so that a run whose inputs changed under it fails. run_with_stable_inputs takes the
 * stamps, calls the converter, then calls check with the run's outputs so that inputs the run
 * overwrote are excused. When an input changed, the outputs are deleted before the error is
 * rethrown.
 */
#include "service/input_stamps.hpp"

#include <system_error>

#include "core/common/cancel_flag.hpp"
#include "core/common/conversion_error.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Compares by file identity rather than by path text; an error, such as a missing file, counts as
// not the same.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

InputStamps::InputStamps(const std::vector<std::string>& inputs) {
    stamps_.reserve(inputs.size());
    for (const std::string& input : inputs) {
        Stamp stamp{input, std::nullopt, std::nullopt};
        std::error_code ec;
        // A failed query leaves the field empty, and check then skips this input.
        if (const std::uintmax_t size = fs::file_size(input, ec); !ec) stamp.size = size;
        if (const fs::file_time_type time = fs::last_write_time(input, ec); !ec) {
            stamp.modified = time;
        }
        stamps_.push_back(std::move(stamp));
    }
}

void InputStamps::check(const std::vector<std::string>& outputs) const {
    for (const Stamp& stamp : stamps_) {
        // An input the run could not even look at has failed it already.
        if (!stamp.size || !stamp.modified) continue;
        std::error_code size_error;
        std::error_code time_error;
        const std::uintmax_t size = fs::file_size(stamp.path, size_error);
        const fs::file_time_type time = fs::last_write_time(stamp.path, time_error);
        // Unlike at the start, a failed query now counts as a change, so a removed input is
        // reported.
        if (!size_error && !time_error && size == *stamp.size && time == *stamp.modified) continue;
        bool written_by_run = false;
        for (const std::string& output : outputs) {
            written_by_run = written_by_run || same_file(stamp.path, output);
        }
        // The first changed input that no output overwrote fails the run.
        if (!written_by_run) throw ConversionError("输入文件在转换过程中被修改：" + stamp.path);
    }
}

ConvertResult run_with_stable_inputs(ConverterFn run, const ConvertRequest& request,
                                     const ProgressSink& sink) {
    const InputStamps stamps(request.input);
    ConvertResult result;
    try {
        result = run(request, sink.task_id(), sink);
    } catch (const ConversionCancelled&) {
        throw;
    } catch (const std::exception&) {
        // A file cut short while read fails in the reader; the change is the cause to name.
        stamps.check({});
        throw;
    }
    try {
        stamps.check(result.outputs);
    } catch (const ConversionError&) {
        // Removal errors are ignored so that the ConversionError is the one rethrown.
        for (const std::string& output : result.outputs) {
            std::error_code ignored;
            fs::remove(output, ignored);
        }
        throw;
    }
    return result;
}

}  // namespace kestrova
