#pragma once

#include <string_view>

namespace ov::program {

// Writes "<message>: <description>" and a line feed to the standard error stream and ends the
// process abnormally at once, without exit-time clean-up. Every start-up failure ends here.
[[noreturn]] void fail_startup(std::string_view message, std::string_view description);

}  // namespace ov::program
