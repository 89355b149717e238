#include "testing/xvfb.h"

namespace testing_support {

// Windows has its own display; there is no X server to start.
Xvfb::~Xvfb() = default;

bool Xvfb::start(std::string* error) {
  if (error) *error = "no X server on Windows";
  return false;
}

void Xvfb::stop() {}

}  // namespace testing_support
