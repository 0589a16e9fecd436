/*
 * Drives run_batch with a scripted converter whose input string is its own script, so the timing
 * and failure of each file are controlled. The tests check that events, outputs, logs and per-file
 * results keep input order whatever order the workers finish in. They also check how each file's
 * progress maps into its slice of the batch and how failures gather into one error. Finally they
 * check how plan_output_names picks suffixes and log notes for repeated stems and for output
 * names.
 */
#include "service/batch_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/error_text.hpp"

namespace kestrova {
namespace {

// A converter whose input text is its script: "<ms>" sleeps that long between its two events,
// "fail" throws after its first event.
ConvertResult scripted_converter(const ConvertRequest& request, const std::string& /*task_id*/,
                                 const ProgressSink& sink) {
    const std::string& input = request.input.at(0);
    sink.report(40, "start " + input);
    if (input == "fail") throw ConversionError("boom\nsecond line");
    // Any input other than "fail" must be a number of milliseconds, since std::stoi throws on
    // anything else.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(input)));
    // Reporting 20 after 40 checks that the batch holds its progress instead of going back.
    sink.report(20, "back " + input);  // a file may go back; the run must not
    sink.report(100, "end " + input);
    // The output name takes the base suffix the batch planned for this input, which is empty when
    // its stem is unique.
    return ConvertResult{{"out/" + input + request.naming.base_suffix}, "log " + input};
}

struct Recorded {
    std::vector<ProgressEvent> events;
    ProgressSink sink() {
        return ProgressSink([this](const ProgressEvent& e) { events.push_back(e); }, "task");
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.message);
        return out;
    }
    std::vector<int> percents() const {
        std::vector<int> out;
        for (const auto& e : events) out.push_back(e.progress);
        return out;
    }
};

ConvertRequest request_of(std::vector<std::string> inputs) {
    ConvertRequest request;
    request.feature = "test";
    request.input = std::move(inputs);
    request.outputDir = "out";
    return request;
}

TEST(BatchRunnerTest, EventsAndOutputsKeepInputOrderWhenLaterFilesFinishFirst) {
    // The first file is the slowest, so with three workers it finishes last.
    for (const std::size_t workers : {1u, 3u}) {
        Recorded recorded;
        const ProgressSink sink = recorded.sink();
        // With 1 worker the files run in order. With 3 workers, file 1's 120 ms sleep makes it
        // finish last, yet its events must still come first.
        const ConvertResult result =
            run_batch(request_of({"120", "0", "30"}), &scripted_converter, {}, sink, workers);
        EXPECT_EQ(recorded.messages(),
                  (std::vector<std::string>{"[1/3] start 120", "[1/3] back 120", "[1/3] end 120",
                                            "[2/3] start 0", "[2/3] back 0", "[2/3] end 0",
                                            "[3/3] start 30", "[3/3] back 30", "[3/3] end 30"}))
            << workers;
        // File k owns [100(k-1)/3, 100k/3]; the drops inside a file are held at the high mark.
        EXPECT_EQ(recorded.percents(), (std::vector<int>{13, 13, 33, 46, 46, 66, 80, 80, 100}))
            << workers;
        EXPECT_EQ(result.outputs, (std::vector<std::string>{"out/120", "out/0", "out/30"}));
        EXPECT_EQ(result.log, "log 120\nlog 0\nlog 30");
        ASSERT_TRUE(result.files.has_value());
        ASSERT_EQ(result.files->size(), 3u);
        EXPECT_EQ((*result.files)[2].input, "30");
        EXPECT_EQ((*result.files)[2].outputs, (std::vector<std::string>{"out/30"}));
    }
}

TEST(BatchRunnerTest, FailedFilesAreListedWithWhatWasWritten) {
    Recorded recorded;
    const ProgressSink sink = recorded.sink();
    const std::string error = testing::error_text_of([&] {
        // This runs two workers with two failures. The failing inputs report only their start
        // before throwing, and the other inputs still finish.
        run_batch(request_of({"0", "fail", "10", "fail"}), &scripted_converter, {}, sink, 2);
    });
    // Each failure's full multi-line message follows its input name, then comes the success count,
    // then the outputs actually written.
    EXPECT_EQ(error,
              "fail: boom\nsecond line\n"
              "fail: boom\nsecond line\n"
              "已完成 2 / 4 个文件\n"
              "out/0\nout/10");
    // The files after a failure still ran and reported in order.
    EXPECT_EQ(recorded.messages(),
              (std::vector<std::string>{"[1/4] start 0", "[1/4] back 0", "[1/4] end 0",
                                        "[2/4] start fail", "[3/4] start 10", "[3/4] back 10",
                                        "[3/4] end 10", "[4/4] start fail"}));
}

TEST(BatchRunnerTest, RepeatedStemsGetTheirOwnSuffix) {
    struct Case {
        const char* what;
        std::vector<std::string> inputs;
        std::optional<std::string> output_name;
        bool numbers_output_name;
        std::vector<std::string> suffixes;
        std::vector<std::string> notes;
    };
    // A note names the earlier input whose stem clashes and the suffix given.
    const std::string renamed_after_1 = "（与第 1 个文件同名，输出名加 ";
    const std::vector<Case> cases = {
        {"distinct stems",
         {"a/x.pdf", "a/y.pdf", "z.PDF"},
         std::nullopt,
         false,
         {"", "", ""},
         {"", "", ""}},
        {"same stem in other folders",
         {"a/x.pdf", "b/x.pdf", "c/x.dxf"},
         std::nullopt,
         false,
         {"", "_2", "_3"},
         {"", renamed_after_1 + "_2）", renamed_after_1 + "_3）"}},
        {"suffix that is another input's stem",
         {"a/x.pdf", "b/x.pdf", "x_2.pdf"},
         std::nullopt,
         false,
         {"", "_3", ""},
         {"", renamed_after_1 + "_3）", ""}},
        {"the same path twice",
         {"x.pdf", "x.pdf"},
         std::nullopt,
         false,
         {"", "_2"},
         {"", renamed_after_1 + "_2）"}},
        {"no usable file name",
         {"a/", "b/..", "c.pdf"},
         std::nullopt,
         false,
         {"", "_2", ""},
         {"", renamed_after_1 + "_2）", ""}},
        {"named outputs are numbered",
         {"a/x.pdf", "b/x.pdf", "y.pdf"},
         " Report.docx ",
         true,
         {"_1", "_2", "_3"},
         {"", "", ""}},
        {"a blank name falls back to stems",
         {"a/x.pdf", "b/x.pdf"},
         "  ",
         true,
         {"", "_2"},
         {"", renamed_after_1 + "_2）"}},
        {"a name the feature does not read",
         {"a/x.pdf", "b/x.pdf"},
         "Report",
         false,
         {"", "_2"},
         {"", renamed_after_1 + "_2）"}},
    };
    // In the third case the second x would get _2, but x_2 is already the third input's stem, so
    // it takes _3. In "no usable file name", a/ and b/.. have no stem and end up sharing one name,
    // so b/.. gets _2. An output name counts only when the feature numbers it and it is not blank
    // after trimming; then the inputs get _1, _2 and _3 with no notes.
    for (const auto& c : cases) {
        ConvertRequest request = request_of(c.inputs);
        request.outputName = c.output_name;
        const auto plan = plan_output_names(request, BatchNaming{c.numbers_output_name});
        ASSERT_EQ(plan.size(), c.inputs.size()) << c.what;
        for (std::size_t k = 0; k < plan.size(); ++k) {
            EXPECT_EQ(plan[k].base_suffix, c.suffixes[k]) << c.what << " #" << k + 1;
            EXPECT_EQ(plan[k].log_note, c.notes[k]) << c.what << " #" << k + 1;
        }
    }
}

}  // namespace
}  // namespace kestrova
