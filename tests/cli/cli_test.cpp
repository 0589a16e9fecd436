/*
 * Checks the command-line front end in two ways. First, parse_cli_args is called in-process to see
 * how FEATURE, INPUT, -o, --name, --option and --json become a request, and which command lines
 * throw UsageError with which exact message. Second, the binary at KESTROVA_CLI_PATH is run as a
 * child process through run_command, which checks its feature list, exit statuses and the exact
 * stdout of the plain, --json and --events modes. The process tests first write small PDFs into a
 * TempDir, and they compare text exactly, so any change to log wording or JSON field order breaks
 * them. As asserted below, status 0 is success, 2 is a usage error and 1 is a failed conversion or
 * a refused request.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_args.hpp"
#include "support/manifest_ids.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

using testing::run_command;

TEST(CliArgsTest, BuildsARequestFromTheCommandLine) {
    // Each --option is KEY=VALUE, and the value is stored as JSON where it parses. Here every_n=2
    // becomes the number 2, and pages="1-3" becomes the string 1-3 without its quotes. The cases
    // assert that mode=single ends up as the string single.
    const auto options = cli::parse_cli_args(
        {"pdfsplit", "a.pdf", "b.pdf", "-o", "out", "--name", "N", "--option", "every_n=2",
         "--option", "mode=single", "--option", "pages=\"1-3\"", "--json"});
    ASSERT_TRUE(options.request.has_value());
    const auto& request = *options.request;
    EXPECT_EQ(request.feature, "pdfsplit");
    // Positional arguments after FEATURE are kept in their written order as the input list.
    EXPECT_EQ(request.input, (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(request.outputDir, "out");
    EXPECT_EQ(request.outputName, "N");
    EXPECT_EQ(request.options.at("every_n"), 2);
    EXPECT_EQ(request.options.at("mode"), "single");
    EXPECT_EQ(request.options.at("pages"), "1-3");
    // The --json flag lands on the parse result itself, not inside the request.
    EXPECT_TRUE(options.json);
}

TEST(CliArgsTest, OptionsThatTakeTextGetTheValueAsWritten) {
    const struct {
        std::vector<std::string> args;
        std::string key;
        // The expected value is stored as JSON, so the string "300" and the number 300 compare
        // unequal, which lets each case tell text from number.
        nlohmann::json value;
    } cases[] = {
        {{"pdf2scan", "a.pdf", "-o", "out", "--option", "dpi=300"}, "dpi", "300"},
        {{"pdf2scan", "a.pdf", "-o", "out", "--option", "dpi=\"200\""}, "dpi", "200"},
        {{"pdfsplit", "a.pdf", "-o", "out", "--option", "pages=3"}, "pages", "3"},
        {{"pdfsplit", "a.pdf", "-o", "out", "--option", "pages=true"}, "pages", "true"},
        // Number options, and options the feature does not declare, stay JSON.
        {{"pdfsplit", "a.pdf", "-o", "out", "--option", "every_n=2"}, "every_n", 2},
        {{"pdf2scan", "a.pdf", "-o", "out", "--option", "other=300"}, "other", 300},
        {{"nosuchfeature", "a.pdf", "-o", "out", "--option", "dpi=300"}, "dpi", 300},
    };
    // Declared text options keep what was written: dpi for pdf2scan and pages for pdfsplit stay
    // strings even for 300, 3 or true, and a quoted "200" just loses its quotes.
    for (const auto& c : cases) {
        // Every case ends with its KEY=VALUE argument, so that last argument labels a failing
        // case.
        SCOPED_TRACE(c.args.back());
        const auto options = cli::parse_cli_args(c.args);
        ASSERT_TRUE(options.request.has_value());
        EXPECT_EQ(options.request->options.at(c.key), c.value);
    }
}

TEST(CliArgsTest, RejectsBadCommandLines) {
    // An empty vector means no FEATURE at all. The "=1" case fails because its KEY is empty. The
    // last case shows that --request excludes positional arguments.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "missing FEATURE"},
        {{"pdfmerge", "a.pdf"}, "missing -o OUTDIR"},
        {{"pdfmerge", "a.pdf", "-o"}, "-o needs a value"},
        {{"pdfmerge", "-o", "x", "--option", "=1"}, "--option expects KEY=VALUE, got \"=1\""},
        {{"pdfmerge", "-o", "x", "--bogus"}, "unknown option --bogus"},
        {{"--request", "r.json", "pdfmerge"},
         "--request cannot be combined with FEATURE, INPUT or -o"},
    };
    for (const auto& [args, message] : cases) {
        // Only a UsageError gives the usage exit status.
        try {
            // Any exception other than UsageError escapes the catch and fails the test as an error
            // rather than as a message mismatch.
            cli::parse_cli_args(args);
            // ADD_FAILURE records the accepted command line but lets the loop go on to the
            // remaining cases.
            ADD_FAILURE() << ::testing::PrintToString(args) << " was accepted";
        } catch (const cli::UsageError& e) {
            // Messages are compared in full, so rewording one breaks this test.
            EXPECT_EQ(std::string(e.what()), message) << ::testing::PrintToString(args);
        }
    }
}

// Scripts (the package test among them) drive every feature from this list.
TEST(CliTest, ListAsJsonNamesTheSameFeaturesWithTheirInputs) {
    // KESTROVA_CLI_PATH names the CLI binary that every process test runs.
    const std::string cli = KESTROVA_CLI_PATH;
    // Plain --list prints one id per line. Joining the JSON ids with newlines must reproduce it
    // exactly, so the order must match as well as the set.
    const auto plain = run_command({cli, "--list"});
    const auto json = run_command({cli, "--list", "--json"});
    ASSERT_EQ(json.exit_code, 0);
    const auto list = nlohmann::json::parse(json.output);
    std::string ids;
    for (const auto& feature : list) ids += feature.at("id").get<std::string>() + "\n";
    EXPECT_EQ(ids, plain.output);
    // find returns a null JSON value for an unknown id. Calling .at on that null throws, so a
    // missing feature fails the test with an exception.
    const auto find = [&](std::string_view id) {
        for (const auto& feature : list) {
            if (feature.at("id") == id) return feature;
        }
        return nlohmann::json();
    };
    EXPECT_EQ(find("pdfmerge").at("joinsInputs"), true);
    EXPECT_EQ(find("pdfsplit").at("joinsInputs"), false);
    EXPECT_EQ(find("pdf2word").at("accept"), nlohmann::json::array({".pdf"}));
    // Only the first accepted extension of cad2pdf is pinned, so further extensions may follow it
    // in the list.
    EXPECT_EQ(find("cad2pdf").at("accept").front(), ".dxf");
}

TEST(CliTest, ExitCodesAndOutputs) {
    testing::TempDir dir;
    // The outer list holds pages, so this is a one-page PDF with the text hello.
    testing::write_file(dir / "a.pdf", testing::make_text_pdf({{{"hello"}}}));
    const std::string cli = KESTROVA_CLI_PATH;
    const std::string a = (dir / "a.pdf").string();
    const std::string out = (dir / "out").string();

    auto list = run_command({cli, "--list"});
    EXPECT_EQ(list.exit_code, 0);
    std::string ids;
    // --list must name the same features as manifest_feature_ids, in the same order, each followed
    // by a newline.
    for (const std::string& id : testing::manifest_feature_ids()) ids += id + "\n";
    EXPECT_EQ(list.output, ids);

    // With no -o the parser rejects the command, giving usage status 2 before any conversion.
    EXPECT_EQ(run_command({cli, "pdfmerge", a}).exit_code, 2);

    // Passing the same one-page file twice gives pdfmerge two inputs, so merged.pdf has 2 pages.
    // --json prints a single compact line with outputs before log.
    auto json = run_command({cli, "pdfmerge", a, a, "-o", out, "--json"});
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(json.output, R"({"outputs":[")" + out +
                               R"(/merged.pdf"],"log":"合并完成：2 个文件 → 2 页"})"
                               "\n");

    // Without --json, each output path is printed, then the log text, one per line.
    auto plain = run_command({cli, "pdfmerge", a, a, "-o", out});
    EXPECT_EQ(plain.output, out + "/merged.pdf\n合并完成：2 个文件 → 2 页\n");

    // With one input pdfmerge fails with status 1. --events prints one JSON line per event: a
    // running event at progress 0, then an error event carrying the failure message. In both,
    // taskId is the feature id.
    auto failed = run_command({cli, "pdfmerge", a, "-o", out, "--events"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(
        failed.output,
        R"({"taskId":"pdfmerge","progress":0,"status":"running","message":"开始转换：pdfmerge"})"
        "\n"
        R"({"taskId":"pdfmerge","progress":0,"status":"error","message":"PDF 合并至少需要 2 个文件"})"
        "\n");
}

TEST(CliTest, ConvertsEveryInputOfARun) {
    testing::TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf({{{"hello"}}}));
    testing::write_file(dir / "b.pdf", testing::make_text_pdf({{{"one"}}, {{"two"}}}));
    const std::string a = (dir / "a.pdf").string();
    const std::string b = (dir / "b.pdf").string();
    const std::string missing = (dir / "missing.pdf").string();
    const std::string out = (dir / "out").string();

    // pdf2cad converts each input on its own. All output paths print first, then each input's log
    // line in input order: a.pdf has 1 page and b.pdf has 2.
    auto both = run_command({KESTROVA_CLI_PATH, "pdf2cad", a, b, "-o", out});
    EXPECT_EQ(both.exit_code, 0);
    EXPECT_EQ(both.output, out + "/a.dxf\n" + out + "/b.dxf\n" +
                               "PDF → CAD: 1 pages exported to a.dxf (1 text entities)\n"
                               "PDF → CAD: 2 pages exported to b.dxf (2 text entities)\n");

    // With several inputs the JSON carries a files array that pairs each input with its outputs.
    // find is used because the rest of the line is not pinned.
    auto json = run_command({KESTROVA_CLI_PATH, "pdf2cad", a, b, "-o", out, "--json"});
    EXPECT_NE(json.output.find(R"("files":[{"input":")" + a + R"(","outputs":[")" + out +
                               R"(/a.dxf"]},{"input":")" + b),
              std::string::npos)
        << json.output;

    // Here the second input is missing. The first input still finishes and reports progress 50,
    // one of two files. The error message then names the missing path, counts the finished files
    // and lists a.dxf, which was written before the failure.
    auto failed = run_command({KESTROVA_CLI_PATH, "pdf2cad", a, missing, "-o", out, "--events"});
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_NE(failed.output.find(R"("progress":50,"status":"running","message":"[1/2] generated )"),
              std::string::npos)
        << failed.output;
    EXPECT_NE(
        failed.output.find(R"("status":"error","message":")" + missing + R"(: file not found: )" +
                           missing + R"(\n已完成 1 / 2 个文件\n)" + out + R"(/a.dxf"})"),
        std::string::npos)
        << failed.output;
}

TEST(CliTest, ReadsARequestFromStdin) {
    testing::TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf({{{"hello"}}}));
    // The request uses the same keys the parser fills, feature, input and outputDir, and repeats
    // a.pdf so that pdfmerge has two inputs.
    const std::string request = R"({"feature":"pdfmerge","input":[")" + (dir / "a.pdf").string() +
                                R"(",")" + (dir / "a.pdf").string() + R"("],"outputDir":")" +
                                (dir / "o").string() + R"("})";
    // "--request -" reads the request from stdin, which run_command fills from its second
    // argument.
    auto result = run_command({KESTROVA_CLI_PATH, "--request", "-", "--json"}, request);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_NE(result.output.find(R"("log":"合并完成：2 个文件 → 2 页")"), std::string::npos);

    // A feature given as a number makes the request malformed.
    auto malformed =
        run_command({KESTROVA_CLI_PATH, "--request", "-", "--events"}, R"({"feature":1})");
    EXPECT_EQ(malformed.exit_code, 1);
    EXPECT_EQ(malformed.output, "");  // no event for a malformed request

    // A request file that cannot be read is a usage error; one the reader refuses (here for a
    // duplicate key) fails like the command.
    EXPECT_EQ(
        run_command({KESTROVA_CLI_PATH, "--request", (dir / "absent.json").string()}).exit_code, 2);
    // The fields here are otherwise well formed, but the duplicate feature key alone yields status
    // 1, not the usage status 2.
    EXPECT_EQ(run_command({KESTROVA_CLI_PATH, "--request", "-"},
                          R"({"feature":"a","feature":"b","input":[],"outputDir":"o"})")
                  .exit_code,
              1);
}

}  // namespace
}  // namespace kestrova
