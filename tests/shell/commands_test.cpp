// cmd_open_item's rules, and the threading that keeps a command's events ahead of its answer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/command_registry.hpp"
#include "shell/main_thread_queue.hpp"
#include "shell/open_item.hpp"
#include "shell/worker_pool.hpp"

namespace kestrova::shell {
namespace {

// Builds a cmd_open_item call whose raw text is the dump of the same arguments it also carries
// parsed.
CommandCall call_with(nlohmann::json args) {
    return CommandCall{"cmd_open_item", args.dump(), std::move(args), nullptr};
}

TEST(OpenItem, BlankPathFailsAndOpensNothing) {
    std::vector<std::string> opened;
    // Records each path it is handed instead of opening anything; returning nullopt counts as
    // success.
    const Opener record = [&](const std::string& path) -> std::optional<std::string> {
        opened.push_back(path);
        return std::nullopt;
    };
    // Blank means whitespace only, and that covers Unicode spaces such as U+3000 and U+00A0 as
    // well as ASCII ones.
    for (const char* blank : {"", "   ", "\t\n", "\u3000\u00A0 "}) {
        const CommandOutcome outcome = cmd_open_item(call_with({{"path", blank}}), record);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.text, "路径为空");
    }
    // No blank path may reach the opener at all.
    EXPECT_TRUE(opened.empty());
}

TEST(OpenItem, HandsOverThePathUntrimmed) {
    std::vector<std::string> opened;
    const Opener record = [&](const std::string& path) -> std::optional<std::string> {
        opened.push_back(path);
        return std::nullopt;
    };
    // Leading and trailing spaces and characters such as & go to the opener exactly as given,
    // because the blank check does not trim what is handed over. A success answers with the JSON
    // text "null".
    for (const char* path : {" /tmp/lead", "/tmp/a & b.pdf", "/tmp/trail "}) {
        const CommandOutcome outcome = cmd_open_item(call_with({{"path", path}}), record);
        EXPECT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.text, "null");
    }
    EXPECT_EQ(opened, (std::vector<std::string>{" /tmp/lead", "/tmp/a & b.pdf", "/tmp/trail "}));
}

TEST(OpenItem, FailedHandOverCarriesTheSystemText) {
    // The opener's returned text is the reason for the failure; cmd_open_item puts its own fixed
    // prefix in front of it and fails the call.
    const Opener refuse = [](const std::string&) -> std::optional<std::string> {
        return "No application is registered as handling this file";
    };
    const CommandOutcome outcome = cmd_open_item(call_with({{"path", "/tmp/x.abc"}}), refuse);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, "无法打开：No application is registered as handling this file");
}

TEST(OpenItem, PathMustBeAString) {
    const Opener never = [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "opened";
        return std::nullopt;
    };
    // A missing path and a numeric path fail with the same argument error, and the opener must
    // never be called.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json{{"path", 3}}}) {
        const CommandOutcome outcome = cmd_open_item(call_with(args), never);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.text,
                  "invalid args `path` for command `cmd_open_item`: expected a string");
    }
}

TEST(Responder, AnswersOnceAndNeverLeavesTheCallerWaiting) {
    std::vector<CommandOutcome> answers;
    {
        Responder responder([&](CommandOutcome outcome) { answers.push_back(outcome); });
        // The second answer() call must also be ignored: a Responder answers once.
        Responder moved = std::move(responder);  // the moved-from one must stay silent
        moved.answer(CommandOutcome::value(1));
        moved.answer(CommandOutcome::value(2));
    }
    {
        // Destroyed without answering, it still sends one failing answer, so the caller is never
        // left waiting.
        Responder dropped([&](CommandOutcome outcome) { answers.push_back(outcome); });
    }
    // One answer comes from the moved-to Responder (the value 1) and one from the dropped one (a
    // failure); the moved-from object and the second answer() add nothing.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].text, "1");
    EXPECT_FALSE(answers[1].ok);
}

// Runs the main context until `done` or a deadline.
void pump_until(GMainContext* context, const std::atomic<bool>& done) {
    // The ten-second cap turns a lost post into a failed check instead of a hang.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < deadline) g_main_context_iteration(context, FALSE);
}

TEST(Threading, WorkPostedFromWorkersRunsOnTheMainContextInPostedOrder) {
    // A fresh context is pushed as this thread's default for the test's length, then popped and
    // released at the end.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    {
        MainThreadQueue queue(context);
        std::vector<int> seen;  // touched on this thread only
        std::atomic<bool> done = false;
        const std::thread::id main_thread = std::this_thread::get_id();
        std::atomic<bool> wrong_thread = false;
        {
            // Four workers for eight calls, so several calls run at once and their posts
            // interleave in the queue.
            WorkerPool pool(4);
            // Each call posts its events, then its answer, like a conversion does.
            for (int call = 0; call < 8; ++call) {
                pool.submit([&, call] {
                    for (int event = 0; event < 200; ++event) {
                        // Each item is tagged call * 1000 + step. Events use steps 0 to 199 and
                        // the answer uses 999, so dividing by 1000 recovers the call and taking
                        // the remainder recovers the step.
                        queue.post([&, call, event] {
                            if (std::this_thread::get_id() != main_thread) wrong_thread = true;
                            seen.push_back(call * 1000 + event);
                        });
                    }
                    queue.post([&, call] { seen.push_back(call * 1000 + 999); });
                });
            }
        }  // the pool finishes every submitted call before it goes away
        // Posted after the pool has finished, so it queues behind every worker's posts; once it
        // runs, everything before it has run.
        queue.post([&] { done = true; });
        pump_until(context, done);
        ASSERT_TRUE(done);
        EXPECT_FALSE(wrong_thread);
        // 8 calls times (200 events + 1 answer) gives 1608 items.
        ASSERT_EQ(seen.size(), 8u * 201u);
        std::vector<int> last(8, -1);
        // Calls may interleave, but within one call the steps must strictly increase, so every
        // event runs in its posted order and before that call's answer.
        for (int value : seen) {
            const int call = value / 1000;
            const int step = value % 1000;
            EXPECT_GT(step, last[call]) << "out of order in call " << call;
            last[call] = step;
        }
        // The last item run for each call must be its answer, 999.
        for (int call = 0; call < 8; ++call) EXPECT_EQ(last[call], 999);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
}

}  // namespace
}  // namespace kestrova::shell
