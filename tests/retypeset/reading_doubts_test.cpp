// When the engine's reading of a scan sends a line to be read again or another language to be
// tried: only on real evidence, as a poor scan of Latin text has many unsure words.
#include "core/retypeset/reading_doubts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

struct Word {
    std::string text;
    float confidence;
};

std::vector<Word> repeated(const Word& word, int times) {
    return std::vector<Word>(static_cast<std::size_t>(times), word);
}

std::vector<Word> joined(std::vector<Word> a, const std::vector<Word>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(OcrReadingDoubts, AnotherLanguageOnlyOnRealEvidence) {
    const Word sure{"recorder", 95};
    const Word unsure_letters{"Tecorder", 45};  // as Chinese read as Latin comes out
    const Word unsure_digits{"110,000", 30};
    const struct {
        const char* what;
        std::vector<Word> words;
        bool page;
        bool line;
    } cases[] = {
        {"a poor scan of a Latin page: three unsure words among many",
         joined(repeated(sure, 700), repeated(unsure_letters, 3)), false, false},
        {"a Chinese page read as Latin", joined(repeated(sure, 10), repeated(unsure_letters, 30)),
         true, true},
        {"a Chinese heading read as one Latin word", {unsure_letters}, false, true},
        {"a long Latin line with one unsure word",
         joined(repeated(sure, 11), repeated(unsure_letters, 1)), false, false},
        {"a line half of unsure words", joined(repeated(sure, 2), repeated(unsure_letters, 2)),
         true, true},
        {"unsure figures are poor print, not another script", repeated(unsure_digits, 8), false,
         false},
    };
    for (const auto& [what, words, page, line] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(page_looks_misread(words), page);
        EXPECT_EQ(line_looks_misread(words), line);
    }
}

TEST(OcrReadingDoubts, LinesAreReadAgainForDoubtedWordsNotLoneMarks) {
    const struct {
        Word word;
        bool doubted;
    } cases[] = {
        {{"27", 95}, false},       {{"2/", 80}, true},         {{"©", 30}, false},
        {{"e", 40}, false},        {{"se", 40}, true},         {{"汉字", 20}, false},
        {{"Recording", 89}, true}, {{"Recording", 91}, false},
    };
    for (const auto& [word, expected] : cases) {
        SCOPED_TRACE(word.text);
        EXPECT_EQ(doubted(word), expected);
    }
}

}  // namespace
}  // namespace kestrova
