/*
 * Asks the GitHub releases API for a repository's latest release tag, by running curl on a
 * detached thread, and compares that tag with the built version. start() makes a fresh Answer
 * shared with the thread; the getters read it under its mutex, so the window can poll state()
 * while the thread fills in latest, page and problem. stop() and each new start() put a new Answer
 * in place, so a thread still running writes only into the Answer it holds, and that result is
 * never read. A global counter tracks the check threads that are alive.
 */
#include "launcher/update_check.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <vector>

#include "installer/process.h"
#include "os/threads.h"
#include "launcher/update_check_internal.h"

namespace kickwell {

namespace {

// Raised before a check thread starts; lowered when that thread finishes, or at once if it could
// not start.
std::atomic<int> g_running{0};

// Skips to the first digit, then reads numbers joined by single dots and stops at anything else.
// For example, "v1.2.3-rc4" gives {1,2,3}, "1..2" gives {1}, and text without digits gives an
// empty list.
std::vector<uint32_t> version_numbers(const std::string& text) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    uint64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + uint64_t(text[i] - '0');
      if (v > UINT32_MAX) v = UINT32_MAX;  // saturate rather than wrap
      ++i;
    }
    out.push_back(uint32_t(v));
    // The dot is consumed only when a digit follows it, so "1." ends the list at {1}.
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') ++i;
    else break;
  }
  return out;
}

// Accepts only 1 to 32 letters, digits, dots, underscores and hyphens, which keeps slashes, spaces
// and quotes out of the page URL built from the tag. An empty tag, which is what tag_in returns
// when it finds no string, fails here.
bool valid_tag(const std::string& tag) {
  if (tag.empty() || tag.size() > 32) return false;
  for (char c : tag) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Turns curl's exit code into problem text. Codes without a case read as their number; for
// example, 35 gives "curl error 35".
std::string curl_problem(int code) {
  switch (code) {
    case -1: return "Windows' curl.exe could not be started";
    case 6:
    case 7: return "no connection to GitHub";
    case 22: return "no release found on GitHub";
    case 28: return "GitHub did not answer in time";
    default: return "curl error " + std::to_string(code);
  }
}

void run_check(const std::shared_ptr<UpdateCheck::Answer>& answer, const std::string& repository,
               const std::string& api_base, const std::string& web_base) {
  // With -f, an HTTP error such as 404 makes curl exit with 22 instead of printing the error body.
  // -L follows redirects, and --max-time caps the whole request at 15 seconds, which curl reports
  // as code 28.
  const std::vector<std::string> args = {detail::curl_tool(),
                                         "-sSfL",
                                         "--max-time",
                                         "15",
                                         "-H",
                                         "Accept: application/vnd.github+json",
                                         "-H",
                                         std::string("User-Agent: kickwell/") + kVersion,
                                         api_base + "/repos/" + repository + "/releases/latest"};
  const installer::ProcessResult r = installer::run_process(args, "");
  std::string tag;
  if (r.exit_code == 0) tag = UpdateCheck::tag_in(r.output);

  // The lock is taken only after curl returns, so the getters are never blocked for the length of
  // the request.
  std::lock_guard<std::mutex> lock(answer->mutex);
  if (r.exit_code != 0) {
    answer->state = UpdateCheck::failed;
    answer->problem = curl_problem(r.exit_code);
  } else if (!valid_tag(tag)) {
    answer->state = UpdateCheck::failed;
    answer->problem = "GitHub's answer has no version";
  } else {
    // latest drops a leading v or V, while the page URL keeps the tag as published. For example,
    // tag v1.2 gives latest 1.2 and a page ending in /releases/tag/v1.2.
    answer->latest = (tag[0] == 'v' || tag[0] == 'V') ? tag.substr(1) : tag;
    answer->page = web_base + "/" + repository + "/releases/tag/" + tag;
    answer->state = UpdateCheck::newer(answer->latest, kVersion) ? UpdateCheck::update_available
                                                                  : UpdateCheck::up_to_date;
  }
}

}  // namespace

UpdateCheck::UpdateCheck() : UpdateCheck(kGitHubApi, kGitHubWeb) {}

UpdateCheck::UpdateCheck(std::string api_base, std::string web_base)
    : answer_(std::make_shared<Answer>()), api_base_(std::move(api_base)), web_base_(std::move(web_base)) {}

void UpdateCheck::start() {
  auto answer = std::make_shared<Answer>();
  answer->state = checking;
  answer_ = answer;
  // An unset or empty variable falls back to the default repository.
  std::string repository = detail::environment("KICKWELL_UPDATE_REPOSITORY");
  if (repository.empty()) repository = kDefaultRepository;
  std::string error;
  // Counted before the thread exists, so threads_running() never reads 0 while a thread is about
  // to run.
  ++g_running;
  if (!os::start_detached(
          [answer, repository, api = api_base_, web = web_base_] {
            run_check(answer, repository, api, web);
            --g_running;
          },
          &error)) {
    --g_running;
    // Without its thread the check would say "checking" for ever.
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->state = failed;
    answer->problem = "the check could not start (" + error + ")";
  }
}

int UpdateCheck::threads_running() { return g_running; }

// A running thread keeps writing into the Answer it holds; from now on the getters read only the
// fresh one.
void UpdateCheck::stop() { answer_ = std::make_shared<Answer>(); }

UpdateCheck::State UpdateCheck::state() const {
  std::lock_guard<std::mutex> lock(answer_->mutex);
  return answer_->state;
}

std::string UpdateCheck::latest() const {
  std::lock_guard<std::mutex> lock(answer_->mutex);
  return answer_->latest;
}

std::string UpdateCheck::page() const {
  std::lock_guard<std::mutex> lock(answer_->mutex);
  return answer_->page;
}

std::string UpdateCheck::problem() const {
  std::lock_guard<std::mutex> lock(answer_->mutex);
  return answer_->problem;
}

// True only when a is strictly greater, comparing part by part after padding the shorter list with
// zeros. For example, 1.2 against 1.1.9 first differs at part two, where 2 > 1, so the result is
// true. 1.2 against 1.2.0 is equal, so false. An a without digits is never newer.
bool UpdateCheck::newer(const std::string& a, const std::string& b) {
  std::vector<uint32_t> x = version_numbers(a), y = version_numbers(b);
  if (x.empty()) return false;
  const size_t n = std::max(x.size(), y.size());
  x.resize(n, 0);
  y.resize(n, 0);
  for (size_t i = 0; i < n; ++i)
    if (x[i] != y[i]) return x[i] > y[i];
  return false;
}

// Finds the first "tag_name" by searching the text rather than parsing JSON. key + 10 steps over
// the ten characters of the quoted key. A value with no closing quote gives an empty tag.
std::string UpdateCheck::tag_in(const std::string& body) {
  const size_t key = body.find("\"tag_name\"");
  if (key == std::string::npos) return {};
  const size_t colon = body.find(':', key + 10);
  if (colon == std::string::npos) return {};
  // Only a string right after the colon is the tag: a null or a number is no
  // version, and must not pull in the next field's text.
  size_t open = colon + 1;
  while (open < body.size() && (body[open] == ' ' || body[open] == '\t' || body[open] == '\r' || body[open] == '\n'))
    ++open;
  if (open >= body.size() || body[open] != '"') return {};
  const size_t close = body.find('"', open + 1);
  if (close == std::string::npos) return {};
  return body.substr(open + 1, close - open - 1);
}

}  // namespace kickwell
