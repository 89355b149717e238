/*
 * POSIX helpers for the update check: curl is named bare so it is found through PATH, and
 * environment variables are read as strings.
 */
#include <cstdlib>

#include "launcher/update_check_internal.h"

namespace kickwell::detail {

std::string curl_tool() { return "curl"; }

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one both come back as "".
  return v ? v : "";
}

}  // namespace kickwell::detail
