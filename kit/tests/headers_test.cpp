// What every generated source parses before its own code: the runtime headers
// with one declaration per guest function. They stay free of the heavy
// standard headers, which would cost each of a game's files a third of a
// second and tens of megabytes.
#include "ppc/recomp.h"
#include "ppc/module.h"

// Looked at before the test's own includes define them.
#if defined(_GLIBCXX_ATOMIC)
#define KW_HAS_ATOMIC true
#else
#define KW_HAS_ATOMIC false
#endif
#if defined(_GLIBCXX_CMATH)
#define KW_HAS_CMATH true
#else
#define KW_HAS_CMATH false
#endif
#if defined(_GLIBCXX_STRING)
#define KW_HAS_STRING true
#else
#define KW_HAS_STRING false
#endif

#include <gtest/gtest.h>

#include <string>

namespace guest {
// As the shared header declares a function and a source defines it.
PPC_EXTERN_FUNC(declared_then_defined);
PPC_FUNC_IMPL(declared_then_defined) { ctx.gpr[3] = base ? 1u : 7u; }
}  // namespace guest

namespace {

TEST(RuntimeHeadersTest, PullInNoHeavyStandardHeader) {
  EXPECT_FALSE(KW_HAS_ATOMIC) << "<atomic>";
  EXPECT_FALSE(KW_HAS_CMATH) << "<cmath>";
  EXPECT_FALSE(KW_HAS_STRING) << "<string>";
}

TEST(RuntimeHeadersTest, DeclarationNamesTheDefinedFunction) {
  ppc::GuestFunction f = guest::declared_then_defined;
  ppc::Context ctx{};
  f(ctx, nullptr);
  EXPECT_EQ(ctx.gpr[3], 7u);
  // module.h names std::string without <string>; a caller with <string> passes one.
  std::string error;
  std::string* out = &error;
  EXPECT_EQ(out, &error);
}

}  // namespace
