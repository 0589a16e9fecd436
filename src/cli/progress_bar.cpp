/*
 * Draws and clears the one-line stderr bar. Each update rewrites the line in place using a
 * carriage return and an erase-line code, and finish erases the line only if something was drawn.
 */
#include "cli/progress_bar.hpp"

#include <cstdio>
#include <string>

namespace kestrova::cli {

void ProgressBar::update(const ProgressEvent& event) {
    if (!enabled_) return;
    constexpr int width = 30;
    // For example, 45 % fills 45*30/100 = 13 cells, and 100 or more fills all 30.
    const int filled = event.progress >= 100 ? width : event.progress * width / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(width, ' ');
    // Only the first line of a multi-line message fits on the bar.
    std::string message = event.message.substr(0, event.message.find('\n'));
    std::fprintf(stderr, "\r\033[K[%s] %3u%% %s", bar.c_str(), event.progress, message.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void ProgressBar::finish() {
    if (enabled_ && drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
}

}  // namespace kestrova::cli
