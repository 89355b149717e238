#include "os/text.h"

namespace os {

std::string error_message(const std::error_code& ec) {
  if (ec.category() == std::system_category()) return system_message(ec.value());
  std::string text = ec.message();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace os
