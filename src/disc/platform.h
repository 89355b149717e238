// The few calls of the image reader that differ between systems.
#pragma once

#include <cstdio>

namespace disc::platform {

// 64-bit seeks and positions on a stdio stream.
bool seek(FILE* f, unsigned long long offset);
bool seek_end(FILE* f, unsigned long long* length);
// Lowers the calling thread to background priority (best effort).
void background_thread();

}  // namespace disc::platform
