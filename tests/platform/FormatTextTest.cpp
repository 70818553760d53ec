// FormatText: printf-like formatting that never reads a value it was not given.
#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace {

struct FormatCase {
  const char* format;
  std::vector<FormatArg> args;
  const char* expected;
};

class FormatTextTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTable, Formats) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatText(c.format, c.args), c.expected) << "format \"" << c.format << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatTextTable,
    ::testing::Values(
        // Texts from data: no values. Drawn as written, "%%" as one percent sign.
        FormatCase{"plain text", {}, "plain text"}, FormatCase{"100%% sure", {}, "100% sure"},
        FormatCase{"%%%%", {}, "%%"}, FormatCase{"%%%", {}, "%%"},
        FormatCase{"50% off", {}, "50% off"},                  // "% o" is no conversion to drop
        FormatCase{"降水確率50%です", {}, "降水確率50%です"},  // no half character
        FormatCase{"100%\n次", {}, "100%\n次"},
        FormatCase{"a%db", {}, "a%db"},  // a conversion without a value stays as written
        FormatCase{"%s%s%d%x", {}, "%s%s%d%x"}, FormatCase{"%-05.2lld|%I64d|%f", {}, "%-05.2lld|%I64d|%f"},
        FormatCase{"%5%%d", {}, "%5%d"}, FormatCase{"%999999999d", {}, "%999999999d"},
        FormatCase{"50%", {}, "50%"},  // a lone percent sign at the end stays
        FormatCase{"%", {}, "%"}, FormatCase{"終了%d回", {}, "終了%d回"},
        // The program's own number formats.
        FormatCase{"%d", {42}, "42"}, FormatCase{"%i", {-7}, "-7"}, FormatCase{"%02d:%02d", {5, 7}, "05:07"},
        FormatCase{"%02d", {123}, "123"}, FormatCase{"%3d", {5}, "  5"}, FormatCase{"%3d", {-5}, " -5"},
        FormatCase{"%03d", {-5}, "-05"}, FormatCase{"%-4d|", {12}, "12  |"},
        FormatCase{"%-04d|", {12}, "12  |"},  // "-" wins over "0"
        FormatCase{"%u", {-1}, "4294967295"}, FormatCase{"%x %X", {255, 255}, "ff FF"},
        FormatCase{"%04x", {0xAB}, "00ab"}, FormatCase{"%c%c", {65, 0x3042}, "Aあ"}, FormatCase{"%s", {"text"}, "text"},
        FormatCase{"[%5s]", {"ab"}, "[   ab]"}, FormatCase{"[%-5s]", {"ab"}, "[ab   ]"},
        FormatCase{"[%3s]", {"あい"}, "[ あい]"},  // width counts characters
        FormatCase{"%.2s", {"abc"}, "ab"},
        FormatCase{"%ld %lld %hd", {1, 2, 3}, "1 2 3"},                      // length modifiers are accepted
        FormatCase{"%d%%", {80}, "80%"}, FormatCase{"%5%%%d", {3}, "%5%3"},  // only "%%" is a percent sign
        FormatCase{"%d and %d", {1}, "1 and %d"},                            // the second conversion has no value
        FormatCase{"%d", {"12abc"}, "12"},                                   // a text given to a number conversion
        FormatCase{"%s", {34}, "34"},
        FormatCase{"%f|%d", {1}, "%f|1"},  // an unsupported conversion stays, using no value
        FormatCase{"%d% off", {50}, "50% off"},
        FormatCase{"%d", {static_cast<long long>(-9223372036854775807LL - 1)}, "-9223372036854775808"}));

TEST(FormatText, NullFormatAndHugeWidthsAreSafe) {
  EXPECT_EQ(FormatText(nullptr, {1}), "");
  // A width from data cannot ask for unbounded padding.
  EXPECT_LE(FormatText("%999999999d", {1}).size(), 1001u);
}

}  // namespace

namespace {
TEST(FormatText, TakesEveryIntegerType) {
  std::vector<int> v(3);
  EXPECT_EQ(FormatText("%d %d %u %d", {v.size(), 5L, 7UL, static_cast<short>(-2)}), "3 5 7 -2");
  EXPECT_EQ(FormatText("%c", {'x'}), "x");
}
}  // namespace
