/*
 * Checks the string helpers from the support headers against fixed inputs: line trimming,
 * substring and character replacement, a code-page remap, binary formatting, bit-field extraction,
 * tag stripping and conversions between Latin-1, UTF-16 and the system encoding. The table-driven
 * tests copy each input, run the in-place helper on the copy and name the input when a result does
 * not match.
 */
#include <gtest/gtest.h>

#include "support/jHTML.h"
#include "support/jString.h"
#include "support/jUtils.h"
#include "support/sysutils.h"

namespace {

// One row for the in-place helpers: the input and the string it must become.
struct StringCase {
  std::string in, out;
};

TEST(TrimLine, TrimsLeadingBlanksDotsTabsAndTrailingBlanks) {
  const StringCase cases[] = {
      {"..  <b>x </b>  ", "<b>x </b>"},
      {" .", ""},
      {"a ", "a"},
      {"x.", "x."},          // trailing dots stay
      {"x\t", "x\t"},        // trailing tabs stay
      {"\t. a", "a"},
      {"", ""},
      {"a", "a"},
      {" a", "a"},           // one character left: trailing trim not reached
      {"ab  \t ", "ab  \t"},
  };
  for (const auto& c : cases) {
    // The helper changes its argument, so each row works on a copy and keeps c.in intact for the
    // failure message.
    std::string s = c.in;
    TrimLine(s);
    EXPECT_EQ(s, c.out) << "input '" << c.in << "'";
  }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceAndChangesItsArgument) {
  std::string s = "a/b/c";
  EXPECT_EQ(ReplaceAll(s, "/", "-"), "a-b-c");
  EXPECT_EQ(s, "a-b-c");
  std::string none = "abc";
  EXPECT_EQ(ReplaceAll(none, "/", "-"), "abc");
  std::string empty = "abc";
  // An empty search string must leave the text as it is instead of matching at every position.
  EXPECT_EQ(ReplaceAll(empty, "", "x"), "abc");
}

TEST(ReplaceAll, SearchesAgainFromTheStartAfterEachReplacement) {
  // "aab" -> "ab" -> "b": a replacement can create a new occurrence to its left.
  std::string s = "aab";
  EXPECT_EQ(ReplaceAll(s, "ab", "b"), "b");
  std::string u = "a__b";
  EXPECT_EQ(ReplaceAll(u, "_", " "), "a  b");
}

TEST(ReplaceAll, HasNoSixteenBitLimitAndEndsWhenReplaceContainsFind) {
  // At more than 65535 bytes, a position held in 16 bits could not reach the final slash.
  std::string big(200000, 'x');
  big += "/";
  EXPECT_EQ(ReplaceAll(big, "/", "-").back(), '-');
  std::string grow = "a.b";
  // If each inserted "." were searched again, the string would grow without end; the expected a..b
  // shows one replacement only.
  EXPECT_EQ(ReplaceAll(grow, ".", ".."), "a..b");
}

TEST(ReplaceChar, IsByteExactAndLeavesItsArgument) {
  const std::string s = "a/b\\c";
  EXPECT_EQ(ReplaceChar(s, '/', '-'), "a-b\\c");
  // ReplaceChar takes a const string and returns a new one, so s keeps its slash.
  EXPECT_EQ(s, "a/b\\c");
}

TEST(Latin2ToWin1250, MapsTheSixPolishLettersOnly) {
  std::string s = "\xA1\xA6\xAC\xB1\xB6\xBC\xA3\xB3z";
  Latin2ToWin1250(s);
  EXPECT_EQ(s, "\xA5\x8C\x8F\xB9\x9C\x9F\xA3\xB3z");
}

TEST(IntToBin, PadsButNeverTruncates) {
  // Zeros pad the result up to the width, e.g. 5 with 8 digits gives 00000101; a value that needs
  // more digits, such as 6 with 2, keeps all of them.
  struct Case { int32_t value; uint16_t digits; const char* out; } cases[] = {
      {0, 0, "0"}, {6, 2, "110"}, {255, 8, "11111111"}, {5, 8, "00000101"},
      {-5, 4, "0101"}, {INT32_MIN, 0, "10000000000000000000000000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(IntToBin(c.value, c.digits), c.out) << c.value << "/" << c.digits;
}

TEST(GetBits, ExtractsFieldsCountedFromTheTopBit) {
  // Positions are 1-based from the top bit of a byte: 0xE0 is 11100000, so three bits from
  // position 2 read 110, which is 6.
  EXPECT_EQ(GetBits(2, 3, 0xE0), 6);
  EXPECT_EQ(GetBits(5, 4, 0xAB), 0x0B);
  EXPECT_EQ(GetBits(1, 8, 0xAB), 0xAB);
  EXPECT_EQ(GetBits(1, 4, 0xAB), 0x0A);
  EXPECT_EQ(GetBits(8, 1, 0x01), 1);
}

TEST(StripTags, RemovesTagsAndTrims) {
  // A tag runs from a "<" to the next ">", so in <a<b>c> the part <a<b> is removed and c> stays.
  const StringCase cases[] = {
      {"<b>Przód</b> ", "Przód"},
      {"  a <b", "a <b"},                 // "<" without ">": only trimmed
      {"<td><a href=x>Abba</a></td>", "Abba"},
      {"a > b <i>c</i>", "a > b c"},      // ">" before the first "<" is text
      {"<a<b>c>", "c>"},
      {"x > y", "x > y"},
      {"\t\r\n", ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    StripTags(s);
    EXPECT_EQ(s, c.out) << "input '" << c.in << "'";
  }
}

TEST(CodePage, ConvertsIntoUtf8WithoutLoss) {
  using namespace sleevo;
  // The system encoding is UTF-8 here, so the single Latin-1 byte F6 becomes the two bytes C3 B6.
  EXPECT_EQ(Latin1ToSystem("Bj\xF6rk"), "Bj\xC3\xB6rk");
  // The last character lies outside the BMP, so UTF-16 holds it as a surrogate pair and UTF-8 as
  // four bytes.
  EXPECT_EQ(WideToSystem(u"\u017B\u00F3\u0142w \U0001F3B5"), "\xC5\xBB\xC3\xB3\xC5\x82w \xF0\x9F\x8E\xB5");
  EXPECT_EQ(SystemToWide("\xC5\xBB\xC3\xB3\xC5\x82w \xF0\x9F\x8E\xB5"), u"\u017B\u00F3\u0142w \U0001F3B5");
  EXPECT_EQ(Utf8ToUtf16("a\xFF"), u"a\uFFFD");  // invalid bytes do not vanish silently
  EXPECT_TRUE(SystemFitsLatin1("Bj\xC3\xB6rk"));
  EXPECT_FALSE(SystemFitsLatin1("\xC5\x81"));
}

}  // namespace
