/*
 * Routes poppler's process-wide message callbacks into a thread-local pointer. Each
 * PopplerMessages object points that pointer at its own string while it lives. Its destructor
 * restores the previous target, so nested objects on one thread unwind in order.
 */
#include "core/page_text/poppler_messages.hpp"

#include <poppler-global.h>

#include <mutex>
#include <string_view>

namespace kestrova {
namespace {

thread_local std::string* t_poppler_message = nullptr;

void record_poppler_message(const std::string& message, void*) {
    if (t_poppler_message) *t_poppler_message = message;
}

}  // namespace

PopplerMessages::PopplerMessages() : previous_(t_poppler_message) {
    // call_once installs the handler once per process, however many threads construct objects.
    static std::once_flag installed;
    std::call_once(installed,
                   [] { poppler::set_debug_error_function(record_poppler_message, nullptr); });
    t_poppler_message = &last_;
}

PopplerMessages::~PopplerMessages() {
    t_poppler_message = previous_;
}

std::string PopplerMessages::describe(std::string what) const {
    if (last_.empty()) return what;
    std::string_view detail = last_;
    if (const std::size_t colon = detail.find(": ");
        detail.starts_with("error") && colon != std::string_view::npos) {
        detail.remove_prefix(colon + 2);
    }
    return what + ": " + std::string(detail);
}

void record_poppler_error(long long offset, const char* message) {
    if (!t_poppler_message) return;
    std::string text = offset >= 0 ? "error (" + std::to_string(offset) + "): " : "error: ";
    text += message ? message : "";
    *t_poppler_message = std::move(text);
}

void record_poppler_core_error(ErrorCategory, Goffset offset, const char* message) {
    record_poppler_error(static_cast<long long>(offset), message);
}

}  // namespace kestrova
