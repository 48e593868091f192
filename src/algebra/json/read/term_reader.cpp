// Term, IRI and literal objects. IRIs must be absolute and well formed and
// blank-node labels valid N-Triples labels; the messages are the RDF layer's.

#include <optional>

#include "algebra/json/read/readers.h"
#include "rdf/iri.h"
#include "rdf/language_tag.h"
#include "rdf/n3_cursor.h"
#include "rdf/utf8.h"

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

base::Result<rdf::Term> make_iri(std::string text) {
  VZ_TRY(rdf::validate_absolute_iri(text));
  return rdf::Term::iri(text);
}

bool is_blank_label(std::string_view label) {
  if (label.empty() || label.back() == '.') return false;
  bool first = true;
  while (!label.empty()) {
    rdf::DecodedChar c = rdf::decode_utf8(label);
    if (c.length == 0) return false;
    bool ok = first ? (rdf::n3::is_pn_chars_u(c.code_point) ||
                       (c.code_point >= '0' && c.code_point <= '9'))
                    : (rdf::n3::is_pn_chars(c.code_point) || c.code_point == '.');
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
    if (!rdf::is_well_formed_language_tag(*f.language)) {
      return base::fail("invalid language tag \"" + *f.language + "\"");
    }
    return rdf::Term::lang_literal(*f.value, *f.language);
  }
  if (!f.datatype || *f.datatype == rdf::kXsdString) return rdf::Term::literal(*f.value);
  if (*f.datatype == rdf::kRdfLangString) {
    return base::fail("literal of datatype rdf:langString without a language tag");
  }
  VZ_TRY(rdf::validate_absolute_iri(*f.datatype));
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
