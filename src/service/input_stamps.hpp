#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "service/convert_request.hpp"
#include "service/converter.hpp"

namespace kestrova {

// Size and modification time of each input as the run starts. A file rewritten, cut short or
// removed while it is read gives a result made from two different files, which must not pass as
// a success.
class InputStamps {
  public:
    explicit InputStamps(const std::vector<std::string>& inputs);

    // Throws ConversionError "输入文件在转换过程中被修改：{path}" for the first input that is no
    // longer as it was, leaving out the files the run itself wrote (an output may replace an
    // input of the same run).
    void check(const std::vector<std::string>& outputs) const;

  private:
    struct Stamp {
        std::string path;
        std::optional<std::uintmax_t> size;
        std::optional<std::filesystem::file_time_type> modified;
    };
    std::vector<Stamp> stamps_;
};

// Runs the converter and checks its inputs afterwards; when one changed, the outputs are
// removed again and the run fails with the check's message, also when the converter failed.
ConvertResult run_with_stable_inputs(ConverterFn run, const ConvertRequest& request,
                                     const ProgressSink& sink);

}  // namespace kestrova
