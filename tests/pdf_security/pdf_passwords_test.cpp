// Encrypting and unlocking PDFs, checked with qpdf's own readers: the encryption and permissions
// written, the round trip back to the same text, and the password never showing in what the
// run reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/pdf_security/pdfprotect.hpp"
#include "core/pdf_security/pdfunlock.hpp"
#include "service/dispatcher.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

using Options = std::vector<std::pair<std::string, std::string>>;

// Each test writes a two-page text memo into a fresh directory; runs go through the dispatcher, so
// failures arrive as an answer's error text, not as exceptions.
class PdfPasswordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plain = dir / "memo.pdf";
        testing::write_file(
            plain, testing::make_text_pdf({{{"Budget memo", "Page one"}}, {{"Second page"}}}));
    }

    // Runs the feature through the dispatcher, as the window does, keeping every event.
    ConvertAnswer run(const std::string& feature, const fs::path& input, const Options& options) {
        // Outputs go to dir/out and are named from the input's stem, as memo_protected.pdf or
        // locked_unlocked.pdf.
        ConvertRequest request{feature, {input.string()}, (dir / "out").string(), {}, {}};
        for (const auto& [key, value] : options) request.options[key] = value;
        // Events pile up across runs; tests with several cases clear them first so reported covers
        // one run only.
        return run_conversion(request, [this](const ProgressEvent& e) { events.push_back(e); });
    }

    // Everything the run let the user see: outputs, log or error, and every event.
    std::string reported(const ConvertAnswer& answer) const {
        // A successful run is serialised with to_json_text, a failed one gives its error;
        // searching the result for a password shows whether it leaked anywhere the user could see.
        std::string text = answer.ok() ? to_json_text(*answer.result) : answer.error;
        for (const ProgressEvent& e : events) text += "\n" + e.message;
        return text;
    }

    // An empty password opens files that have no open password, which lets the unlocked and
    // owner-only files be inspected.
    std::string encryption_of(const fs::path& pdf, const std::string& password) {
        return run_command({"qpdf", "--show-encryption", "--password=" + password, pdf.string()})
            .output;
    }

    testing::TempDir dir;
    fs::path plain;
    std::vector<ProgressEvent> events;
};

// Each permission level must produce AES-256 encryption with the matching qpdf permission lines
// and the matching log wording.
TEST_F(PdfPasswordsTest, ProtectWritesAes256WithTheChosenPermissions) {
    const struct {
        std::string permissions;
        std::vector<std::string> shown;  // lines qpdf prints for the owner-less open
        std::string log_words;
    } cases[] = {
        {"all",
         {"print high resolution: allowed", "extract for any purpose: allowed",
          "modify anything: allowed"},
         "允许打印、复制与修改"},
        {"print",
         {"print high resolution: allowed", "extract for any purpose: not allowed",
          "modify anything: not allowed"},
         "仅允许打印"},
        {"none",
         {"print high resolution: not allowed", "print low resolution: not allowed",
          "extract for any purpose: not allowed", "modify anything: not allowed"},
         "禁止打印、复制与修改"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions);
        events.clear();
        // Every password contains secret, so one search of reported checks both of them at once;
        // the open password also mixes Chinese characters with ASCII.
        const ConvertAnswer answer = run("pdfprotect", plain,
                                         {{"user_password", "开门-secret"},
                                          {"owner_password", "owner-secret"},
                                          {"permissions", c.permissions}});
        ASSERT_TRUE(answer.ok()) << answer.error;
        const fs::path out = dir / "out" / "memo_protected.pdf";
        EXPECT_EQ(answer.result->outputs, std::vector<std::string>{out.string()});
        EXPECT_EQ(answer.result->log,
                  "已加密（AES-256）：memo_protected.pdf\n打开需要密码；" + c.log_words);
        EXPECT_EQ(reported(answer).find("secret"), std::string::npos) << reported(answer);

        // Without the password the file does not open; with either one it checks clean.
        EXPECT_EQ(run_command({"qpdf", "--check", out.string()}).exit_code, 2);
        EXPECT_EQ(
            run_command({"qpdf", "--check", "--password=开门-secret", out.string()}).exit_code, 0);
        EXPECT_EQ(
            run_command({"qpdf", "--check", "--password=owner-secret", out.string()}).exit_code, 0);
        // qpdf reports R = 6 and stream method AESv3 for AES-256; the permission lines are read
        // with the open password, not the permissions password.
        const std::string shown = encryption_of(out, "开门-secret");
        EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
        EXPECT_NE(shown.find("stream encryption method: AESv3"), std::string::npos) << shown;
        for (const std::string& line : c.shown) {
            EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
        }
    }
}

// With only a permissions password the file opens without any password, yet reports every
// permission as refused.
TEST_F(PdfPasswordsTest, AnOwnerPasswordAloneLeavesTheFileOpenButRestricted) {
    const ConvertAnswer answer =
        run("pdfprotect", plain, {{"owner_password", "owner-secret"}, {"permissions", "none"}});
    ASSERT_TRUE(answer.ok()) << answer.error;
    const std::string out = answer.result->outputs.at(0);
    EXPECT_EQ(answer.result->log,
              "已加密（AES-256）：memo_protected.pdf\n打开无需密码；禁止打印、复制与修改");
    // The text is still extractable by pdftotext without a password, showing the file opens.
    EXPECT_EQ(run_command({"pdftotext", out, "-"}).output.find("Budget memo") != std::string::npos,
              true);
    EXPECT_NE(encryption_of(out, "").find("extract for any purpose: not allowed"),
              std::string::npos);
}

// Each case protects the memo afresh and unlocks it with the given password, so every case starts
// from the same plain document.
TEST_F(PdfPasswordsTest, UnlockingGivesBackThePlainDocument) {
    // The open password and the permissions password both unlock; an open password set
    // without a permissions password still unlocks.
    const struct {
        Options protect;
        std::string password;
    } cases[] = {
        {{{"user_password", "u-secret"}, {"owner_password", "o-secret"}}, "u-secret"},
        {{{"user_password", "u-secret"}, {"owner_password", "o-secret"}}, "o-secret"},
        {{{"owner_password", "o-secret"}}, "o-secret"},
        {{{"user_password", "只有打开密码"}}, "只有打开密码"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // Emptying dir/out lets each case's protect run write memo_protected.pdf anew.
        fs::remove_all(dir / "out");
        ASSERT_TRUE(run("pdfprotect", plain, c.protect).ok());
        const fs::path locked = dir / "locked.pdf";
        // Moving the protected file out of dir/out means the unlocked file is named from
        // locked.pdf and sits alone in the output directory.
        fs::rename(dir / "out" / "memo_protected.pdf", locked);
        events.clear();
        const ConvertAnswer answer = run("pdfunlock", locked, {{"password", c.password}});
        ASSERT_TRUE(answer.ok()) << answer.error;
        const fs::path out = dir / "out" / "locked_unlocked.pdf";
        EXPECT_EQ(answer.result->outputs, std::vector<std::string>{out.string()});
        EXPECT_EQ(answer.result->log, "已解除密码：locked_unlocked.pdf");
        // The password is searched for as given, since the last case's password does not contain
        // secret.
        EXPECT_EQ(reported(answer).find(c.password), std::string::npos);
        EXPECT_EQ(run_command({"qpdf", "--check", out.string()}).exit_code, 0);
        EXPECT_NE(encryption_of(out, "").find("File is not encrypted"), std::string::npos);
        // The unlocked file must extract to exactly the memo's original text.
        EXPECT_EQ(run_command({"pdftotext", out.string(), "-"}).output,
                  run_command({"pdftotext", plain.string(), "-"}).output);
    }
}

// Every refusal must give its exact message, with no password in anything reported.
TEST_F(PdfPasswordsTest, RefusalsNameTheProblemWithoutThePassword) {
    const fs::path locked = dir / "locked.pdf";
    testing::encrypt_pdf(plain, locked, "u-secret", "o-secret");
    const fs::path restricted = dir / "restricted.pdf";
    // An empty open password with a permissions password gives a file that opens freely but
    // carries restrictions.
    testing::encrypt_pdf(plain, restricted, "", "o-secret");
    const struct {
        std::string feature;
        fs::path input;
        Options options;
        std::string error;
    } cases[] = {
        {"pdfprotect", plain, {}, "请至少设置打开密码或权限密码"},
        {"pdfprotect",
         plain,
         {{"user_password", ""}, {"owner_password", ""}},
         "请至少设置打开密码或权限密码"},
        {"pdfprotect",
         locked,
         {{"user_password", "new-secret"}},
         "该 PDF 已设置打开密码，请先解除密码"},
        {"pdfunlock", plain, {{"password", "x-secret"}}, "该 PDF 没有设置密码"},
        {"pdfunlock", locked, {}, "该 PDF 需要打开密码"},
        {"pdfunlock", locked, {{"password", "wrong-secret"}}, "密码不正确"},
        {"pdfunlock", restricted, {}, "该 PDF 设有权限密码，请填写权限密码"},
        {"pdfunlock", restricted, {{"password", "wrong-secret"}}, "密码不正确"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feature + " " + c.input.filename().string() + " " + c.error);
        events.clear();
        const ConvertAnswer answer = run(c.feature, c.input, c.options);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(reported(answer).find("secret"), std::string::npos);
    }
    // No refused unlock leaves an output file behind.
    EXPECT_FALSE(fs::exists(dir / "out" / "locked_unlocked.pdf"));
    EXPECT_FALSE(fs::exists(dir / "out" / "restricted_unlocked.pdf"));
}

}  // namespace
}  // namespace kestrova
