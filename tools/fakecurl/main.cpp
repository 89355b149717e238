// Stands in for curl in the update-check tests. It writes each argument it
// received (after its own name) on a line of its own to the file named by
// KW_FAKECURL_LOG, prints KW_FAKECURL_BODY (or the file KW_FAKECURL_BODY_FILE)
// to standard output and exits with KW_FAKECURL_EXIT (default 0).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("KW_FAKECURL_LOG")) {
    if (FILE* f = std::fopen(log, "wb")) {
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  if (const char* body = std::getenv("KW_FAKECURL_BODY")) std::fputs(body, stdout);
  if (const char* file = std::getenv("KW_FAKECURL_BODY_FILE")) {
    if (FILE* f = std::fopen(file, "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) std::fwrite(buf, 1, n, stdout);
      std::fclose(f);
    }
  }
  const char* code = std::getenv("KW_FAKECURL_EXIT");
  return code ? std::atoi(code) : 0;
}
