// Console commands of a GUI program: their output must reach a terminal.
#pragma once

namespace kickwell {

// Unless standard output already goes somewhere (a file, a pipe, a terminal),
// attaches to the parent's console, or opens one of its own, and points
// standard output and error at it.
void use_console();

// When the program opened its own console, waits for Enter so the window does
// not vanish before it is read.
void end_console();

}  // namespace kickwell
