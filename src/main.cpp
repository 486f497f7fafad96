#include "src/startup.h"

// The program takes no arguments: everything it needs is compiled in.
int main() {
  ov::program::run();
}
