#include "core/retypeset/recogniser_module.hpp"

#if KESTROVA_WITH_OCR

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "core/common/c_handle.hpp"
#include "core/common/conversion_error.hpp"
#include "core/retypeset/text_recogniser.hpp"

namespace kestrova {
namespace {

using ModuleHandle = CHandle<void, dlclose>;

// Beside the program (the build tree), one folder up (the tests' programs) and where the
// package installs it, relative to the program so that an unpacked package works too.
std::vector<std::filesystem::path> module_places() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {kRecogniserModule};
    const std::filesystem::path folder = program.parent_path();
    return {folder / kRecogniserModule, folder.parent_path() / kRecogniserModule,
            folder.parent_path() / kRecogniserModuleFolder / kRecogniserModule};
}

struct LoadedModule {
    ModuleHandle handle;
    RecogniserModuleEntry entry = nullptr;
};

LoadedModule open_module() {
    std::string reason;
    for (const std::filesystem::path& place : module_places()) {
        std::error_code error;
        if (place.has_parent_path() && !std::filesystem::exists(place, error)) continue;
        // Never unloaded: the recognisers it made run its code until the process ends.
        ModuleHandle handle(dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
        if (!handle) {
            const char* why = dlerror();
            reason = why ? why : place.string();
            continue;
        }
        auto entry =
            reinterpret_cast<RecogniserModuleEntry>(dlsym(handle.get(), kRecogniserModuleEntry));
        if (!entry) {
            const char* why = dlerror();
            reason = why ? why : place.string();
            continue;
        }
        return {std::move(handle), entry};
    }
    if (reason.empty()) {
        reason = "not found beside the program nor in ../" + std::string(kRecogniserModuleFolder);
    }
    throw ConversionError("cannot load the text recognition module " +
                          std::string(kRecogniserModule) + ": " + reason);
}

// Loaded once for the process; a failed attempt is tried again by the next caller.
RecogniserModuleEntry module_entry() {
    static const LoadedModule module = open_module();
    return module.entry;
}

// The module's factory, made when the first recogniser is asked for, so that its recognisers
// share what the module's factory shares between them.
struct LazyFactory {
    std::mutex guard;
    RecogniserFactory made;
};

}  // namespace

RecogniserFactory engine_recognisers(const CancelFlag* cancel) {
    auto lazy = std::make_shared<LazyFactory>();
    return [cancel, lazy]() -> PageRecogniser {
        RecogniserFactory made;
        {
            const std::lock_guard lock(lazy->guard);
            if (!lazy->made) module_entry()(cancel, &lazy->made);
            made = lazy->made;
        }
        return made();
    };
}

}  // namespace kestrova

#endif
