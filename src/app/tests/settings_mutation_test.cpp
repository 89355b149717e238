// Mutated settings files: written files with values swapped for hostile ones,
// lines dropped, repeated or moved and bytes changed. Whatever the text, a
// read either fails on its syntax and leaves the record alone, or leaves every
// field within its own values. Built with the float-cast-overflow check in the
// sanitizer tree, so a conversion of a huge number shows up there.
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings_file.h"
#include "app/tests/settings_fields.h"

namespace app {
namespace {

using settings_fields::Field;

const std::vector<std::string> kHostile = {
    "nan", "+nan", "-nan", "inf", "+inf", "-inf", "1e308", "-1e308", "1.7976931348623157e308",
    "-1.7976931348623157e308", "4.9e-324", "-0.0", "0", "1", "-1", "2", "5", "true", "false",
    "9223372036854775807", "-9223372036854775808", "9223372036854775806", "2147483647", "2147483648",
    "-2147483648", "-2147483649", "4294967295", "4294967296", "9007199254740993", "-9007199254740993",
    "1e19", "-1e19", "9.3e18", "9.2e18", "-9.2e18", "9.223372036854775807e18", "-9.223372036854775808e18",
    "2.147483648e9", "-2.147483649e9", "4.294967296e9", "0.5", "1.25", "1.75", "2.5", "62.5", "62", "63",
    "1e3", "0x7fffffffffffffff", "0o777", "0b101", "1_000", "\"auto\"", "\"\"", "\"x\"", "\"borderless\"",
    "\"fullscreen\"", "\"ssaa\"", "\"off\"", "\"on\"", "\"best\"", "\"original\"", "\"night\"",
    "\"roteiro\"", "\"16:9\"", "[1, 2]", "[]", "{a = 1}", "{}", "1979-05-27", "07:32:00",
    "1979-05-27T07:32:00Z", "'lit'", "\"\"\"two\nlines\"\"\"",
};

const std::vector<std::string> kSections = {"[video]", "[audio]", "[game]", "[link]", "[other]", "[[game]]"};

uint64_t seed_from_environment() {
  const char* s = std::getenv("KICKWELL_SETTINGS_SEED");
  return s && *s ? std::strtoull(s, nullptr, 10) : 0x6b69636bULL;
}

int rounds_from_environment() {
  const char* s = std::getenv("KICKWELL_SETTINGS_ROUNDS");
  return s && *s ? std::atoi(s) : 3000;
}

template <typename T>
const T& pick(std::mt19937_64& rng, const std::vector<T>& v) {
  return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
}

size_t below(std::mt19937_64& rng, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string t;
  for (const std::string& l : lines) t += l + "\n";
  return t;
}

std::string hostile_value(std::mt19937_64& rng) {
  if (below(rng, 4) == 0) {
    // A value that some field takes, or a number just around it.
    const Field& f = pick(rng, settings_fields::all());
    int64_t v = f.random(rng) + int64_t(below(rng, 3)) - 1;
    return below(rng, 2) ? std::to_string(v) : std::to_string(v) + ".0";
  }
  return pick(rng, kHostile);
}

std::string mutate(std::mt19937_64& rng, const std::string& text) {
  std::vector<std::string> lines = lines_of(text);
  int count = 1 + int(below(rng, 4));
  for (int m = 0; m < count && !lines.empty(); ++m) {
    size_t at = below(rng, lines.size());
    switch (below(rng, 8)) {
      case 0:
      case 1: {  // another value for a key
        size_t eq = lines[at].find(" = ");
        if (eq != std::string::npos) lines[at] = lines[at].substr(0, eq) + " = " + hostile_value(rng);
        break;
      }
      case 2:  // a line dropped
        lines.erase(lines.begin() + long(at));
        break;
      case 3:  // a line given twice
        lines.insert(lines.begin() + long(below(rng, lines.size())), lines[at]);
        break;
      case 4: {  // a line moved, possibly into another section
        std::string l = lines[at];
        lines.erase(lines.begin() + long(at));
        lines.insert(lines.begin() + long(below(rng, lines.size() + 1)), l);
        break;
      }
      case 5: {  // a key of any section, anywhere
        const Field& f = pick(rng, settings_fields::all());
        lines.insert(lines.begin() + long(at), f.key + " = " + hostile_value(rng));
        break;
      }
      case 6:  // a section header
        lines.insert(lines.begin() + long(at), pick(rng, kSections));
        break;
      default: {  // a byte changed, added or removed
        std::string& l = lines[at];
        size_t pos = l.empty() ? 0 : below(rng, l.size());
        char c = char(below(rng, 256));
        switch (below(rng, 3)) {
          case 0:
            if (!l.empty()) l[pos] = c;
            break;
          case 1:
            l.insert(l.begin() + long(pos), c);
            break;
          default:
            if (!l.empty()) l.erase(pos, 1);
            break;
        }
      }
    }
  }
  return text_of(lines);
}

SettingsParts random_parts(std::mt19937_64& rng) { return {below(rng, 2) == 1, below(rng, 2) == 1}; }

TEST(SettingsMutation, ValidRecordsStayValid) {
  const uint64_t seed = seed_from_environment();
  std::mt19937_64 rng(seed);
  int successes = 0, failures = 0;
  for (int round = 0, rounds = rounds_from_environment(); round < rounds; ++round) {
    Settings written = settings_fields::random_settings(rng);
    std::string text = mutate(rng, settings_text(written, random_parts(rng)));
    Settings s = settings_fields::random_settings(rng);
    const Settings before = s;
    std::string error;
    if (read_settings(text, "m", &s, &error)) {
      ++successes;
      ASSERT_EQ(settings_fields::invalid_fields(s), "") << "seed " << seed << " round " << round << "\n" << text;
      // What was read writes and reads back to itself.
      Settings again;
      ASSERT_TRUE(read_settings(settings_text(s, {true, true}), "m", &again, nullptr));
      ASSERT_TRUE(again == s) << "seed " << seed << " round " << round << "\n" << text;
    } else {
      ++failures;
      ASSERT_TRUE(s == before) << "seed " << seed << " round " << round << "\n" << text;
      ASSERT_EQ(error.rfind("m: line ", 0), 0u) << error;
    }
  }
  // Both roads were taken often enough to mean something.
  EXPECT_GT(successes, rounds_from_environment() / 10);
  EXPECT_GT(failures, rounds_from_environment() / 10);
}

TEST(SettingsMutation, AlwaysClampedFieldsComeBackInRange) {
  const uint64_t seed = seed_from_environment() + 1;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int64_t> any(INT32_MIN, INT32_MAX);
  for (int round = 0, rounds = rounds_from_environment(); round < rounds; ++round) {
    std::string text = mutate(rng, settings_text(settings_fields::random_settings(rng), random_parts(rng)));
    // A record with anything at all in it, as a caller may hand over.
    Settings s;
    for (const Field& f : settings_fields::all()) f.set(s, any(rng));
    const Settings before = s;
    if (read_settings(text, "m", &s, nullptr)) {
      for (const Field& f : settings_fields::all()) {
        if (f.always_clamped) {
          ASSERT_TRUE(f.valid(f.get(s))) << f.key << "=" << f.get(s) << " seed " << seed << " round " << round;
        }
      }
    } else {
      ASSERT_TRUE(s == before) << "seed " << seed << " round " << round;
    }
    // The writer takes any record and gives valid TOML.
    ASSERT_TRUE(read_settings(settings_text(before, random_parts(rng)), "w", &s, nullptr));
  }
}

TEST(SettingsMutation, SetSettingKeepsRecordsValid) {
  const uint64_t seed = seed_from_environment() + 2;
  std::mt19937_64 rng(seed);
  const std::vector<std::string> prefixes = {"", "", "video.", "audio.", "game.", "link.", "other.", "."};
  for (int round = 0, rounds = rounds_from_environment(); round < rounds; ++round) {
    const Field& f = pick(rng, settings_fields::all());
    std::string value = hostile_value(rng);
    if (below(rng, 3) == 0 && value.size() > 1 && value.front() == '"') value = value.substr(1, value.size() - 2);
    std::string argument = pick(rng, prefixes) + f.key + (below(rng, 2) ? "=" : " = ") + value;
    Settings s = settings_fields::random_settings(rng);
    const Settings before = s;
    std::string error;
    if (set_setting(argument, &s, &error)) {
      ASSERT_EQ(settings_fields::invalid_fields(s), "") << argument;
      ASSERT_EQ(error, "");
      // Only the named key may change.
      for (const Field& other : settings_fields::all()) {
        if (other.key != f.key) {
          ASSERT_EQ(other.get(s), other.get(before)) << argument << ": " << other.key;
        }
      }
    } else {
      ASSERT_TRUE(s == before) << argument;
      ASSERT_EQ(error.rfind("--set " + argument + ": ", 0), 0u) << error;
    }
  }
}

}  // namespace
}  // namespace app
