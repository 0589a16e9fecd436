/*
 * Tests two dispatcher entry points through the ProgressEvent stream each sends to its emitter:
 * cmd_convert, which takes raw JSON argument text, and run_conversion, which takes a built
 * ConvertRequest. A Recorder collects the events, so each test can check the start event and the
 * closing error or done event with its progress. One test also checks that the feature table lists
 * the manifest's ids in the same order.
 */
#include "service/dispatcher.hpp"

#include <gtest/gtest.h>

#include "support/manifest_ids.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

using testing::TempDir;

// The emitter's lambda captures this, so the Recorder must outlive every emitter it hands out.
struct Recorder {
    std::vector<ProgressEvent> events;
    EventEmitter emitter() {
        return [this](const ProgressEvent& e) { events.push_back(e); };
    }
};

TEST(DispatcherTest, UnknownFeatureSendsStartThenErrorEvent) {
    Recorder recorder;
    // An unknown feature still gets a running event at 0 before its error, and both events use the
    // feature name as given for their task id.
    const auto answer = cmd_convert(R"({"req":{"feature":"PDF2WORD","input":[],"outputDir":"o"}})",
                                    recorder.emitter());
    EXPECT_FALSE(answer.ok());
    EXPECT_EQ(answer.error, "未知功能：PDF2WORD");
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(
        to_json_text(recorder.events[0]),
        R"({"taskId":"PDF2WORD","progress":0,"status":"running","message":"开始转换：PDF2WORD"})");
    EXPECT_EQ(
        to_json_text(recorder.events[1]),
        R"({"taskId":"PDF2WORD","progress":0,"status":"error","message":"未知功能：PDF2WORD"})");
}

TEST(DispatcherTest, MalformedRequestSendsNoEvent) {
    Recorder recorder;
    // No case sends an event: the first has no outputDir, the second has no req, the third is not
    // JSON, and the last repeats the feature key.
    for (const char* args :
         {R"({"req":{"feature":"pdfmerge","input":[]}})", R"({})", "not json",
          R"({"req":{"feature":"pdfmerge","feature":"x","input":[],"outputDir":"o"}})"}) {
        const auto answer = cmd_convert(args, recorder.emitter());
        EXPECT_FALSE(answer.ok()) << args;
        EXPECT_FALSE(answer.error.empty()) << args;
    }
    EXPECT_TRUE(recorder.events.empty());
}

TEST(DispatcherTest, ConverterFailureEndsWithErrorEventAtZero) {
    Recorder recorder;
    // One input to pdfmerge gets past parsing but fails in the converter. The stream is then the
    // start event followed by an error event back at 0 that carries the answer's text.
    ConvertRequest request{"pdfmerge", {"only.pdf"}, "o", std::nullopt, {}};
    const auto answer = run_conversion(request, recorder.emitter());
    EXPECT_EQ(answer.error, "PDF 合并至少需要 2 个文件");
    ASSERT_EQ(recorder.events.size(), 2u);
    EXPECT_EQ(recorder.events.back().status, "error");
    EXPECT_EQ(recorder.events.back().progress, 0);
    EXPECT_EQ(recorder.events.back().message, answer.error);
}

TEST(DispatcherTest, SuccessEndsWithDoneEventCarryingTheLog) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf({{{"one"}}}));
    Recorder recorder;
    ConvertRequest request{"pdfmerge",
                           {(dir / "a.pdf").string(), (dir / "a.pdf").string()},
                           (dir / "out").string(),
                           std::nullopt,
                           {}};
    // This flag is set only after the first call, so the start event is emitted normally and each
    // later event is recorded before the throw.
    bool throwing = false;
    const auto answer = run_conversion(request, [&](const ProgressEvent& e) {
        recorder.events.push_back(e);
        if (throwing) throw std::runtime_error("window gone");
        throwing = true;  // every event after the first fails to emit; the run goes on
    });
    ASSERT_TRUE(answer.ok()) << answer.error;
    EXPECT_EQ(recorder.events.front().progress, 0);
    EXPECT_EQ(recorder.events.back().status, "done");
    EXPECT_EQ(recorder.events.back().progress, 100);
    EXPECT_EQ(recorder.events.back().message, answer.result->log);
}

TEST(DispatcherTest, FeatureTableHasTheManifestsIdsInOrder) {
    std::vector<std::string> ids;
    for (const auto& f : feature_table()) ids.emplace_back(f.id);
    EXPECT_EQ(ids, testing::manifest_feature_ids());
}

}  // namespace
}  // namespace kestrova
