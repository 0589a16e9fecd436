#pragma once

namespace kestrova::shell {

struct ShellOptions {
    bool automation = false;  // let a WebDriver session drive the window
};

// Builds the application, opens the window "main" and runs the event loop until the window
// closes. The toolkit must be initialised. Throws std::exception when start-up fails.
int run_shell(const ShellOptions& options);

}  // namespace kestrova::shell
