#pragma once

#include "shell/core/application.h"

namespace ov::program {

// Opens the main window on the online site, with its profile in the application data folder.
// Each failure ends the process (fail_startup); the hook itself only ever reports success.
SetupResult open_main_window(App& app);

}  // namespace ov::program
