// The data loaders' line reading over the file access: long lines in the
// file's own code units come whole.
#include <string>
#include <vector>

#include "framework/TextData.h"
#include "support/FileAccessFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Every loader of a data file reads its lines through ForEachTextLine or the
// same call: a Shift-JIS or UTF-16 list line of 1,366 to 2,047 bytes used to
// come back in pieces.
TEST_F(FileAccessTest, LoadersGetLongShiftJisAndUtf16LinesWhole) {
  const std::string line = "1," + Repeat("長い名前", 250) + ".png";  // 2006 Shift-JIS bytes
  for (int page : {CodePageShiftJis, CodePageUtf16Le}) {
    SCOPED_TRACE(page);
    const std::string mark = page == CodePageUtf16Le ? "\xFF\xFE" : "";
    const std::string path = dir.Write("list.txt", mark + Encode(line + "\r\n2,b.png\r\n", page));
    Lines seen;
    EXPECT_TRUE(ForEachTextLine(path, [&](const std::string& l) { seen.push_back(l); }));
    EXPECT_EQ(seen, (Lines{line, "2,b.png"}));
  }
}

}  // namespace
