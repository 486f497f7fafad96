#include "src/startup_failure.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace ov::program {

void fail_startup(std::string_view message, std::string_view description) {
  std::string report;
  report.reserve(message.size() + description.size() + 3);
  report.append(message).append(": ").append(description).append("\n");
  // One unbuffered write: nothing may be left in a buffer when the process is torn down.
  const char* data = report.data();
  std::size_t left = report.size();
  while (left > 0) {
    ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) break;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  std::abort();
}

}  // namespace ov::program
