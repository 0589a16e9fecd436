#include "core/cad/faithful/mtext_format.hpp"

namespace kestrova {
namespace {

// Codes that take an argument up to the next ';'.
bool takes_argument(char code) {
    switch (code) {
        case 'A':
        case 'C':
        case 'c':
        case 'F':
        case 'f':
        case 'H':
        case 'h':
        case 'Q':
        case 'q':
        case 'T':
        case 't':
        case 'W':
        case 'w':
        case 'p':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> mtext_paragraphs(std::string_view value) {
    std::vector<std::string> lines(1);
    std::size_t pos = 0;
    while (pos < value.size()) {
        const char c = value[pos];
        if (c == '{' || c == '}') {
            ++pos;
            continue;
        }
        if (c != '\\' || pos + 1 >= value.size()) {
            lines.back() += c;
            ++pos;
            continue;
        }
        const char code = value[pos + 1];
        pos += 2;
        if (code == 'P' || code == 'N') {
            lines.emplace_back();
        } else if (code == '~') {
            lines.back() += ' ';
        } else if (code == '\\' || code == '{' || code == '}') {
            lines.back() += code;
        } else if (code == 'S') {
            const std::size_t end = value.find(';', pos);
            std::string stacked(value.substr(pos, end == std::string_view::npos ? end : end - pos));
            for (char& s : stacked) {
                if (s == '^' || s == '#') s = '/';
            }
            // "^" followed by nothing is a superscript or subscript alone: no slash.
            while (!stacked.empty() && stacked.back() == '/') stacked.pop_back();
            if (!stacked.empty() && stacked.front() == '/') stacked.erase(0, 1);
            lines.back() += stacked;
            pos = end == std::string_view::npos ? value.size() : end + 1;
        } else if (takes_argument(code)) {
            const std::size_t end = value.find(';', pos);
            pos = end == std::string_view::npos ? value.size() : end + 1;
        } else if (code == 'L' || code == 'l' || code == 'O' || code == 'o' || code == 'K' ||
                   code == 'k' || code == 'X') {
            // toggles without an argument
        } else {
            lines.back() += '\\';
            lines.back() += code;
        }
    }
    return lines;
}

}  // namespace kestrova
