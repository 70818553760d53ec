// Backslash-n in script and data text becomes a line break.
#include <gtest/gtest.h>

#include "script/TextReplace.h"

namespace {

TEST(ReplaceBackslashN, ReplacesEveryBackslashNFromTheLeft) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {{"a\\nb", "a\nb"}, {"\\n\\n", "\n\n"}, {"no break", "no break"}, {"\\\\n", "\\\n"},
                        {"\\N", "\\N"},    {"", ""},           {"朝\\n夜", "朝\n夜"},    {"end\\", "end\\"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ReplaceBackslashN(c.in), c.out);
  }
}

}  // namespace
