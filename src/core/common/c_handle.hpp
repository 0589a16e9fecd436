#pragma once

#include <memory>

namespace kestrova {

// Owns a C library's handle that one function releases:
//   using BlobPtr = CHandle<hb_blob_t, hb_blob_destroy>;
template <auto Release>
struct CallRelease {
    template <typename T>
    void operator()(T* handle) const {
        Release(handle);
    }
};
template <typename T, auto Release>
using CHandle = std::unique_ptr<T, CallRelease<Release>>;

}  // namespace kestrova
