/*
 * Tests the byte-level text helpers on UTF-8 input. They cover trimming ASCII or Unicode white
 * space, ASCII case-insensitive equality, splitting on white space, on one separator character or
 * into lines, and cutting to a byte limit without splitting a character. Malformed or cut-off
 * UTF-8 is never taken as white space and stays part of the text or item around it.
 */
#include "vornic-core/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vornic::core {
namespace {

// The ASCII rule trims only space, tab, CR, LF, VT and FF. The Unicode rule also trims multi-byte
// blanks such as the no-break and ideographic spaces, but only when the character is whole, so a
// lone continuation byte or a cut lead byte is kept.
TEST(Trim, AsciiAndUnicodeBlanks) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view ascii;
    std::string_view unicode;
  } cases[] = {
      {"nothing to trim", "a b", "a b", "a b"},
      {"all blank", " \t\r\n\v\f", "", ""},
      {"empty", "", "", ""},
      {"ascii blanks both ends", "\t a b \r\n", "a b", "a b"},
      {"vertical tab and form feed at the ends, blanks inside kept", "\v\fa \t b\f\v", "a \t b", "a \t b"},
      {"a NUL is not blank", "\0 a \0", "\0 a \0", "\0 a \0"},
      {"no-break and ideographic spaces are kept by the ascii rule", "\xC2\xA0x\xE3\x80\x80", "\xC2\xA0x\xE3\x80\x80", "x"},
      {"mixed blanks", " \xE2\x80\x83 x \xC2\x85", "\xE2\x80\x83 x \xC2\x85", "x"},
      {"malformed bytes are never blank", "\xA0x\xC2", "\xA0x\xC2", "\xA0x\xC2"},
      {"a character ending in a blank-looking byte is kept", "x\xE3\x80", "x\xE3\x80", "x\xE3\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_ascii(c.text), c.ascii);
    EXPECT_EQ(trim_unicode(c.text), c.unicode);
  }
}

TEST(Trim, TheBlankTestAgreesWithTheTrimOnEveryByte) {
  constexpr std::string_view kBlanks = " \t\r\n\v\f";
  // Each of the 256 byte values is checked both with is_ascii_blank and by trimming a one-byte
  // string, so the two cannot disagree. Only the six bytes in kBlanks count.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    SCOPED_TRACE(b);
    const bool listed = b != 0 && kBlanks.find(c) != std::string_view::npos;
    EXPECT_EQ(is_ascii_blank(c), listed);
    EXPECT_EQ(trim_ascii(std::string_view(&c, 1)).empty(), listed);
  }
}

// Case folds only between A-Z and a-z; byte pairs 0x20 apart that are not letters, and bytes above
// 0x7F, stay different. Each pair is tried both ways round.
TEST(AsciiIequals, OnlyAsciiLettersFoldTheirCase) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  } cases[] = {
      {"Content-Type", "content-type", true},
      {"LOCATION", "location", true},
      {"", "", true},
      {"content-length", "content-lengt", false},
      {"a", "b", false},
      {"\xC4", "\xE4", false},  // Latin-1 letters are bytes like any other
      {"[", "{", false},         // 0x5B and 0x7B are 0x20 apart but no letters
      {"@", "`", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " ~ " + std::string(c.b));
    EXPECT_EQ(ascii_iequals(c.a, c.b), c.equal);
    EXPECT_EQ(ascii_iequals(c.b, c.a), c.equal);
  }
}

// Splits at runs of ASCII or Unicode white space and drops empty items, so blank or empty text
// gives no items.
TEST(SplitUnicodeWhiteSpace, ItemsBetweenRunsOfWhiteSpace) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> items;
  } cases[] = {
      {"empty", "", {}},
      {"only blanks", " \t\n", {}},
      {"runs and ends", "  --username ${auth_player_name}\t\t--version  x ", {"--username", "${auth_player_name}", "--version", "x"}},
      {"no-break and ideographic spaces split", "a\xC2\xA0" "b\xE3\x80\x80" "c", {"a", "b", "c"}},
      {"next line and line separator split", "a\xC2\x85" "b\xE2\x80\xA8" "c", {"a", "b", "c"}},
      {"a malformed byte is part of an item", "a\xA0 b\xC2", {"a\xA0", "b\xC2"}},
      {"a cut character at the end stays", "x \xE3\x80", {"x", "\xE3\x80"}},
      {"other characters stay whole", "\xE4\xBD\xA0\xE5\xA5\xBD world", {"\xE4\xBD\xA0\xE5\xA5\xBD", "world"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_unicode_white_space(c.text), c.items);
  }
}

// The limit counts bytes, and a character the cut would split is dropped whole. With limit 3 on
// "ab" followed by a three-byte character, only "ab" remains; limit 5 keeps the character.
TEST(LeadingText, CutsAtTheLimitWithoutSplittingACharacter) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::size_t limit;
    std::string_view leading;
  } cases[] = {
      {"shorter than the limit", "abc", 5, "abc"},
      {"exactly the limit", "abcde", 5, "abcde"},
      {"cut", "abcdef", 5, "abcde"},
      {"cut inside a three-byte character", "ab\xE6\xA8\xA1z", 3, "ab"},
      {"cut right after a character", "ab\xE6\xA8\xA1z", 5, "ab\xE6\xA8\xA1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(leading_text(c.text, c.limit), c.leading);
  }
}

// Maven coordinates (":"), version numbers (".") and argument lists (",") are cut with it: every
// empty piece counts, and only the separator asked for cuts.
TEST(Split, EmptyPiecesKept) {
  struct Case {
    std::string_view name;
    std::string_view text;
    char separator;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"empty text is one empty piece", "", ':', {""}},
      {"no separator", "net.example", ':', {"net.example"}},
      {"three pieces", "net.example:lib:1.0", ':', {"net.example", "lib", "1.0"}},
      {"leading separator", ":lib", ':', {"", "lib"}},
      {"trailing separator", "1.0.", '.', {"1", "0", ""}},
      {"double separator", "a,,b", ',', {"a", "", "b"}},
      {"only separators", "::", ':', {"", "", ""}},
      {"other characters are not separators", "a;b.c:d", ',', {"a;b.c:d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split(c.text, c.separator), c.pieces);
  }
}

// A final line break ends the last line instead of opening an empty one, and a CR is removed only
// right before LF. Empty text gives no lines, unlike split, which returns one empty piece.
TEST(SplitLines, CrLfAndLfEndings) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<std::string_view> lines;
  } cases[] = {
      {"empty", "", {}},
      {"no line break", "a", {"a"}},
      {"final line break adds no line", "a\nb\n", {"a", "b"}},
      {"CRLF endings lose the CR", "a\r\nb\r\n", {"a", "b"}},
      {"empty lines are kept", "\n\na\n\n", {"", "", "a", ""}},
      {"a CR inside a line stays", "a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_lines(c.text), c.lines);
  }
}

}  // namespace
}  // namespace vornic::core
