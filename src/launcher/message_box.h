// The error box of the launcher's window road.
#pragma once

#include <string>

namespace kickwell {

// Writes the text to standard error (a box needs a desktop, which may be
// missing) and shows it in an error message box titled "Kickwell".
void error_box(const std::string& text);

}  // namespace kickwell
