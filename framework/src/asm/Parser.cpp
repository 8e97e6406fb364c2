// Parser services shared by every production: positions, errors, nesting depth, lists.
#include "Parser.h"

namespace vorn::asmtext {

using oskel::failure;
using oskel::ParseResult;
using oskel::SMLoc;
using oskel::success;

// Turns buffer positions into file locations, reports errors there, and reads keywords and
// comma-separated lists for the rest of the parser. An unexpected token goes through
// emitWrongTokenError to emitError, which counts the error and asks getEncodedLoc for its place.
// The lexer, current token, error count and nesting depth all live in the shared ParserState, so
// each consumed token is visible to whichever method runs next.
Location Parser::getEncodedLoc(SMLoc loc) {
  const char *ptr = loc.getPointer();
  if (!state.filename)
    state.filename = StringAttr::get(getContext(), state.buffer.getName());
  std::string_view contents = state.buffer.getContents();
  // A position outside the buffer (a null one included) has only the file.
  if (!ptr || ptr < contents.data() || ptr > contents.data() + contents.size())
    return FileLineColLoc::get(state.filename, 0, 0);
  if (ptr == contents.data())
    return FileLineColLoc::get(state.filename, 1, 1);
  // Most positions are on the line the lexer is reading; others are looked up in the line table.
  const char *lineStart = state.lex.getLineStart();
  if (lineStart && ptr >= lineStart && ptr <= state.lex.getPointer()) {
    // Zero means the number has not been looked up yet. The result is stored in the lexer, so a
    // later call that finds it set skips the table search.
    if (!state.lex.getLineNumber())
      state.lex.setLineNumber(state.buffer.getLineColumn(lineStart).line);
    return FileLineColLoc::get(state.filename, state.lex.getLineNumber(),
                               unsigned(ptr - lineStart) + 1);
  }
  auto lc = state.buffer.getLineColumn(ptr);
  return FileLineColLoc::get(state.filename, lc.line, lc.column);
}

InFlightDiagnostic Parser::emitError(SMLoc loc, std::string_view message) {
  // Both emitError overloads end here, so one report adds one to the count.
  ++state.numErrors;
  return vorn::emitError(getEncodedLoc(loc), oskel::StringRef(message));
}

InFlightDiagnostic Parser::emitWrongTokenError(std::string_view message) {
  // For a bad token the lexer's message replaces the caller's, and the position is where the lexer
  // failed, which need not be the token's start.
  if (getToken().is(Token::error))
    return emitError(SMLoc::getFromPointer(state.lex.getErrorLoc()), state.lex.getErrorMessage());
  return emitError(message);
}

void Parser::reportTooDeep() {
  // DepthGuard increments before calling this, so the guard that reaches 257 reports, while those
  // nested inside it at 258 and beyond stay silent.
  if (state.depth == kMaxNestingDepth + 1)
    (void)emitError("nesting is deeper than " + std::to_string(kMaxNestingDepth) + " levels");
}

ParseResult Parser::parseCommaSeparatedList(Delimiter delimiter,
                                            oskel::function_ref<ParseResult()> element,
                                            std::string_view context) {
  Token::Kind open = Token::eof, close = Token::eof;
  const char *openText = "", *closeText = "";
  bool optional = false;
  switch (delimiter) {
  case Delimiter::None:
    break;
  case Delimiter::OptionalParen:
    optional = true;
    [[fallthrough]];
  case Delimiter::Paren:
    open = Token::l_paren, close = Token::r_paren, openText = "'('", closeText = "')'";
    break;
  case Delimiter::OptionalSquare:
    optional = true;
    [[fallthrough]];
  case Delimiter::Square:
    open = Token::l_square, close = Token::r_square, openText = "'['", closeText = "']'";
    break;
  case Delimiter::OptionalLessGreater:
    optional = true;
    [[fallthrough]];
  case Delimiter::LessGreater:
    open = Token::less, close = Token::greater, openText = "'<'", closeText = "'>'";
    break;
  case Delimiter::OptionalBrace:
    optional = true;
    [[fallthrough]];
  case Delimiter::Brace:
    open = Token::l_brace, close = Token::r_brace, openText = "'{'", closeText = "'}'";
    break;
  }
  std::string where = context.empty() ? std::string() : " " + std::string(context);
  if (open != Token::eof) {
    if (getToken().isNot(open)) {
      // Nothing is consumed here, and the result is the same as for an empty list.
      if (optional)
        return success();
      return emitWrongTokenError("expected " + std::string(openText) + where);
    }
    consumeToken();
    if (consumeIf(close))
      return success();
  }
  // A ParseResult tests true on failure. No message is added here, so `element` must report its
  // own. With Delimiter::None nothing can mark an empty list, so `element` runs at least once.
  if (element())
    return failure();
  // Each comma demands another element: in "(a,)" `element` is called at the ')'.
  while (consumeIf(Token::comma))
    if (element())
      return failure();
  if (open != Token::eof)
    return parseToken(close, "expected ',' or " + std::string(closeText) + where);
  return success();
}

bool Parser::isCurrentTokenAKeyword() const { return getToken().is(Token::bare_identifier); }

ParseResult Parser::parseKeywordText(std::string &out, std::string_view message) {
  if (getToken().isNot(Token::bare_identifier))
    return emitWrongTokenError(message);
  // Copied before consumeToken, which overwrites the token being read.
  out = std::string(getToken().getSpelling());
  consumeToken();
  return success();
}

} // namespace vorn::asmtext
