/*
 * Writes the frame trace only when KICKWELL_FRAME_TRACE names a file that opens; otherwise every
 * method returns at once. The first presented() writes and flushes a first-frame timestamp, ticked
 * and drawn only update counters in memory, and close writes those counters once as totals.
 */
#include "launcher/frame_trace.h"

#include <string>

#include "launcher/update_check_internal.h"
#include "os/text.h"

namespace kickwell {

namespace {

long long nanoseconds(FrameTrace::Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

FrameTrace::FrameTrace() {
  const std::string path = detail::environment("KICKWELL_FRAME_TRACE");
  if (path.empty()) return;
  // Binary: the same line ends on every platform.
#ifdef _WIN32
  file_ = _wfopen(os::utf8_path(path).c_str(), L"wb");
#else
  file_ = std::fopen(path.c_str(), "wb");
#endif
}

FrameTrace::~FrameTrace() { close(); }

void FrameTrace::ticked(Clock::time_point start) {
  if (!file_) return;
  ++passes_;
  // The tick is the time from start to now, and only the longest over all passes is kept.
  const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  if (ns > longest_tick_ns_) longest_tick_ns_ = ns;
}

void FrameTrace::presented() {
  if (!file_) return;
  // The post-increment makes only the first call write the line; every call still counts a frame.
  if (frames_++ == 0) {
    std::fprintf(file_, "first-frame %lld\n", nanoseconds(Clock::now()));
    std::fflush(file_);
  }
}

void FrameTrace::drawn(int hovered_id_count) {
  // One item or none under the hovered ID is not a conflict.
  if (file_ && hovered_id_count > 1) ++id_conflicts_;
}

void FrameTrace::close() {
  if (!file_) return;
  std::fprintf(file_, "passes %llu\nframes %llu\nlongest-tick-ns %lld\nid-conflicts %llu\n",
               (unsigned long long)passes_, (unsigned long long)frames_, (long long)longest_tick_ns_,
               (unsigned long long)id_conflicts_);
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace kickwell
