/*
 * Pins three pieces of progress reporting: step_percent turns a done/total count into a whole
 * percent, to_json_text writes a ProgressEvent as compact JSON with keys in a fixed order and
 * strings escaped, and ProgressSink stamps its task id and the "running" status on each report
 * while keeping an emitter's exception from leaving report.
 */
#include "service/progress.hpp"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(StepPercentTest, SinglePrecisionTruncated) {
    struct Case {
        std::size_t done, total;
        int expected;
    };
    // The percent is truncated, not rounded, so 2/3 gives 66 and 1/7 gives 14. A done count above
    // total still gives 100, and a total of zero counts as finished (0/0 gives 100) instead of
    // dividing by zero.
    const Case cases[] = {{1, 3, 33}, {2, 3, 66},  {3, 3, 100}, {1, 7, 14}, {7, 7, 100},
                          {0, 5, 0},  {9, 5, 100}, {1, 1, 100}, {0, 0, 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(step_percent(c.done, c.total), c.expected) << c.done << "/" << c.total;
    }
}

TEST(ProgressEventTest, CompactJsonInWireOrder) {
    ProgressEvent event{"pdf2excel", 0, "running", "开始转换：pdf2excel"};
    EXPECT_EQ(
        to_json_text(event),
        R"({"taskId":"pdf2excel","progress":0,"status":"running","message":"开始转换：pdf2excel"})");
    // A quote, a backslash, a newline and a tab must each come back as its two-character JSON
    // escape.
    event.message = "say \"hi\"\\\nnext\t";
    event.progress = 100;
    EXPECT_EQ(
        to_json_text(event),
        R"({"taskId":"pdf2excel","progress":100,"status":"running","message":"say \"hi\"\\\nnext\t"})");
}

TEST(ProgressSinkTest, ReportsRunningAndSwallowsEmitterFailures) {
    std::vector<ProgressEvent> seen;
    ProgressSink sink([&](const ProgressEvent& e) { seen.push_back(e); }, "pdf2word");
    sink.report(5, "extracting PDF text...");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].taskId, "pdf2word");
    EXPECT_EQ(seen[0].status, "running");

    ProgressSink failing([](const ProgressEvent&) { throw std::runtime_error("closed"); }, "x");
    // The emitter's throw must stay inside report, so a caller reporting progress never sees it.
    EXPECT_NO_THROW(failing.report(10, "step"));
}

}  // namespace
}  // namespace kestrova
