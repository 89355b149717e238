// The platform half of the console set-up.
#pragma once

namespace kickwell::detail {

// Does the platform's part of use_console; true when it opened a console of
// its own.
bool attach_console();

}  // namespace kickwell::detail
