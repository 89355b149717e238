// What the benchmarks and the window tests read of a running window, written only when the
// environment variable KICKWELL_FRAME_TRACE names a file: the moment the first
// frame with a swapchain texture was submitted (flushed at once, so a reader
// can wait for it), then, when the loop ends, how many passes and frames it
// ran, its longest tick, and in how many frames Dear ImGui counted two items
// under one ID (the window tests fail on any). Times are steady-clock nanoseconds, which on Linux
// is the system's monotonic clock and so comparable across processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace kickwell {

class FrameTrace {
 public:
  using Clock = std::chrono::steady_clock;

  FrameTrace();
  ~FrameTrace();
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  bool on() const { return file_ != nullptr; }
  // A loop pass whose tick began at start has ended its tick.
  void ticked(Clock::time_point start);
  // A command buffer with a swapchain texture was submitted.
  void presented();
  // A frame was drawn in which that many items carried the hovered item's ID.
  void drawn(int hovered_id_count);
  // Writes the totals and closes the file; later calls do nothing.
  void close();

 private:
  std::FILE* file_ = nullptr;
  uint64_t passes_ = 0;
  uint64_t frames_ = 0;
  int64_t longest_tick_ns_ = 0;
  uint64_t id_conflicts_ = 0;
};

}  // namespace kickwell
