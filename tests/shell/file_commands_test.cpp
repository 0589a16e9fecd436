// fs_exists, which the window asks before a run, and the count of running conversions, which
// decides whether closing the window asks first.
#include "shell/file_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "service/running_conversions.hpp"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// Builds an fs_exists call whose raw text is the dump of the same arguments it carries parsed.
CommandCall exists_call(nlohmann::json args) {
    return CommandCall{"fs_exists", args.dump(), std::move(args), nullptr};
}

TEST(PathsExist, AnswersForEachPathInOrder) {
    // The process id in the name keeps concurrent test runs from sharing the directory.
    const fs::path dir =
        fs::temp_directory_path() / ("kestrova-exists-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "here.pdf") << "x";
    const std::string here = (dir / "here.pdf").string();
    const std::string gone = (dir / "gone.pdf").string();
    const std::string inside_a_file = (dir / "here.pdf" / "child").string();
    const CommandOutcome outcome =
        paths_exist(exists_call({{"paths", {here, gone, dir.string(), inside_a_file, "", here}}}));
    // The directory is removed before the assertions, so a failing check leaves nothing behind.
    fs::remove_all(dir);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(nlohmann::json::parse(outcome.text),
              nlohmann::json({true, false, true, false, false, true}));
}

TEST(PathsExist, RefusesArgumentsOfAnotherShape) {
    // A missing key, a string instead of an array, a non-string element and null arguments all
    // fail with the same message prefix.
    for (const auto& args : {nlohmann::json::object(), nlohmann::json({{"paths", "a.pdf"}}),
                             nlohmann::json({{"paths", {"a.pdf", 3}}}), nlohmann::json(nullptr)}) {
        SCOPED_TRACE(args.dump());
        const CommandOutcome outcome = paths_exist(exists_call(args));
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.text.starts_with("invalid args `paths` for command `fs_exists`"))
            << outcome.text;
    }
}

// any() is true while at least one Entry is alive: ending the inner Entry leaves it true, and it
// turns false only after the last one is gone.
TEST(RunningConversions, AnyWhileARunIsListed) {
    RunningConversions running;
    EXPECT_FALSE(running.any());
    {
        const RunningConversions::Entry first(running, "pdf2scan");
        EXPECT_TRUE(running.any());
        {
            const RunningConversions::Entry second(running, "pdfmerge");
            EXPECT_TRUE(running.any());
        }
        EXPECT_TRUE(running.any());
    }
    EXPECT_FALSE(running.any());
}

}  // namespace
}  // namespace kestrova::shell
