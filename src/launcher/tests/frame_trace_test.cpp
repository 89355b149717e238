/*
 * Checks that FrameTrace writes a trace file only when KICKWELL_FRAME_TRACE names one at
 * construction. The first presented frame must write a "first-frame" timestamp at once. close then
 * appends totals of passes, frames and ID conflicts a single time. Calls made on a trace that is
 * off, or after close, write nothing more.
 */
#include "launcher/frame_trace.h"

#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "testing/testing.h"

namespace {

using kickwell::FrameTrace;

TEST(FrameTrace, WritesOnlyWhenAskedFirstFrameOnceThenTotals) {
  testing_support::TempDir dir("kw-trace");
  const std::string path = (dir / "trace.txt").string();

  launcher_test::unset_env("KICKWELL_FRAME_TRACE");
  {
    FrameTrace off;
    EXPECT_FALSE(off.on());
    off.ticked(FrameTrace::Clock::now());
    off.presented();
    off.drawn(2);
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  launcher_test::set_env("KICKWELL_FRAME_TRACE", path);
  {
    FrameTrace trace;
    // Unsetting the variable right after construction shows the path is read only when the trace
    // is built.
    launcher_test::unset_env("KICKWELL_FRAME_TRACE");
    ASSERT_TRUE(trace.on());
    const long long before =
        std::chrono::duration_cast<std::chrono::nanoseconds>(FrameTrace::Clock::now().time_since_epoch()).count();
    for (int pass = 0; pass < 3; ++pass) trace.ticked(FrameTrace::Clock::now());
    // Frames with one item or none under the hovered ID are no conflict.
    for (int count : {0, 1, 2, 1, 3}) trace.drawn(count);
    trace.presented();
    // A reader waiting for the first frame sees it before the loop ends.
    const std::string early = testing_support::read_file(path);
    ASSERT_EQ(early.rfind("first-frame ", 0), 0u) << early;
    // The timestamp follows the 12 characters of "first-frame ", in nanoseconds since Clock's
    // epoch, and cannot predate `before`.
    EXPECT_GE(std::atoll(early.c_str() + 12), before);
    trace.presented();
    trace.close();
    // After close, a further frame and a second close must add neither frames nor a second set of
    // totals.
    trace.presented();  // after close: nothing more
    trace.close();
    const std::string text = testing_support::read_file(path);
    EXPECT_EQ(text.find("first-frame "), text.rfind("first-frame ")) << text;
    EXPECT_NE(text.find("\npasses 3\nframes 2\nlongest-tick-ns "), std::string::npos) << text;
    EXPECT_EQ(text.find("longest-tick-ns "), text.rfind("longest-tick-ns ")) << text;
    EXPECT_NE(text.find("\nid-conflicts 2\n"), std::string::npos) << text;
  }
}

}  // namespace
