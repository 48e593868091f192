/*
 * Parses a property path by recursive descent over a token list made up front. All levels share
 * one PathCursor and move it forward: an alternative reads sequences, a sequence reads elements,
 * an element reads a primary, and a primary reads an atom and its postfix. A parenthesised atom
 * starts again at the alternative level. Errors return at once through each level, and
 * parse_sparql_path finally checks that no token is left over.
 */
#include "parse/sparql_path/path_parser.h"

#include "algebra/severity.h"
#include "base/quoted_text.h"
#include "rdf/iri.h"
#include "rdf/vocabulary.h"

namespace vezuzo::parse::sparql_path {

using base::quote_text;

namespace {

using algebra::Path;

// A null token, meaning the end of the input, shows as "None" in error texts.
std::string optional_token(const PathToken* token) {
  return token ? "Some(" + token->display() + ")" : "None";
}

base::Result<Path> predicate_from_iri(const std::string& iri) {
  if (auto valid = rdf::validate_absolute_iri(iri); !valid)
    return base::fail("invalid IRI <" + iri + ">: " + valid.error().message);
  return Path::pred(rdf::Term::iri(iri));
}

base::Result<Path> predicate_from_name(const std::string& name, const PrefixList& prefixes) {
  // Splits at the first colon, so in "ex:a:b" the prefix is "ex" and the local part "a:b".
  std::size_t colon = name.find(':');
  std::string_view prefix = std::string_view(name).substr(0, colon);
  std::string_view local = std::string_view(name).substr(colon + 1);
  const std::string* ns = nullptr;
  for (const auto& [declared, namespace_iri] : prefixes) {
    if (declared == prefix) {
      ns = &namespace_iri;
      break;
    }
  }
  std::string iri;
  if (ns) {
    // The caller's list is searched first, so a declared "sh" replaces the built-in namespace.
    iri = *ns;
  } else if (prefix == "sh") {
    iri = algebra::kShNs;
  } else {
    return base::fail("undeclared prefix " + quote_text(prefix) + " in property path " +
                      quote_text(name));
  }
  iri += local;
  // The check runs on the joined text, as a declared namespace is not checked before this point:
  // "urn:x:" and "p" give "urn:x:p", which must be absolute as a whole.
  if (auto valid = rdf::validate_absolute_iri(iri); !valid)
    return base::fail("invalid IRI from " + quote_text(name) + ": " + valid.error().message);
  return Path::pred(rdf::Term::iri(iri));
}

// An element: a primary, or "^" and a primary (the inverse takes the postfix along).
base::Result<Path> parse_path_element(PathCursor& cursor) {
  // The operand is a primary, not another element, so "^p*" is the inverse of p*, and "^^p" fails
  // at the second "^".
  if (!cursor.at(PathTokenKind::Caret)) return parse_path_primary(cursor);
  ++cursor.next;
  VZ_ASSIGN_OR_RETURN(Path inner, parse_path_primary(cursor));
  return Path::inverse(std::move(inner));
}

// The primary itself, before any postfix.
base::Result<Path> parse_path_atom(PathCursor& cursor) {
  const PathToken* token = cursor.peek();
  if (!token) return base::fail("unexpected token None in property path");
  switch (token->kind) {
    case PathTokenKind::AbsoluteIri: ++cursor.next; return predicate_from_iri(token->text);
    case PathTokenKind::PrefixedName:
      ++cursor.next;
      return predicate_from_name(token->text, cursor.prefixes);
    case PathTokenKind::A: ++cursor.next; return Path::pred(rdf::Term::iri(rdf::kRdfType));
    case PathTokenKind::LParen: {
      // Checked before going down, so recursion stays bounded: with a limit of 256, the 256th open
      // parenthesis sees depth 255 and passes, the 257th sees 256 and fails.
      if (cursor.depth >= cursor.max_depth) {
        return base::fail("property path nested deeper than the limit of " +
                          std::to_string(cursor.max_depth) + " levels");
      }
      ++cursor.next;
      ++cursor.depth;
      VZ_ASSIGN_OR_RETURN(Path inner, parse_path_alternative(cursor));
      // Restored only on success; an error ends the whole parse, so the count no longer matters
      // then.
      --cursor.depth;
      if (!cursor.at(PathTokenKind::RParen)) {
        return base::fail("expected RParen in property path, got " +
                          optional_token(cursor.peek()));
      }
      ++cursor.next;
      return inner;
    }
    case PathTokenKind::Bang:
      return base::fail("negated property sets ('!...') have no equivalent in the path algebra");
    default: return base::fail("unexpected token " + optional_token(token) + " in property path");
  }
}

// One or more operands read by `operand`, separated by `separator`; a single
// operand stands for itself, several are combined.
base::Result<Path> parse_separated(PathCursor& cursor, PathTokenKind separator,
                                   base::Result<Path> (*operand)(PathCursor&),
                                   Path (*combine)(std::vector<Path>)) {
  std::vector<Path> parts;
  VZ_ASSIGN_OR_RETURN(Path first, operand(cursor));
  parts.push_back(std::move(first));
  // A separator must be followed by an operand, so "a|" fails with the end of input as the
  // unexpected token. "a|b|c" becomes one combination of three parts, not nested pairs.
  while (cursor.at(separator)) {
    ++cursor.next;
    VZ_ASSIGN_OR_RETURN(Path next, operand(cursor));
    parts.push_back(std::move(next));
  }
  // Keeps a lone operand free of a one-part wrapper.
  if (parts.size() == 1) return std::move(parts[0]);
  return combine(std::move(parts));
}

}  // namespace

// Reads whole sequences as its operands, which makes "/" bind tighter than "|": "a/b|c" is the
// alternative of a/b and c.
base::Result<Path> parse_path_alternative(PathCursor& cursor) {
  return parse_separated(cursor, PathTokenKind::Pipe, parse_path_sequence, Path::alt);
}

base::Result<Path> parse_path_sequence(PathCursor& cursor) {
  return parse_separated(cursor, PathTokenKind::Slash, parse_path_element, Path::seq);
}

base::Result<Path> parse_path_primary(PathCursor& cursor) {
  VZ_ASSIGN_OR_RETURN(Path path, parse_path_atom(cursor));
  const PathToken* postfix = cursor.peek();
  if (!postfix) return path;
  // Takes at most one postfix. In "ex:p+?" the "?" stays unread, and parse_sparql_path reports it
  // as trailing input at token 2.
  switch (postfix->kind) {
    case PathTokenKind::Question: ++cursor.next; return Path::zero_or_one(std::move(path));
    case PathTokenKind::Plus: ++cursor.next; return Path::one_or_more(std::move(path));
    case PathTokenKind::Star: ++cursor.next; return Path::star(std::move(path));
    default: return path;
  }
}

base::Result<Path> parse_sparql_path(std::string_view text, const PrefixList& prefixes,
                                     const PathParseOptions& options) {
  VZ_ASSIGN_OR_RETURN(std::vector<PathToken> tokens, tokenize_sparql_path(text));
  // The cursor holds references to `tokens` and `prefixes`, so both must outlive it; `next` and
  // `depth` start at 0.
  PathCursor cursor{tokens, prefixes, options.max_depth};
  VZ_ASSIGN_OR_RETURN(Path path, parse_path_alternative(cursor));
  // A complete path may end before the tokens do, as in "a)", where the parse stops at token 1,
  // counted from 0.
  if (cursor.next < tokens.size()) {
    return base::fail("unexpected trailing input in property path " + quote_text(text) +
                      " at token " + std::to_string(cursor.next));
  }
  return path;
}

}  // namespace vezuzo::parse::sparql_path
