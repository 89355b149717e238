#include "launcher/commands.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "app/names.h"
#include "launcher/update_check.h"
#include "os/text.h"

namespace kickwell {

int check_names_command(const std::vector<std::string>& args) {
  bool quiet = false;
  const std::string* file = nullptr;
  for (const std::string& a : args) {
    if (a == "--quiet") quiet = true;
    else if (!file) file = &a;
  }
  if (!file) {
    std::fputs("--check-names FILE [--quiet]: give the names file (names_edited.toml)\n", stderr);
    return 2;
  }
  std::string text;
  bool read = false;
  if (FILE* f = os::fopen_utf8(*file, "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    read = !std::ferror(f);  // a folder opens but cannot be read
    std::fclose(f);
  }
  if (!read) {
    std::fprintf(stderr, "%s: cannot be read\n", file->c_str());
    return 2;
  }
  const app::EditedNamesCheck check = app::check_edited_names(text);
  for (const std::string& s : check.twice) std::printf("twice:   %s\n", s.c_str());
  for (const std::string& s : check.names.problems) std::printf("problem: %s\n", s.c_str());
  if (!quiet) {
    for (const std::string& s : check.missing) std::printf("missing: %s\n", s.c_str());
    for (const std::string& s : check.placeholders) std::printf("empty:   %s\n", s.c_str());
  }
  size_t shirts = 0;
  for (const app::EditedName& n : check.names.names)
    if (!n.shirt.empty()) ++shirts;
  std::printf("%s: %zu names usable (%zu with a shirt name), %zu problems, %zu keys twice\n", file->c_str(),
              check.names.names.size(), shirts, check.names.problems.size(), check.twice.size());
  return check.names.problems.empty() && check.twice.empty() ? 0 : 1;
}

int check_update_command() {
  UpdateCheck check;
  check.start();
  while (check.state() == UpdateCheck::checking) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  switch (check.state()) {
    case UpdateCheck::up_to_date:
      std::printf("this is the newest version (%s; GitHub's newest: %s)\n", kVersion, check.latest().c_str());
      return 0;
    case UpdateCheck::update_available:
      std::printf("%s is available (this is %s): %s\n", check.latest().c_str(), kVersion, check.page().c_str());
      return 0;
    default:
      std::fprintf(stderr, "could not check: %s\n", check.problem().c_str());
      return 1;
  }
}

}  // namespace kickwell
