#pragma once

#include <cstdint>
#include <span>

namespace ov {

// Fills `out` from the operating system's cryptographic random source. Each backend provides its
// own definition. The program cannot run without a bridge key, so a source that fails is fatal:
// this writes a message to the error stream and aborts rather than return weak bytes.
void fill_secure_random(std::span<std::uint8_t> out);

}  // namespace ov
