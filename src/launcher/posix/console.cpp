#include "launcher/console_internal.h"

namespace kickwell::detail {

// A POSIX program always runs with the standard streams its parent gave it.
bool attach_console() { return false; }

}  // namespace kickwell::detail
