// The platform half of the update check.
#pragma once

#include <string>

namespace kickwell::detail {

// The curl program to run: the system's own on Windows, the search path's elsewhere.
std::string curl_tool();

// The environment variable's value as UTF-8; "" when unset.
std::string environment(const char* name);

}  // namespace kickwell::detail
