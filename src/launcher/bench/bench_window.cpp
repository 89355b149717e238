// bench_window: the launcher window's figures, each beside its reference, on
// an X server of its own with Mesa's software Vulkan driver:
//   - start-up to the first frame: from starting the program to its first
//     submitted frame with a swapchain texture, as the program's own frame
//     trace reports it (KICKWELL_FRAME_TRACE), against the minimal SDL 3 +
//     Dear ImGui loop kw-minimal-window;
//   - CPU time of the idle window (all its threads, from /proc) over 30 s, or
//     5 s with --quick, against the same minimal loop;
//   - the longest tick with 1, 3 and 10 disc images of another game in the
//     ISO folder, which the folder look-up (every 2 s) reads and rejects:
//     copied in while the window is open (the look-up must read them), and
//     there from the start (read before the window opened), against none.
//
//   bin/bench_window [--quick]
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disc/sha1.h"
#include "launcher/tests/packages.h"
#include "mkdisc.h"
#include "testing/testing.h"
#include "testing/xsession.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A main.dol the size of a real game's (about 4 MB of code), whose bytes
// depend on seed.
std::vector<unsigned char> large_dol(unsigned seed) {
  mkdisc::Section text;
  text.address = 0x80003100;
  text.bytes.resize(4u << 20);
  uint32_t x = 0x9E3779B9u ^ seed;
  for (size_t i = 0; i < text.bytes.size(); i += 4) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    std::memcpy(&text.bytes[i], &x, 4);
  }
  return mkdisc::simple_dol({text});
}

bool write_disc(const fs::path& path, const std::string& id, const std::string& name,
                const std::vector<unsigned char>& dol) {
  mkdisc::Disc d;
  d.id = id;
  d.name = name;
  d.dol = dol;
  fs::create_directories(path.parent_path());
  std::string error;
  if (mkdisc::write_raw(d, path.string(), &error)) return true;
  std::fprintf(stderr, "%s\n", error.c_str());
  return false;
}

// CPU time of the process and all its threads so far, in seconds.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  // Fields after the name start at the state (3rd); utime and stime are 14th and 15th.
  for (int n = 3; n <= 15 && fields >> f; ++n) {
    if (n == 14) utime = std::stoull(f);
    if (n == 15) stime = std::stoull(f);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long long trace_value(const std::string& trace, const std::string& key) {
  const size_t at = trace.find(key + " ");
  return at == std::string::npos ? -1 : std::atoll(trace.c_str() + at + key.size() + 1);
}

struct Run {
  bool ok = false;
  std::string error;
  double startup_ms = 0;
  double cpu_percent = -1;
  long long passes = 0, frames = 0;
  double longest_tick_ms = 0;
  double seconds = 0;  // from the first frame to the close
};

// One run of a window program: waits for its first frame, calls shown,
// stays idle for settle + span seconds (its CPU time measured over span when
// measure_cpu), then closes the window as a window manager would and reads
// the trace.
Run run_window(const xsession::Server& x, const std::vector<std::string>& args, const std::string& title,
               const fs::path& bin, double settle, double span, bool measure_cpu,
               const std::function<void()>& on_shown = {}) {
  Run run;
  testing_support::TempDir dir("kw-bench-window");
  const fs::path trace = dir / "trace.txt";
  std::string path = bin.string() + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  const std::vector<std::string> env = xsession::environment({{"DISPLAY", x.display()},
                                                              {"VK_ICD_FILENAMES", xsession::lavapipe()},
                                                              {"VK_DRIVER_FILES", xsession::lavapipe()},
                                                              {"KICKWELL_FRAME_TRACE", trace.string()},
                                                              {"KICKWELL_UPDATE_REPOSITORY", ""},
                                                              {"KW_FAKECURL_BODY", R"({"tag_name": "v1.1"})"},
                                                              {"XDG_RUNTIME_DIR", ""},
                                                              {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                                              {"WAYLAND_DISPLAY", ""},
                                                              {"PATH", path}});
  const Clock::time_point start = Clock::now();
  xsession::Child child(args, env, dir / "out.txt", dir / "err.txt");
  long long first = -1;
  xsession::wait_until(
      [&] {
        first = trace_value(testing_support::read_file(trace), "first-frame");
        return first > 0 || !child.running();
      },
      120);
  if (first <= 0) {
    run.error = args[0] + " drew no frame: " + testing_support::read_file(dir / "err.txt");
    return run;
  }
  const Clock::time_point shown = Clock::now();
  run.startup_ms =
      double(first - std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count()) / 1e6;
  if (on_shown) on_shown();

  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  if (measure_cpu) {
    const double cpu0 = cpu_seconds(child.pid());
    const Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
    const double cpu1 = cpu_seconds(child.pid());
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    if (cpu0 >= 0 && cpu1 >= 0) run.cpu_percent = (cpu1 - cpu0) / wall * 100;
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(span));
  }

  run.seconds = std::chrono::duration<double>(Clock::now() - shown).count();
  const Window w = x.find(title);
  if (w) x.close(w);
  if (!w || child.wait(60) != 0) {
    run.error = args[0] + " did not close cleanly: " + testing_support::read_file(dir / "err.txt");
    return run;
  }
  const std::string text = testing_support::read_file(trace);
  run.passes = trace_value(text, "passes");
  run.frames = trace_value(text, "frames");
  run.longest_tick_ms = double(trace_value(text, "longest-tick-ns")) / 1e6;
  run.ok = run.passes > 0;
  if (!run.ok) run.error = args[0] + " wrote no totals";
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const double idle_span = quick ? 5 : 30;
  const double tick_span = quick ? 4.5 : 8.5;  // 3 or 5 folder look-ups
  const int startups = quick ? 1 : 3;

  if (xsession::lavapipe().empty()) {
    std::fprintf(stderr, "Mesa's lavapipe Vulkan driver is not installed\n");
    return 1;
  }
  xsession::Server x;
  if (!x.ok()) {
    std::fprintf(stderr, "no Xvfb\n");
    return 1;
  }
  testing_support::TempDir dir("kw-bench-window");
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  fs::create_symlink(testing_support::program("kw-fakecurl"), bin / "curl");
  const std::string kickwell = testing_support::program("kickwell").string();
  const std::string minimal = testing_support::program("kw-minimal-window").string();

  // The state most users first see: the game's image found in the ISO folder,
  // its main.dol of a real game's size.
  const std::vector<unsigned char> game_dol = large_dol(1);
  const fs::path found_home = dir / "found";
  launcher_test::make_home(found_home, false, "kw-game", disc::to_hex(disc::sha1(game_dol.data(), game_dol.size())));
  if (!write_disc(found_home / "ISO" / "game.iso", "GQXJ3K", "Goalrush 4", game_dol)) return 1;

  bool ok = true;
  auto report_error = [&](const Run& r) {
    if (!r.ok) std::fprintf(stderr, "%s\n", r.error.c_str());
    ok = ok && r.ok;
    return r.ok;
  };

  std::vector<double> start_ours, start_minimal;
  Run idle_minimal, idle_ours;
  for (int n = 0; n < startups; ++n) {
    const bool cpu = n == 0;
    Run m = run_window(x, {minimal}, "Minimal loop", bin, cpu ? 1 : 0, cpu ? idle_span : 0, cpu);
    Run k = run_window(x, {kickwell, "--home", found_home.string()}, "Kickwell", bin, cpu ? 1 : 0,
                       cpu ? idle_span : 0, cpu);
    if (!report_error(m) || !report_error(k)) break;
    start_minimal.push_back(m.startup_ms);
    start_ours.push_back(k.startup_ms);
    if (cpu) idle_minimal = m, idle_ours = k;
  }
  if (ok) {
    std::printf("start-up to the first frame, median of %d: kickwell %.0f ms, minimal loop %.0f ms\n", startups,
                median(start_ours), median(start_minimal));
    std::printf("idle over %.0f s: kickwell %.1f%% CPU (%.1f passes/s, %.1f frames/s), minimal loop %.1f%% CPU "
                "(%.1f passes/s, %.1f frames/s)\n",
                idle_span, idle_ours.cpu_percent, double(idle_ours.passes) / idle_ours.seconds,
                double(idle_ours.frames) / idle_ours.seconds, idle_minimal.cpu_percent,
                double(idle_minimal.passes) / idle_minimal.seconds, double(idle_minimal.frames) / idle_minimal.seconds);
    std::printf("figure: window start-up to the first frame | %.0f ms | minimal SDL + Dear ImGui loop %.0f ms | \n",
                median(start_ours), median(start_minimal));
    std::printf("figure: idle window CPU over %.0f s%s | %.1f%% | minimal loop %.1f%% | \n", idle_span,
                quick ? " (--quick)" : "", idle_ours.cpu_percent, idle_minimal.cpu_percent);
  }

  // Images of another game: a look-up reads what it has not seen and finds
  // nothing.
  double none_ms = -1;
  for (int images : {0, 1, 3, 10}) {
    for (const bool later : {true, false}) {
      if (images == 0 && !later) continue;
      const fs::path home = dir / ("images-" + std::to_string(images) + (later ? "-later" : ""));
      launcher_test::make_home(home, false);
      fs::create_directories(home / "ISO");
      // Written beside the folder and moved in at once: a finished copy appears.
      for (int i = 0; i < images; ++i)
        if (!write_disc(home / "staging" / ("other " + std::to_string(i) + ".iso"), "GZZE01", "Another Game",
                        large_dol(100 + unsigned(i))))
          return 1;
      auto copy_in = [&] {
        for (int i = 0; i < images; ++i) {
          const std::string name = "other " + std::to_string(i) + ".iso";
          fs::rename(home / "staging" / name, home / "ISO" / name);
        }
      };
      if (!later) copy_in();
      const Run r = run_window(x, {kickwell, "--home", home.string()}, "Kickwell", bin, 0, tick_span, false,
                               later ? std::function<void()>(copy_in) : nullptr);
      if (!report_error(r)) continue;
      const char* when = later ? "copied in while open" : "there from the start";
      std::printf("longest tick, %2d images (4 MB main.dol each) %s: %.1f ms (%lld passes)\n", images, when,
                  r.longest_tick_ms, r.passes);
      if (images == 0) {
        none_ms = r.longest_tick_ms;
        continue;
      }
      std::printf("figure: longest tick, %d image%s %s | %.1f ms | no image %.1f ms | <= 50 ms (20 ticks/s)\n",
                  images, images == 1 ? "" : "s", when, r.longest_tick_ms, none_ms);
    }
  }
  return ok ? 0 : 1;
}
