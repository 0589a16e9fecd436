#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>

namespace kestrova::shell {

// Owning pointers for the GLib types the shell holds on to.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes a new reference, for borrowed objects the shell keeps.
template <typename T>
GObjectPtr<T> ref_object(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GStrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Collects a GError out-parameter: `GErrorOut err; f(..., err.out()); if (err) ...`.
class GErrorOut {
  public:
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    const char* message() const { return raw_ ? raw_->message : ""; }
    const GError* get() const { return raw_; }
    ~GErrorOut() {
        if (raw_) g_error_free(raw_);
    }
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;

  private:
    GError* raw_ = nullptr;
};

// Disconnects a handler unless its instance already dropped it: a disposed widget has
// no handlers left.
inline void disconnect_handler(gpointer instance, gulong& handler_id) {
    if (handler_id != 0 && g_signal_handler_is_connected(instance, handler_id)) {
        g_signal_handler_disconnect(instance, handler_id);
    }
    handler_id = 0;
}

}  // namespace kestrova::shell
