// An X server of the test's own (Xvfb on a display number it picks itself),
// for tests that open windows or GPU devices. DISPLAY points at it while it runs.
#pragma once

#include <string>

namespace testing_support {

class Xvfb {
 public:
  Xvfb() = default;
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Starts the server and sets DISPLAY; false with a reason when it cannot.
  bool start(std::string* error = nullptr);
  void stop();
  const std::string& display() const { return display_; }

 private:
  long pid_ = -1;
  std::string display_;
  std::string old_display_;
  bool had_display_ = false;
};

}  // namespace testing_support
