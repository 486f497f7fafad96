#pragma once

namespace ov::program {

// The program's whole life: builds the shell application and hands the calling (first) thread
// to its event loop. Never returns: the process ends when the loop stops, or at once when a
// start-up step fails.
[[noreturn]] void run();

}  // namespace ov::program
