// Asks GitHub, through the system's curl, whether a newer release exists.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kickwell {

inline constexpr const char* kVersion = "1.1";
inline constexpr const char* kDefaultRepository = "Brindlework/kickwell";
inline constexpr const char* kGitHubApi = "https://api.github.com";
inline constexpr const char* kGitHubWeb = "https://github.com";

class UpdateCheck {
 public:
  enum State : int32_t { not_checked = 0, checking = 1, up_to_date = 2, update_available = 3, failed = 4 };

  struct Answer {
    mutable std::mutex mutex;
    State state = not_checked;
    std::string latest;   // the newest version, without a leading v
    std::string page;     // that release's web page
    std::string problem;  // why the check failed
  };

  UpdateCheck();
  // Tests point the check at their own server.
  UpdateCheck(std::string api_base, std::string web_base);

  // Starts a new check on a detached thread; an older one's result is dropped.
  void start();
  // Forgets the current check (a running thread is not stopped).
  void stop();

  State state() const;
  std::string latest() const;
  std::string page() const;
  std::string problem() const;

  // Whether version text a is greater than b (numbers compared one by one).
  static bool newer(const std::string& a, const std::string& b);

  // How many check threads are still running, dropped ones included (tests
  // wait for them before they change the environment).
  static int threads_running();

  // The tag in a latest-release answer, or "" (exposed for tests).
  static std::string tag_in(const std::string& body);

 private:
  std::shared_ptr<Answer> answer_;
  std::string api_base_;
  std::string web_base_;
};

}  // namespace kickwell
