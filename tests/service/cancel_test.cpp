// Stopping a run: at any report before the end, a cancelled run ends with a "cancelled" event,
// answers "已取消" and leaves nothing in the output folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "service/batch_runner.hpp"
#include "service/dispatcher.hpp"
#include "service/running_conversions.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// An ASCII DXF with one LINE and one CIRCLE in its ENTITIES section, used as the cad2pdf input.
const char kDxf[] =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
    "0\nCIRCLE\n8\n0\n10\n50\n20\n25\n30\n0\n40\n20\n0\nENDSEC\n0\nEOF\n";

// Only direct entries are counted. A folder that was never made counts as 0, which is what a
// cancelled run must leave.
std::size_t entries_in(const fs::path& dir) {
    if (!fs::exists(dir)) return 0;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

struct RunOutcome {
    ConvertAnswer answer;
    std::vector<ProgressEvent> events;
};

// Runs the request; when stop_at is set, the cancel is asked for while event stop_at is sent.
RunOutcome run_with_cancel(const ConvertRequest& request, std::optional<std::size_t> stop_at) {
    CancelFlag flag;
    RunOutcome run;
    const EventEmitter emit = [&](const ProgressEvent& event) {
        // The cancel is requested before event stop_at is stored, so the flag is already set when
        // the report that sent that event returns.
        if (stop_at && run.events.size() == *stop_at) flag.request();
        run.events.push_back(event);
    };
    run.answer = run_conversion(request, emit, &flag);
    return run;
}

struct Case {
    const char* feature;
    const char* layout;  // nullptr: the basic layout
    std::vector<const char*> inputs;
};

TEST(CancelTest, AStopAtAnyReportLeavesNothing) {
    TempDir dir;
    testing::write_file(
        dir / "a.pdf",
        testing::make_text_pdf({{{"Alpha one", "Alpha two"}}, {{"Beta"}}, {{"Gamma", "Delta"}}}));
    testing::write_file(dir / "b.pdf", testing::make_text_pdf({{{"Second file"}}}));
    testing::write_file(dir / "d.dxf", kDxf);
    const std::vector<Case> cases = {
        {"pdf2word", nullptr, {"a.pdf"}},          {"pdf2word", "faithful", {"a.pdf"}},
        {"pdf2excel", nullptr, {"a.pdf"}},         {"pdf2excel", "faithful", {"a.pdf"}},
        {"pdf2ppt", nullptr, {"a.pdf"}},           {"pdf2ppt", "faithful", {"a.pdf"}},
        {"pdf2cad", nullptr, {"a.pdf"}},           {"pdf2scan", nullptr, {"a.pdf"}},
        {"pdf2ocr", nullptr, {"a.pdf"}},           {"cad2pdf", nullptr, {"d.dxf"}},
        {"cad2pdf", "faithful", {"d.dxf"}},        {"pdfsplit", nullptr, {"a.pdf"}},
        {"pdfmerge", nullptr, {"a.pdf", "b.pdf"}}, {"pdf2word", nullptr, {"a.pdf", "b.pdf"}},
    };
    // folder numbers the cases, so each whole run and each stopped run writes into a fresh folder
    // of its own.
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + (c.layout ? c.layout : "basic") + " " +
                     std::to_string(c.inputs.size()) + " input(s)");
        ConvertRequest request{c.feature, {}, "", std::nullopt, {}};
        for (const char* input : c.inputs) request.input.push_back((dir / input).string());
        if (c.layout) request.options["layout"] = c.layout;

        request.outputDir = (dir / ("whole-" + std::to_string(folder))).string();
        // An uncancelled run first counts the events and must have written something, so an empty
        // folder after a stop can only come from the cancel.
        const RunOutcome whole = run_with_cancel(request, std::nullopt);
        ASSERT_TRUE(whole.answer.ok()) << whole.answer.error;
        ASSERT_GT(entries_in(request.outputDir), 0u);

        // Event 0 is the dispatcher's start; the last is "done". A stop asked for at event k
        // must end the run when a report below 100 still follows.
        const std::size_t count = whole.events.size();
        // k stops before the final done event, because a cancel requested then has nothing left to
        // stop.
        for (std::size_t k = 0; k + 1 < count; ++k) {
            bool report_follows = false;
            // The final event is left out of this scan too. Any later event below 100 means the
            // converter still reports after k and so must notice the cancel.
            for (std::size_t j = k + 1; j + 1 < count; ++j) {
                report_follows = report_follows || whole.events[j].progress < 100;
            }
            request.outputDir =
                (dir / ("stop-" + std::to_string(folder) + "-" + std::to_string(k))).string();
            const RunOutcome stopped = run_with_cancel(request, k);
            // A run that finishes anyway is allowed only when no report below 100 remained after
            // event k.
            if (!stopped.answer.cancelled) {
                EXPECT_FALSE(report_follows) << "not stopped at event " << k;
                EXPECT_TRUE(stopped.answer.ok()) << stopped.answer.error;
                continue;
            }
            SCOPED_TRACE("stopped at event " + std::to_string(k));
            EXPECT_EQ(stopped.answer.error, "已取消");
            EXPECT_EQ(stopped.events.back().status, "cancelled");
            EXPECT_EQ(stopped.events.back().message, "已取消");
            // Whatever had been written before the stop must be gone from the output folder.
            EXPECT_EQ(entries_in(request.outputDir), 0u);
        }
        ++folder;
    }
}

TEST(CancelTest, ABatchStoppedAfterItsFirstFileKeepsNoneOfThem) {
    TempDir dir;
    ConvertRequest request{"pdf2excel", {}, (dir / "out").string(), std::nullopt, {}};
    for (int k = 0; k < 6; ++k) {
        const fs::path input = dir / ("in" + std::to_string(k) + ".pdf");
        testing::write_file(input, testing::make_text_pdf({{{"File " + std::to_string(k)}}}));
        request.input.push_back(input.string());
    }
    CancelFlag flag;
    ProgressSink sink(
        [&](const ProgressEvent& event) {
            // The cancel is requested on the first event of the second of six files, once the
            // first file's events are done.
            if (event.message.starts_with("[2/6]")) flag.request();
        },
        "pdf2excel", &flag);
    // With two workers, the batch must end by throwing ConversionCancelled rather than returning a
    // partial result, and the first file's output must not remain.
    EXPECT_THROW(run_batch(request, find_feature_entry("pdf2excel")->run, BatchNaming{}, sink, 2),
                 ConversionCancelled);
    EXPECT_EQ(entries_in(dir / "out"), 0u);
}

TEST(CancelTest, CancelCommandReachesOnlyARunningTaskOfThatId) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf({{{"one"}}, {{"two"}}}));
    RunningConversions running;
    // With no task of that id running, cancel answers false rather than throwing.
    EXPECT_FALSE(cmd_cancel(R"({"taskId":"pdf2word"})", running));
    // Arguments that are not an object with a string taskId throw invalid_argument.
    for (const char* bad : {"[]", "not json", R"({"taskId":3})", R"({})"}) {
        EXPECT_THROW(cmd_cancel(bad, running), std::invalid_argument) << bad;
    }

    const std::string args = R"({"req":{"feature":"pdf2word","input":[")" +
                             (dir / "a.pdf").string() + R"("],"outputDir":")" +
                             (dir / "out").string() + R"("}})";
    std::vector<bool> answers;
    std::vector<ProgressEvent> events;
    const ConvertAnswer answer = cmd_convert(
        args,
        [&](const ProgressEvent& event) {
            // The cancels are sent while the second event is emitted, mid-run. The wrong id finds
            // no task and answers false; the running one answers true.
            if (events.size() == 1) {
                answers.push_back(cmd_cancel(R"({"taskId":"pdf2excel"})", running));
                answers.push_back(cmd_cancel(R"({"taskId":"pdf2word"})", running));
            }
            events.push_back(event);
        },
        &running);
    EXPECT_EQ(answers, (std::vector<bool>{false, true}));
    EXPECT_TRUE(answer.cancelled);
    EXPECT_EQ(answer.error, "已取消");
    // The final event carries the task id, progress 0, status cancelled and the cancel message.
    EXPECT_EQ(to_json_text(events.back()),
              R"({"taskId":"pdf2word","progress":0,"status":"cancelled","message":"已取消"})");
    EXPECT_EQ(entries_in(dir / "out"), 0u);
    // The run is over, so there is nothing left to stop.
    EXPECT_FALSE(cmd_cancel(R"({"taskId":"pdf2word"})", running));
}

}  // namespace
}  // namespace kestrova
