// pdf_thumbnails, which draws the page picker's pictures: it reads only chosen files, answers
// with the page count and data URLs, names bad pages and locked files, and keeps what it drew
// until the file changes.
#include "shell/thumbnail_commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// A PDF of `pages` empty pages, written by hand.
void write_pdf(const fs::path& file, int pages, int width = 200, int height = 300) {
    // Page objects are numbered from 3, after the catalog (1) and the page tree (2).
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    std::string body = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // Each call records the byte offset where the object starts and numbers it by the count so
    // far, so the n-th call writes object n.
    auto object = [&](const std::string& text) {
        offsets.push_back(body.size());
        body += std::to_string(offsets.size()) + " 0 obj\n" + text + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
               std::to_string(height) + "] >>");
    }
    const std::size_t xref = body.size();
    // The table has one entry more than there are objects, because entry 0 is the free head with
    // generation 65535. Every line is exactly 20 bytes, including the trailing " \n".
    body += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // A ten-digit, zero-padded offset followed by generation 00000 and the in-use flag n.
        body += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    // /Size counts entry 0 as well, and startxref gives the byte offset of the xref keyword so a
    // reader can find the table.
    body += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(file, std::ios::binary) << body;
}

void encrypt(const fs::path& plain, const fs::path& locked) {
    QPDF pdf;
    pdf.processFile(plain.string().c_str());
    QPDFWriter writer(pdf, locked.string().c_str());
    // A non-empty user password means the copy cannot be opened without it.
    writer.setR6EncryptionParameters("user", "owner", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
}

CommandCall call(nlohmann::json args) {
    return CommandCall{"pdf_thumbnails", args.dump(), std::move(args), nullptr};
}

class ThumbnailCommandTest : public ::testing::Test {
  protected:
    // Writes a five-page PDF and an encrypted copy, then registers both and a never-written
    // gone.pdf as chosen. A refusal can then be told apart as "not chosen" or "chosen but
    // unreadable".
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kestrova-thumbcmd-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        doc = (dir / "five.pdf").string();
        locked = (dir / "locked.pdf").string();
        write_pdf(doc, 5);
        encrypt(doc, locked);
        chosen.add({doc, locked, (dir / "gone.pdf").string()});
    }
    void TearDown() override { fs::remove_all(dir); }

    CommandOutcome ask(const std::string& path, int first, int count, int size = 64) {
        return page_thumbnails(
            call({{"path", path}, {"first", first}, {"count", count}, {"size", size}}), chosen,
            cache);
    }

    fs::path dir;
    std::string doc, locked;
    ChosenFiles chosen;
    // 1U << 20 is a limit of 1,048,576 bytes.
    ThumbnailCache cache{1U << 20};
};

TEST_F(ThumbnailCommandTest, AnswersThePageCountAndPicturesOfTheAskedPages) {
    // Pages 4 to 13 of a five-page file give only pages 4 and 5, so the run is cut at the last
    // page rather than refused. The size sets the longer edge: a 200×300 page at size 90 becomes
    // 60×90.
    const CommandOutcome outcome = ask(doc, 4, 10, 90);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    const auto answer = nlohmann::json::parse(outcome.text);
    EXPECT_EQ(answer["pageCount"], 5);
    ASSERT_EQ(answer["pages"].size(), 2U);
    for (int i = 0; i < 2; ++i) {
        const auto& page = answer["pages"][i];
        EXPECT_EQ(page["page"], 4 + i);
        EXPECT_EQ(page["width"], 60);
        EXPECT_EQ(page["height"], 90);
        // "\x89PNG" in base64
        EXPECT_TRUE(page["src"].get<std::string>().starts_with("data:image/png;base64,iVBORw0K"));
    }
}

TEST_F(ThumbnailCommandTest, RefusesFilesNotChosenBadPagesLockedFilesAndBadArguments) {
    const std::string stranger = (dir / "stranger.pdf").string();
    write_pdf(stranger, 1);
    // Each outcome is computed while the array is built, so every call runs before any check.
    const struct {
        CommandOutcome outcome;
        std::string error;
    } cases[] = {
        {ask(stranger, 1, 1), "只能预览已选择的文件"},
        {ask(doc, 6, 1), "页码超出范围：第 6 页，共 5 页"},
        {ask(doc, 0, 1), "页码超出范围：第 0 页，共 5 页"},
        {ask(doc, 1, 25), "一次最多生成 24 张缩略图"},
        {ask(locked, 1, 1), "the PDF document is protected by a password"},
        {ask((dir / "gone.pdf").string(), 1, 1), "No such file or directory"},
        {page_thumbnails(call({{"path", doc}, {"first", 1}, {"count", 1}}), chosen, cache),
         "invalid args `size` for command `pdf_thumbnails`"},
        {page_thumbnails(call({{"path", doc}, {"first", 1.5}, {"count", 1}, {"size", 64}}), chosen,
                         cache),
         "invalid args `first` for command `pdf_thumbnails`"},
        {page_thumbnails(call({{"path", doc}, {"first", 1LL << 40}, {"count", 1}, {"size", 64}}),
                         chosen, cache),
         "invalid args `first` for command `pdf_thumbnails`"},
        {page_thumbnails(call({{"first", 1}, {"count", 1}, {"size", 64}}), chosen, cache),
         "invalid args `path` for command `pdf_thumbnails`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_FALSE(c.outcome.ok);
        EXPECT_TRUE(c.outcome.text.starts_with(c.error)) << c.outcome.text;
    }
}

TEST_F(ThumbnailCommandTest, KeepsDrawnPagesUntilTheFileChanges) {
    ASSERT_TRUE(ask(doc, 1, 5).ok);
    // bytes() reports how much the cache holds after the five pages are drawn.
    const std::size_t held = cache.bytes();
    EXPECT_GT(held, 0U);
    // Served from what is held: a smaller run draws nothing more.
    const CommandOutcome again = ask(doc, 2, 2);
    ASSERT_TRUE(again.ok) << again.text;
    EXPECT_EQ(nlohmann::json::parse(again.text)["pages"].size(), 2U);
    // The unchanged byte count shows nothing new was drawn or stored.
    EXPECT_EQ(cache.bytes(), held);

    // The file replaced by a shorter one: its new page count is the one answered.
    write_pdf(doc, 2, 300, 100);
    // A rewrite within the same second might keep the old timestamp. Moving it five seconds ahead
    // ensures the file no longer looks like the one that was drawn.
    fs::last_write_time(doc, fs::last_write_time(doc) + std::chrono::seconds(5));
    const CommandOutcome changed = ask(doc, 1, 5);
    ASSERT_TRUE(changed.ok) << changed.text;
    const auto answer = nlohmann::json::parse(changed.text);
    EXPECT_EQ(answer["pageCount"], 2);
    // The new page is 300×100, so size 64 sets the width, and the height is 100 × 64 / 300 =
    // 21.33, which comes back as 21.
    EXPECT_EQ(answer["pages"][0]["width"], 64);
    EXPECT_EQ(answer["pages"][0]["height"], 21);
}

TEST(ThumbnailCache, DropsTheFileUsedLongestAgoBeyondItsLimit) {
    // With a 250-byte limit and a 50-byte src per page, a two-page file weighs 100 bytes, as the
    // byte counts below show.
    ThumbnailCache cache(250);
    const FileIdentity identity{10, {}};
    auto drawn = [](int pages) {
        PageThumbnails thumbs{pages, {}};
        for (int page = 1; page <= pages; ++page) {
            thumbs.pages.push_back({page, 1, 1, std::string(50, 'x')});
        }
        return thumbs;
    };
    cache.store("a.pdf", identity, 64, drawn(2));
    cache.store("b.pdf", identity, 64, drawn(2));
    // find marks a.pdf as used most recently. Storing c.pdf would bring the total to 300, so
    // b.pdf, now the oldest, is dropped.
    ASSERT_TRUE(cache.find("a.pdf", identity, 64, 1, 2));  // a is now the newer
    cache.store("c.pdf", identity, 64, drawn(2));
    EXPECT_TRUE(cache.find("a.pdf", identity, 64, 1, 2));
    EXPECT_FALSE(cache.find("b.pdf", identity, 64, 1, 1));
    EXPECT_TRUE(cache.find("c.pdf", identity, 64, 1, 2));
    // a.pdf and c.pdf at 100 bytes each.
    EXPECT_EQ(cache.bytes(), 200U);
    // Another size or another version of the file is not what is held.
    EXPECT_FALSE(cache.find("a.pdf", identity, 96, 1, 1));
    // After these mismatched lookups on a.pdf, the held bytes fall from 200 to 100.
    EXPECT_FALSE(cache.find("a.pdf", FileIdentity{11, {}}, 64, 1, 1));
    EXPECT_EQ(cache.bytes(), 100U);
    // One file larger than the whole limit keeps what fits of it.
    cache.store("d.pdf", identity, 64, drawn(8));
    EXPECT_LE(cache.bytes(), 250U);
    EXPECT_TRUE(cache.find("d.pdf", identity, 64, 5, 4));
}

}  // namespace
}  // namespace kestrova::shell
