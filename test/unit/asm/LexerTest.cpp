// The IR text lexer: token kinds and extents, numbers, strings and escapes, and bad input.
#include "Lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vorn::asmtext::Lexer;
using vorn::asmtext::Token;

namespace {

// The last element is the eof or error token that ended the loop, so the result has at least one
// element and callers may index [0] even for empty text. Stopping at an error too keeps the loop
// finite on bad input.
std::vector<Token> lexAll(std::string_view text) {
  Lexer lexer(text);
  std::vector<Token> out;
  while (true) {
    Token t = lexer.lex();
    out.push_back(t);
    if (t.is(Token::eof) || t.is(Token::error))
      return out;
  }
}

struct Expected {
  Token::Kind kind;
  const char *spelling;
};

void expectTokens(std::string_view text, std::vector<Expected> expected) {
  std::vector<Token> got = lexAll(text);
  // The extra one is the closing eof, which callers leave out of expected. A wrong count returns
  // here, so the loop below cannot index past the shorter list.
  ASSERT_EQ(got.size(), expected.size() + 1) << text;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].getKind(), expected[i].kind) << text << " token " << i;
    EXPECT_EQ(got[i].getSpelling(), expected[i].spelling) << text << " token " << i;
  }
  // An error token also ends the list with the same count: "a ;" lexes to a name and an error, "a"
  // to a name and eof. This check tells the two apart.
  EXPECT_TRUE(got.back().is(Token::eof));
}

// Texts of every length the word loads cover differently, equal and differing at each position.
TEST(Lexer, SameTextComparesEveryCharacter) {
  // 21 letters, so lengths run from 0 to 21. At length 0 the inner loop does not run, and only ""
  // against "" and "" against "v" are compared.
  const std::string base = "abcdefghijklmnopqrstu";
  for (size_t n = 0; n <= base.size(); ++n) {
    std::string a = base.substr(0, n), b = a;
    EXPECT_TRUE(vorn::asmtext::sameText(a, b)) << n;
    EXPECT_FALSE(vorn::asmtext::sameText(a, a + "v")) << n;
    for (size_t i = 0; i < n; ++i) {
      std::string c = a;
      // The base text has no 'Z', so the replacement makes a real difference at whichever position
      // it lands.
      c[i] = 'Z';
      EXPECT_FALSE(vorn::asmtext::sameText(a, c)) << n << " at " << i;
    }
  }
}

TEST(Lexer, OperationLine) {
  // The shape "4x8xf32" splits after its first digits, into an integer and the name "x8xf32",
  // because 'x' can start a name. A '#' ends the value name before it, so "%x#1" is two tokens,
  // while a dot stays inside "math.sincos". The trailing comment gives no token.
  expectTokens("%s, %c = math.sincos %x#1 fastmath<fast> : vector<4x8xf32> // trailing\n",
               {{Token::percent_identifier, "%s"},
                {Token::comma, ","},
                {Token::percent_identifier, "%c"},
                {Token::equal, "="},
                {Token::bare_identifier, "math.sincos"},
                {Token::percent_identifier, "%x"},
                {Token::hash_identifier, "#1"},
                {Token::bare_identifier, "fastmath"},
                {Token::less, "<"},
                {Token::bare_identifier, "fast"},
                {Token::greater, ">"},
                {Token::colon, ":"},
                {Token::bare_identifier, "vector"},
                {Token::less, "<"},
                {Token::integer, "4"},
                {Token::bare_identifier, "x8xf32"},
                {Token::greater, ">"}});
}

TEST(Lexer, SigilsAndPunctuation) {
  // "->" is one token, but a '-' followed by a space is minus. The spelling of a quoted symbol
  // keeps its '@' and quotes, and the space between the quotes does not end it.
  expectTokens("^bb0(%arg0: f32) -> !t.x #a.b @sym @\"q s\" ? * + - | [ ] { }",
               {{Token::caret_identifier, "^bb0"},
                {Token::l_paren, "("},
                {Token::percent_identifier, "%arg0"},
                {Token::colon, ":"},
                {Token::bare_identifier, "f32"},
                {Token::r_paren, ")"},
                {Token::arrow, "->"},
                {Token::exclamation_identifier, "!t.x"},
                {Token::hash_identifier, "#a.b"},
                {Token::at_identifier, "@sym"},
                {Token::at_identifier, "@\"q s\""},
                {Token::question, "?"},
                {Token::star, "*"},
                {Token::plus, "+"},
                {Token::minus, "-"},
                {Token::vertical_bar, "|"},
                {Token::l_square, "["},
                {Token::r_square, "]"},
                {Token::l_brace, "{"},
                {Token::r_brace, "}"}});
}

TEST(Lexer, Numbers) {
  // A point needs no digits after it, so "1." is a float. Hex text is an integer token whatever it
  // will stand for, and "0x" without hex digits falls back to the integer "0" followed by a name.
  expectTokens("0 42 0x7FC00000 1.5 1. 1.0e-3 2.5E+10 3.0e 0x",
               {{Token::integer, "0"},
                {Token::integer, "42"},
                {Token::integer, "0x7FC00000"},
                {Token::floatliteral, "1.5"},
                {Token::floatliteral, "1."},
                {Token::floatliteral, "1.0e-3"},
                {Token::floatliteral, "2.5E+10"},
                // An exponent without digits is not part of the number.
                {Token::floatliteral, "3.0"},
                {Token::bare_identifier, "e"},
                {Token::integer, "0"},
                {Token::bare_identifier, "x"}});
}

TEST(Lexer, IntegerValues) {
  auto value = [](std::string_view s) { return lexAll(s)[0].getUInt64IntegerValue(); };
  EXPECT_EQ(value("18446744073709551615"), UINT64_MAX);
  // This is 2^64, one more than the largest value: the result is empty instead of wrapping to 0.
  EXPECT_EQ(value("18446744073709551616"), std::nullopt);
  EXPECT_EQ(value("0xFFFFFFFFFFFFFFFF"), UINT64_MAX);
  EXPECT_EQ(value("0x10000000000000000"), std::nullopt);
  // Leading zeros do not count towards overflow; the value decides, not the number of digits.
  EXPECT_EQ(value("0x00000000000000001"), 1u);
  EXPECT_EQ(value("0x7fc00000"), 0x7fc00000u);
}

TEST(Lexer, StringEscapes) {
  // A raw literal, so the lexer itself sees the backslashes. Two digits after a backslash are hex:
  // \41 is 0x41, 'A', and \ff is the single byte 0xff.
  std::vector<Token> t = lexAll(R"("a\"b\\c\n\t\41\ff")");
  ASSERT_TRUE(t[0].is(Token::string));
  EXPECT_EQ(t[0].getStringValue(), std::string("a\"b\\c\n\tA\xff"));
  EXPECT_EQ(lexAll("\"\"")[0].getStringValue(), "");
  // The symbol name comes without '@' and quotes and with escapes decoded: \22 is 0x22, a double
  // quote.
  EXPECT_EQ(lexAll("@\"x\\22y\"")[0].getSymbolName(), "x\"y");
  EXPECT_EQ(lexAll("%name")[0].getSymbolName(), "name");
}

struct BadInput {
  std::string_view text;
  const char *message;
  // Counted in bytes from the start of text.
  size_t errorOffset;
};

class LexerErrors : public ::testing::TestWithParam<BadInput> {};

TEST_P(LexerErrors, ReportsReasonAndPosition) {
  const BadInput &p = GetParam();
  Lexer lexer(p.text);
  Token t;
  // Steps over the good tokens before the bad one. Stopping at eof makes input that was wrongly
  // accepted fail the assertion below instead of looping on.
  do
    t = lexer.lex();
  while (t.isNot(Token::error) && t.isNot(Token::eof));
  ASSERT_TRUE(t.is(Token::error)) << p.text;
  EXPECT_EQ(lexer.getErrorMessage(), p.message);
  // The lexer reports a pointer into the caller's buffer, so subtracting the start of the text
  // gives the offset.
  EXPECT_EQ(static_cast<size_t>(lexer.getErrorLoc() - p.text.data()), p.errorOffset);
}

// An unterminated string is reported at its opening quote, even after '@' (offset 1), and a bad
// escape at its backslash. Texts holding a NUL pass their length, since a plain literal would be
// cut at the NUL. "\x7f" stands apart from "ELF" because the hex escape would otherwise take the
// 'E' as a digit.
INSTANTIATE_TEST_SUITE_P(
    Bad, LexerErrors,
    ::testing::Values(
        BadInput{"x \"abc", "unterminated string literal: expected '\"'", 2},
        BadInput{"\"abc\ndef\"", "unterminated string literal: expected '\"'", 0},
        BadInput{"\"a\\q\"", "invalid escape sequence in string literal", 2},
        BadInput{"\"a\\4\"", "invalid escape sequence in string literal", 2},
        BadInput{"\"a\\", "invalid escape sequence in string literal", 2},
        BadInput{"%", "expected a value name after '%'", 0},
        BadInput{"a ^ b", "expected a block name after '^'", 2},
        BadInput{"#", "expected an attribute name after '#'", 0},
        BadInput{"@\"abc", "unterminated string literal: expected '\"'", 1},
        BadInput{"a / b", "unexpected character '/'", 2},
        BadInput{"a ; b", "unexpected character ';'", 2},
        BadInput{std::string_view("a \0 b", 5), "unexpected NUL character in the source", 2},
        // A NUL inside the buffer ends a name as the buffer's end does.
        BadInput{std::string_view("ab\0c", 4), "unexpected NUL character in the source", 2},
        BadInput{std::string_view("%v\0", 3), "unexpected NUL character in the source", 2},
        BadInput{"\x7f"
                 "ELF",
                 "unexpected byte 0x7f in the source", 0},
        BadInput{"\xc3\xa9", "unexpected byte 0xc3 in the source", 0}));

TEST(Lexer, EmptyAndCommentOnlyInput) {
  expectTokens("", {});
  // Here the end of the buffer closes the comment, with no newline.
  expectTokens("// only a comment", {});
  expectTokens("  \n\t\r\n", {});
}

TEST(Lexer, ResetPointerRelexes) {
  std::string_view text = "x8xf32";
  Lexer lexer(text);
  // Restarting after the 'x' turns the rest of a shape into tokens again: "8xf32" gives the
  // integer 8, where the whole text would start with a name.
  lexer.resetPointer(text.data() + 1);
  Token t = lexer.lex();
  EXPECT_TRUE(t.is(Token::integer));
  EXPECT_EQ(t.getSpelling(), "8");
}

// The lexer counts the lines it steps over, comments and blank lines included; every token starts
// on the line it reports, at its offset from the line start.
TEST(Lexer, LineOfEachToken) {
  // The '\r' before a newline does not make a line of its own, and the tab before "c" counts as
  // one column, which puts "c" at column 2.
  std::string_view text = "a // one\n\n  b\r\n// two\n\tc d\n";
  struct Place {
    const char *spelling;
    unsigned line, column;
  } expected[] = {{"a", 1, 1}, {"b", 3, 3}, {"c", 5, 2}, {"d", 5, 4}};
  Lexer lexer(text);
  for (const Place &place : expected) {
    Token t = lexer.lex();
    EXPECT_EQ(t.getSpelling(), place.spelling);
    ASSERT_NE(lexer.getLineStart(), nullptr);
    EXPECT_EQ(lexer.getLineNumber(), place.line) << place.spelling;
    EXPECT_EQ(unsigned(t.getLoc() - lexer.getLineStart()) + 1, place.column) << place.spelling;
  }
}

// A restart forward counts the line ends it skips; one back past the line start forgets the line
// until told, and finds its start again at the next line end.
TEST(Lexer, LineAfterRestarts) {
  // The lines start at offsets 0, 2, 4 and 6.
  std::string_view text = "a\nb\nc\nd\n";
  Lexer lexer(text);
  lexer.resetPointer(text.data() + 4);
  EXPECT_EQ(lexer.lex().getSpelling(), "c");
  EXPECT_EQ(lexer.getLineNumber(), 3u);
  EXPECT_EQ(lexer.getLineStart(), text.data() + 4);
  // Lexing "c" moved on to offset 5. Going back to 4 stays within the line, so its number is kept.
  lexer.resetPointer(text.data() + 4);
  EXPECT_EQ(lexer.getLineNumber(), 3u);
  lexer.resetPointer(text.data());
  EXPECT_EQ(lexer.getLineStart(), nullptr);
  EXPECT_EQ(lexer.getLineNumber(), 0u);
  EXPECT_EQ(lexer.lex().getSpelling(), "a");
  EXPECT_EQ(lexer.lex().getSpelling(), "b");
  EXPECT_EQ(lexer.getLineStart(), text.data() + 2);
  // The newline after "a" gives the line start again, but there is no known number to count up
  // from, so it stays 0.
  EXPECT_EQ(lexer.getLineNumber(), 0u);
  // Names the line of "b", the current one; the next newline then counts up to 3 for "c".
  lexer.setLineNumber(2);
  EXPECT_EQ(lexer.lex().getSpelling(), "c");
  EXPECT_EQ(lexer.getLineNumber(), 3u);
}

} // namespace
