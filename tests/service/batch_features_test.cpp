/*
 * Runs each feature listed in feature_cases through run_conversion twice: once with three inputs
 * in one request, and once per input alone. It then checks that the batch equals the sum of its
 * single runs in outputs, logs and progress messages. FeatureCase says how to build an input of a
 * given size and which output names one input yields. The fixture writes inputs under a temporary
 * folder, builds requests and records every progress event. Further tests cover a missing input in
 * the middle, inputs sharing a stem, and numbered outputs when a Word output name is given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/dxf_fixtures.hpp"
#include "service/dispatcher.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;
using testing::operator+=;

std::string text_pdf(int pages) {
    std::vector<testing::TextPage> content;
    // Each page's text names the page count and the page number, so inputs of different sizes give
    // different text and different outputs.
    for (int page = 1; page <= pages; ++page) {
        content.push_back(
            {{"document of " + std::to_string(pages) + " pages, page " + std::to_string(page)}});
    }
    return testing::make_text_pdf(content);
}

std::string drawing(int lines) {
    testing::DxfPairs entities;
    for (int i = 1; i <= lines; ++i) entities += testing::dxf_line(0, 0, 10 * i, 5 * i);
    return testing::ascii_dxf(testing::dxf_drawing(entities));
}

std::string caj_file(int pages) {
    // A CAJ input here is a short fixed header followed by a whole text PDF of the given page
    // count.
    return "HN\x01\x02 CAJ body " + text_pdf(pages);
}

// One feature: what its inputs look like and what it names the outputs of one input.
struct FeatureCase {
    std::string feature;
    std::string extension;
    // input builds the file contents for a size from 1 up. outputs returns the output file names,
    // relative to the output folder, that one input with base name base and that size must
    // produce.
    std::function<std::string(int size)> input;
    std::function<std::vector<std::string>(const std::string& base, int size)> outputs;
    // These options are merged into each request; only pdfsplit sets one.
    nlohmann::json options = nlohmann::json::object();
};

std::function<std::vector<std::string>(const std::string&, int)> one_output(std::string ending) {
    // The size is ignored, since these features write one file per input whatever its length.
    return [ending](const std::string& base, int) { return std::vector{base + ending}; };
}

const std::vector<FeatureCase>& feature_cases() {
    static const std::vector<FeatureCase> cases = {
        {"pdf2word", ".pdf", text_pdf, one_output(".docx")},
        {"pdf2excel", ".pdf", text_pdf, one_output(".xlsx")},
        {"pdf2ppt", ".pdf", text_pdf, one_output(".pptx")},
        {"pdf2cad", ".pdf", text_pdf, one_output(".dxf")},
        {"pdf2scan", ".pdf", text_pdf, one_output("_scanned.pdf")},
        {"pdf2ocr", ".pdf", text_pdf, one_output("_ocr.pdf")},
        {"cad2pdf", ".dxf", drawing, one_output(".pdf")},
        {"caj2pdf", ".caj", caj_file, one_output(".pdf")},
        {"pdfsplit",
         ".pdf",
         text_pdf,
         [](const std::string& base, int pages) {
             std::vector<std::string> names;
             for (int page = 1; page <= pages; ++page) {
                 // In single mode, pdfsplit writes one file per page, so a 3-page input named c
                 // yields c_p1.pdf, c_p2.pdf and c_p3.pdf.
                 names.push_back(base + "_p" + std::to_string(page) + ".pdf");
             }
             return names;
         },
         {{"mode", "single"}}},
    };
    return cases;
}

struct Outcome {
    ConvertAnswer answer;
    std::vector<ProgressEvent> events;

    // The converter's own events, between the start and the final event.
    std::vector<ProgressEvent> middle() const {
        // With fewer than two events there is no start-and-final pair to strip, so the middle is
        // empty.
        if (events.size() < 2) return {};
        return {events.begin() + 1, events.end() - 1};
    }
};

class BatchFeaturesTest : public ::testing::Test {
  protected:
    ConvertRequest request_for(const FeatureCase& c, std::vector<std::string> inputs,
                               const fs::path& out) const {
        ConvertRequest request{c.feature, std::move(inputs), out.string(), std::nullopt, {}};
        for (const auto& [key, value] : c.options.items()) request.options[key] = value;
        return request;
    }

    std::string write_input(const FeatureCase& c, const std::string& relative, int size) const {
        const fs::path path = dir / (relative + c.extension);
        // Nested relative paths such as pdf2word/in/a need their folders made before the write.
        fs::create_directories(path.parent_path());
        write_file(path, c.input(size));
        return path.string();
    }

    static Outcome convert(const ConvertRequest& request) {
        Outcome run;
        run.answer =
            run_conversion(request, [&run](const ProgressEvent& e) { run.events.push_back(e); });
        return run;
    }

    static std::vector<std::string> paths_in(const fs::path& folder,
                                             const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& name : names) paths.push_back((folder / name).string());
        return paths;
    }

    TempDir dir;
};

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is never
    // rescanned. Replacing "a" with "aa" in "a" gives "aa" and stops.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(BatchFeaturesTest, EveryInputIsConvertedAsIfItWereAlone) {
    for (const FeatureCase& c : feature_cases()) {
        SCOPED_TRACE(c.feature);
        const std::vector<std::string> stems = {"a", "b", "c"};
        std::vector<std::string> inputs;
        for (int k = 1; k <= 3; ++k) {
            // Input k has size k, so the three inputs differ, and for pdfsplit they yield 1, 2 and
            // 3 output files.
            inputs.push_back(write_input(c, c.feature + "/in/" + stems[k - 1], k));
        }
        const fs::path out = dir / c.feature / "batch";
        const Outcome batch = convert(request_for(c, inputs, out));
        ASSERT_TRUE(batch.answer.ok()) << batch.answer.error;

        std::vector<std::string> expected_outputs;
        std::vector<std::string> logs;
        std::vector<std::string> expected_messages;
        for (int k = 1; k <= 3; ++k) {
            const fs::path alone_out = dir / c.feature / ("alone" + std::to_string(k));
            const Outcome alone = convert(request_for(c, {inputs[k - 1]}, alone_out));
            ASSERT_TRUE(alone.answer.ok()) << alone.answer.error;
            // A single input's answer and events are as they always were.
            EXPECT_EQ(to_json(*alone.answer.result).count("files"), 0u);

            const auto names = c.outputs(stems[k - 1], k);
            EXPECT_EQ(alone.answer.result->outputs, paths_in(alone_out, names));
            const auto batch_paths = paths_in(out, names);
            expected_outputs.insert(expected_outputs.end(), batch_paths.begin(), batch_paths.end());
            logs.push_back(alone.answer.result->log);
            // Each alone run's converter messages must appear in the batch prefixed with [k/3],
            // with the alone output folder swapped for the batch folder. None may already start
            // with a bracket, so any prefix seen in the batch can only come from the batch runner.
            for (const ProgressEvent& e : alone.middle()) {
                EXPECT_FALSE(e.message.starts_with("[")) << e.message;
                expected_messages.push_back(
                    "[" + std::to_string(k) + "/3] " +
                    replace_all(e.message, alone_out.string(), out.string()));
            }
            // files[k-1] pairs input k with exactly the outputs the alone run would have named,
            // placed in the batch folder.
            ASSERT_TRUE((*batch.answer.result->files)[k - 1].input == inputs[k - 1]);
            EXPECT_EQ((*batch.answer.result->files)[k - 1].outputs, batch_paths);
        }
        EXPECT_EQ(batch.answer.result->outputs, expected_outputs);
        for (const auto& path : expected_outputs) EXPECT_TRUE(fs::is_regular_file(path)) << path;
        // The batch log is the three alone logs joined by line feeds, in input order.
        EXPECT_EQ(batch.answer.result->log, logs[0] + "\n" + logs[1] + "\n" + logs[2]);

        ASSERT_GE(batch.events.size(), 2u);
        EXPECT_EQ(batch.events.front().message, "开始转换：" + c.feature);
        EXPECT_EQ(batch.events.back().status, "done");
        EXPECT_EQ(batch.events.back().progress, 100);
        EXPECT_EQ(batch.events.back().message, batch.answer.result->log);
        std::vector<std::string> messages;
        int previous = 0;
        for (const ProgressEvent& e : batch.middle()) {
            messages.push_back(e.message);
            // Progress across the whole batch never goes back, even though each converter restarts
            // its own count.
            EXPECT_GE(e.progress, previous) << e.message;
            previous = e.progress;
        }
        EXPECT_EQ(messages, expected_messages);
    }
}

TEST_F(BatchFeaturesTest, AFailingMiddleFileDoesNotStopTheOthers) {
    for (const FeatureCase& c : feature_cases()) {
        SCOPED_TRACE(c.feature);
        const std::string first = write_input(c, c.feature + "/in/first", 1);
        const std::string missing = (dir / c.feature / "in" / ("missing" + c.extension)).string();
        const std::string last = write_input(c, c.feature + "/in/last", 2);
        const fs::path out = dir / c.feature / "out";

        // The missing file is first run alone to learn the exact error text its converter gives.
        const Outcome alone = convert(request_for(c, {missing}, out));
        ASSERT_FALSE(alone.answer.ok());
        const Outcome batch = convert(request_for(c, {first, missing, last}, out));
        ASSERT_FALSE(batch.answer.ok());

        // The expected batch error is each failure as "path: error", then the count of files that
        // succeeded out of all (2 of 3), then every output written by the first and last inputs,
        // in input order.
        std::string expected = missing + ": " + alone.answer.error + "\n已完成 2 / 3 个文件";
        std::vector<std::string> written = paths_in(out, c.outputs("first", 1));
        const auto last_outputs = paths_in(out, c.outputs("last", 2));
        written.insert(written.end(), last_outputs.begin(), last_outputs.end());
        for (const auto& path : written) {
            expected += "\n" + path;
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
        EXPECT_EQ(batch.answer.error, expected);
        EXPECT_EQ(batch.events.back().status, "error");
        // A failed batch ends with an error event at progress 0 whose message is the whole error
        // text.
        EXPECT_EQ(batch.events.back().progress, 0);
        EXPECT_EQ(batch.events.back().message, expected);
    }
}

TEST_F(BatchFeaturesTest, InputsWithTheSameStemDoNotOverwriteEachOther) {
    for (const FeatureCase& c : feature_cases()) {
        SCOPED_TRACE(c.feature);
        const std::string one = write_input(c, c.feature + "/one/x", 1);
        const std::string two = write_input(c, c.feature + "/two/x", 2);
        const fs::path out = dir / c.feature / "out";
        const Outcome batch = convert(request_for(c, {one, two}, out));
        ASSERT_TRUE(batch.answer.ok()) << batch.answer.error;

        std::vector<std::string> expected = paths_in(out, c.outputs("x", 1));
        // The second input with stem x gets the suffix _2 on its base, so the outputs of both
        // inputs survive in one folder.
        const auto renamed = paths_in(out, c.outputs("x_2", 2));
        expected.insert(expected.end(), renamed.begin(), renamed.end());
        EXPECT_EQ(batch.answer.result->outputs, expected);
        for (const auto& path : expected) EXPECT_TRUE(fs::is_regular_file(path)) << path;

        const std::string& log = batch.answer.result->log;
        const std::string note = "（与第 1 个文件同名，输出名加 _2）";
        // find equal to rfind means the note occurs at most once, and the next check makes it
        // exactly once, so only the renamed input's log carries it.
        EXPECT_EQ(log.find(note), log.rfind(note)) << log;  // only the renamed file says so
        EXPECT_NE(log.find(note), std::string::npos) << log;
    }
}

TEST_F(BatchFeaturesTest, NamedWordDocumentsAreNumberedByInput) {
    const FeatureCase& word = feature_cases().front();
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Report_2.docx already exists in the output folder before the run.
    write_file(out / "Report_2.docx", "kept");
    std::vector<std::string> inputs;
    for (int k = 1; k <= 3; ++k)
        inputs.push_back(write_input(word, "in" + std::to_string(k) + "/x", k));

    ConvertRequest request = request_for(word, inputs, out);
    request.outputName = "Report.docx";
    const Outcome batch = convert(request);
    ASSERT_TRUE(batch.answer.ok()) << batch.answer.error;
    // The existing file is never overwritten: its number gets one of its own.
    EXPECT_EQ(batch.answer.result->outputs,
              paths_in(out, {"Report_1.docx", "Report_2_1.docx", "Report_3.docx"}));
    EXPECT_EQ(testing::read_file(out / "Report_2.docx"), "kept");
    // Numbered outputs never add the same-name note to the log.
    EXPECT_EQ(batch.answer.result->log.find("同名"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
