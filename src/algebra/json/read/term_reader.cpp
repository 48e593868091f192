// Term, IRI and literal objects. IRIs need a scheme and no character IRIs may
// never hold, blank-node labels must be valid N-Triples labels and language
// tags letters and digits in dash-separated runs. These are the loaders' own
// rules: a term they accept must read back, or relabelling a schema fails.

#include <cstdint>
#include <cstdio>
#include <optional>

#include "algebra/json/read/readers.h"
#include "rdf/iri.h"
#include "rdf/name_chars.h"
#include "base/utf8.h"

namespace vezuzo::algebra::json {

namespace {

struct TermFields {
  std::optional<std::string> type;
  std::optional<std::string> value;
  std::optional<std::string> language;
  std::optional<std::string> datatype;
};

// The members of a term-like object; keys other than the four are skipped.
base::Result<TermFields> read_term_fields(JsonValue& node, std::string_view expected) {
  if (!node.is_object()) return invalid_type(node, expected);
  TermFields fields;
  for (auto& [key, value] : node.get_ref<JsonValue::object_t&>()) {
    std::optional<std::string>* slot = nullptr;
    if (key == "type") {
      slot = &fields.type;
    } else if (key == "value") {
      slot = &fields.value;
    } else if (key == "language") {
      slot = &fields.language;
    } else if (key == "datatype") {
      slot = &fields.datatype;
    } else {
      continue;
    }
    VZ_ASSIGN_OR_RETURN(*slot, read_string(value));
  }
  return fields;
}

// The characters IRIREF excludes: controls, space, <>"{}|^` and backslash.
bool forbidden_in_iri(std::uint32_t c) {
  return c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}

// Not the full RFC 3987 check: the Turtle and N-Triples loaders take an IRI
// with a scheme as written, so "urn:a#b#c" or "urn:x:[1]" may be in a term.
base::Status check_iri(std::string_view text) {
  if (text.empty()) return base::fail("empty IRI");
  if (!rdf::has_iri_scheme(text)) return base::fail("no scheme in IRI <" + std::string(text) + ">");
  for (std::string_view rest = text; !rest.empty();) {
    base::DecodedChar c = base::decode_utf8(rest);
    if (c.length == 0) return base::fail("invalid UTF-8 in IRI");
    if (forbidden_in_iri(c.code_point)) {
      char code[8];
      std::snprintf(code, sizeof code, "%04X", c.code_point);
      return base::fail("character U+" + std::string(code) + " not allowed in an IRI");
    }
    rest.remove_prefix(c.length);
  }
  return {};
}

base::Result<rdf::Term> make_iri(std::string text) {
  VZ_TRY(check_iri(text));
  return rdf::Term::iri(text);
}

// The Turtle grammar of a tag, which every loader's tags satisfy.
bool is_language_tag(std::string_view tag) {
  bool first_run = true;
  std::size_t run = 0;
  for (char c : tag) {
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (c == '-') {
      if (run == 0) return false;
      first_run = false;
      run = 0;
    } else if (alpha || (digit && !first_run)) {
      ++run;
    } else {
      return false;
    }
  }
  return run > 0;
}

bool is_blank_label(std::string_view label) {
  if (label.empty() || label.back() == '.') return false;
  bool first = true;
  while (!label.empty()) {
    base::DecodedChar c = base::decode_utf8(label);
    if (c.length == 0) return false;
    bool ok = first ? (rdf::is_pn_chars_u(c.code_point) ||
                       (c.code_point >= '0' && c.code_point <= '9'))
                    : (rdf::is_pn_chars(c.code_point) || c.code_point == '.');
    if (!ok) return false;
    first = false;
    label.remove_prefix(c.length);
  }
  return true;
}

base::Result<rdf::Term> make_literal(TermFields& f) {
  if (f.language) {
    if (f.datatype && *f.datatype != rdf::kRdfLangString) {
      return base::fail("literal with both a language tag and the datatype <" + *f.datatype + ">");
    }
    if (!is_language_tag(*f.language)) {
      return base::fail("invalid language tag \"" + *f.language + "\"");
    }
    return rdf::Term::lang_literal(*f.value, *f.language);
  }
  if (!f.datatype || *f.datatype == rdf::kXsdString) return rdf::Term::literal(*f.value);
  if (*f.datatype == rdf::kRdfLangString) {
    return base::fail("literal of datatype rdf:langString without a language tag");
  }
  VZ_TRY(check_iri(*f.datatype));
  return rdf::Term::typed_literal(*f.value, *f.datatype);
}

}  // namespace

base::Result<rdf::Term> read_term(ReadContext&, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(TermFields f, read_term_fields(node, "an RDF term object"));
  if (!f.type) return missing_field("type");
  if (!f.value) return missing_field("value");
  if (*f.type == "uri") return make_iri(std::move(*f.value));
  if (*f.type == "bnode") {
    if (!is_blank_label(*f.value)) {
      return base::fail("invalid blank node label \"" + *f.value + "\"");
    }
    return rdf::Term::blank(*f.value);
  }
  if (*f.type == "literal") return make_literal(f);
  static constexpr std::string_view kTypes[] = {"uri", "bnode", "literal"};
  return unknown_variant(*f.type, kTypes);
}

base::Result<rdf::Term> read_iri(ReadContext&, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(TermFields f, read_term_fields(node, "an IRI object"));
  if (!f.value) return missing_field("value");
  return make_iri(std::move(*f.value));
}

base::Result<rdf::Term> read_literal(ReadContext&, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(TermFields f, read_term_fields(node, "a literal object"));
  if (!f.value) return missing_field("value");
  return make_literal(f);
}

base::Result<ShapeId> read_shape_id(ReadContext&, JsonValue& node) { return read_u32(node); }

base::Result<std::vector<ShapeId>> read_shape_ids(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<ShapeId>(ctx, node, read_shape_id);
}

base::Result<std::vector<rdf::Term>> read_terms(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<rdf::Term>(ctx, node, read_term);
}

base::Result<std::string> read_string_value(ReadContext&, JsonValue& node) {
  return read_string(node);
}

}  // namespace vezuzo::algebra::json
