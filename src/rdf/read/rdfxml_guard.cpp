#include "rdf/read/rdfxml_guard.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "rdf/read/reader.h"
#include "base/utf8.h"
#include "rdf/read/xml_chars.h"

namespace vezuzo::rdf {
namespace {

constexpr std::string_view kExternalDtd =
    "DOCTYPE with external identifiers or parameter entities is not allowed";

using xml::is_space;

// Index just past `end` searched from `from`, or npos.
std::size_t past(std::string_view text, std::size_t from, std::string_view end) {
  std::size_t at = text.find(end, from);
  return at == std::string_view::npos ? at : at + end.size();
}

base::Error error_at(std::string_view document, std::size_t at, std::string_view message) {
  std::size_t line = 1 + static_cast<std::size_t>(std::count(document.begin(), document.begin() + at, '\n'));
  return base::fail("line " + std::to_string(line) + ": " + std::string(message));
}

// The checks below scan bytes, so the document must be in an encoding whose
// markup is plain ASCII bytes.
base::Status check_encoding(std::string_view declaration) {
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  std::size_t quote = declaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return {};
  std::size_t close = declaration.find(declaration[quote], quote + 1);
  if (close == std::string_view::npos) return {};
  std::string name(declaration.substr(quote + 1, close - quote - 1));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (std::string_view allowed : {"utf-8", "utf8", "us-ascii", "ascii", "iso-8859-1", "latin1"}) {
    if (name == allowed) return {};
  }
  return base::fail("unsupported document encoding \"" + name + "\"; use UTF-8");
}

// The general entities of the internal subset, in declaration order; the first
// declaration of a name is the one that counts.
class Entities {
 public:
  struct Entity {
    std::string name;
    std::uint64_t own_bytes = 0;      // replacement text without its references
    std::vector<std::size_t> refers;  // entities referred to, once per reference
    std::string text;                 // character references decoded
  };

  bool empty() const { return entities_.empty(); }
  const std::vector<Entity>& all() const { return entities_; }

  // `literal` is the quoted value; character references are decoded first,
  // as the XML parser does, so "&#60;" cannot smuggle markup in.
  base::Status declare(std::string name, std::string_view literal) {
    if (index_.contains(name)) return {};
    std::string text = decode_character_references(literal);
    if (text.find('<') != std::string::npos) {
      return base::fail("entity \"" + name + "\" contains markup");
    }
    index_.emplace(name, entities_.size());
    Entity& entity = entities_.emplace_back();
    entity.name = std::move(name);
    entity.text = text;
    pending_names_.emplace_back();
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t amp = text.find('&', at);
      entity.own_bytes += (amp == std::string::npos ? text.size() : amp) - at;
      if (amp == std::string::npos) break;
      std::size_t end = reference_end(text, amp);
      if (end == std::string::npos || text[amp + 1] == '#') {
        entity.own_bytes += 1;
        at = amp + 1;
        continue;
      }
      pending_names_.back().push_back(text.substr(amp + 1, end - amp - 1));
      at = end + 1;
    }
    return {};
  }

  // Expanded sizes of all entities, capped at `cap`, in a topological order
  // of their references (no recursion, whatever the chains).
  base::Status compute_sizes(std::uint64_t cap) {
    std::size_t count = entities_.size();
    std::vector<std::size_t> waiting(count, 0);
    std::vector<std::vector<std::size_t>> users(count);
    for (std::size_t e = 0; e < count; ++e) {
      for (const std::string& name : pending_names_[e]) {
        auto found = index_.find(name);
        // Undeclared and predefined names are the parser's business.
        if (found == index_.end()) {
          entities_[e].own_bytes += name.size() + 2;
          continue;
        }
        entities_[e].refers.push_back(found->second);
        users[found->second].push_back(e);
        ++waiting[e];
      }
    }
    sizes_.assign(count, 0);
    std::deque<std::size_t> ready;
    for (std::size_t e = 0; e < count; ++e) {
      if (waiting[e] == 0) ready.push_back(e);
    }
    std::size_t done = 0;
    while (!ready.empty()) {
      std::size_t e = ready.front();
      ready.pop_front();
      ++done;
      std::uint64_t size = std::min(entities_[e].own_bytes, cap);
      for (std::size_t d : entities_[e].refers) size = std::min(cap, size + sizes_[d]);
      sizes_[e] = size;
      for (std::size_t user : users[e]) {
        if (--waiting[user] == 0) ready.push_back(user);
      }
    }
    if (done < count) return base::fail("entity reference loop in the DOCTYPE");
    return {};
  }

  // Expanded size of a reference to `name`; 0 for names not declared here.
  std::uint64_t size_of(std::string_view name) const {
    auto found = index_.find(std::string(name));
    return found == index_.end() ? 0 : sizes_[found->second];
  }

  // Index of the ";" ending the entity or character reference at `amp`, or
  // npos when what follows "&" is not one.
  static std::size_t reference_end(std::string_view text, std::size_t amp) {
    std::size_t end = text.find_first_of(" \t\r\n<&;\"'>", amp + 1);
    if (end == std::string_view::npos || text[end] != ';' || end == amp + 1) return std::string_view::npos;
    return end;
  }

 private:
  static std::string decode_character_references(std::string_view literal) {
    std::string text;
    std::size_t at = 0;
    while (at < literal.size()) {
      std::size_t amp = literal.find("&#", at);
      text.append(literal.substr(at, amp == std::string_view::npos ? literal.size() - at : amp - at));
      if (amp == std::string_view::npos) break;
      std::size_t end = reference_end(literal, amp);
      std::optional<std::uint32_t> code_point =
          end == std::string_view::npos ? std::nullopt : xml::character_reference(literal.substr(amp + 1, end - amp - 1));
      if (!code_point) {
        // Not a character reference the parser accepts; it will say so.
        text += '&';
        at = amp + 1;
        continue;
      }
      base::append_utf8(text, *code_point);
      at = end + 1;
    }
    return text;
  }

  std::vector<Entity> entities_;
  std::vector<std::vector<std::string>> pending_names_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::uint64_t> sizes_;
};

// `at` is just after "<!ENTITY". Records a general entity with a literal
// value; parameter entities and external ones are refused. Returns where
// scanning goes on.
base::Result<std::size_t> read_entity(std::string_view doc, std::size_t at, Entities& entities) {
  while (at < doc.size() && is_space(doc[at])) ++at;
  if (at < doc.size() && doc[at] == '%') return base::fail(std::string(kExternalDtd));
  std::size_t name_end = doc.find_first_of(" \t\r\n\"'>", at);
  if (name_end == std::string_view::npos) return doc.size();
  std::string name(doc.substr(at, name_end - at));
  at = name_end;
  while (at < doc.size() && is_space(doc[at])) ++at;
  if (at >= doc.size() || (doc[at] != '"' && doc[at] != '\'')) return at;  // SYSTEM, PUBLIC: the caller refuses
  std::size_t close = doc.find(doc[at], at + 1);
  if (close == std::string_view::npos) return doc.size();
  VZ_TRY(entities.declare(std::move(name), doc.substr(at + 1, close - at - 1)));
  return close + 1;
}

// `at` is just after "<!DOCTYPE". Refuses SYSTEM/PUBLIC identifiers and any
// "%" (parameter entities), which could make the XML parser read files;
// libxml2 loads an external parameter entity even with network and file
// access switched off. Returns the index after the DOCTYPE.
base::Result<std::size_t> read_doctype(std::string_view doc, std::size_t at, Entities& entities) {
  bool in_subset = false;
  while (at < doc.size()) {
    char c = doc[at];
    if (c == '"' || c == '\'') {
      at = past(doc, at + 1, std::string_view(&c, 1));
      continue;
    }
    if (in_subset && doc.substr(at).starts_with("<!--")) {
      at = past(doc, at, "-->");
      continue;
    }
    if (in_subset && doc.substr(at).starts_with("<?")) {
      at = past(doc, at, "?>");
      continue;
    }
    if (doc.substr(at).starts_with("SYSTEM") || doc.substr(at).starts_with("PUBLIC")) {
      return base::fail(std::string(kExternalDtd));
    }
    if (in_subset) {
      if (c == '%') return base::fail(std::string(kExternalDtd));
      if (doc.substr(at).starts_with("<!ENTITY")) {
        VZ_ASSIGN_OR_RETURN(at, read_entity(doc, at + 8, entities));
        continue;
      }
      if (c == ']') in_subset = false;
    } else if (c == '[') {
      in_subset = true;
    } else if (c == '>') {
      return at + 1;
    }
    ++at;
  }
  return doc.size();
}

// Checks the prolog (declaration, comments, instructions, DOCTYPE) and returns
// where the root element begins.
base::Result<std::size_t> read_prolog(std::string_view doc, Entities& entities) {
  if (doc.starts_with("\xFE\xFF") || doc.starts_with("\xFF\xFE") ||
      doc.substr(0, 4).find('\0') != std::string_view::npos || doc.starts_with("\x4C\x6F\xA7\x94")) {
    return base::fail("RDF/XML documents must be UTF-8");
  }
  std::size_t at = doc.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < doc.size()) {
    if (is_space(doc[at])) {
      ++at;
    } else if (doc.substr(at).starts_with("<?xml") && at + 5 < doc.size() && is_space(doc[at + 5])) {
      std::size_t end = past(doc, at, "?>");
      VZ_TRY(check_encoding(doc.substr(at, end == std::string_view::npos ? end : end - at)));
      at = end;
    } else if (doc.substr(at).starts_with("<?")) {
      at = past(doc, at, "?>");
    } else if (doc.substr(at).starts_with("<!--")) {
      at = past(doc, at, "-->");
    } else if (doc.substr(at).starts_with("<!DOCTYPE")) {
      VZ_ASSIGN_OR_RETURN(at, read_doctype(doc, at + 9, entities));
    } else {
      return at;
    }
  }
  return doc.size();
}

// Walks the elements from `at`: nesting depth, attributes per element and
// the text entity references add up to.
class BodyScan {
 public:
  BodyScan(std::string_view doc, const Entities& entities)
      : doc_(doc), entities_(entities), budget_(std::max<std::uint64_t>(kMaxEntityExpansion, doc.size())) {}

  base::Status run(std::size_t at) {
    std::size_t depth = 0;
    while (at < doc_.size()) {
      at = doc_.find_first_of("<&", at);
      if (at == std::string_view::npos) break;
      if (doc_[at] == '&') {
        VZ_ASSIGN_OR_RETURN(at, reference(at));
        continue;
      }
      std::string_view rest = doc_.substr(at);
      if (rest.starts_with("<!--")) {
        at = past(doc_, at, "-->");
      } else if (rest.starts_with("<![CDATA[")) {
        at = past(doc_, at, "]]>");
      } else if (rest.starts_with("<?")) {
        at = past(doc_, at, "?>");
      } else if (rest.starts_with("<!")) {
        at = past(doc_, at, ">");
      } else if (rest.starts_with("</")) {
        if (depth > 0) --depth;
        at = past(doc_, at, ">");
      } else {
        std::size_t start = at;
        bool empty = false;
        VZ_ASSIGN_OR_RETURN(at, start_tag(at + 1, &empty));
        if (!empty && ++depth > kMaxNestingDepth) {
          return error_at(doc_, start,
                          "elements nested deeper than " + std::to_string(kMaxNestingDepth) + " levels");
        }
      }
    }
    return {};
  }

 private:
  // Returns the index after the tag's ">" (npos when it never closes).
  base::Result<std::size_t> start_tag(std::size_t at, bool* empty) {
    std::size_t attributes = 0;
    while (true) {
      at = doc_.find_first_of("\"'=>", at);
      if (at == std::string_view::npos) return at;
      char c = doc_[at];
      if (c == '"' || c == '\'') {
        std::size_t close = doc_.find(c, at + 1);
        if (close == std::string_view::npos) return close;
        std::string_view value = doc_.substr(at + 1, close - at - 1);
        for (std::size_t amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&', amp + 1)) {
          VZ_TRY(reference(at + 1 + amp));
        }
        at = close + 1;
      } else if (c == '=') {
        if (++attributes > kMaxXmlAttributes) {
          return error_at(doc_, at,
                          "more than " + std::to_string(kMaxXmlAttributes) + " attributes on one element");
        }
        ++at;
      } else {
        *empty = doc_[at - 1] == '/';
        return at + 1;
      }
    }
  }

  // Counts the text of the entity reference at `amp`; returns where to go on.
  base::Result<std::size_t> reference(std::size_t amp) {
    std::size_t end = Entities::reference_end(doc_, amp);
    if (end == std::string_view::npos) return amp + 1;
    expanded_ += entities_.size_of(doc_.substr(amp + 1, end - amp - 1));
    if (expanded_ > budget_) {
      return error_at(doc_, amp, "entities expand to more than " + std::to_string(budget_) + " bytes");
    }
    return end + 1;
  }

  std::string_view doc_;
  const Entities& entities_;
  std::uint64_t budget_;
  std::uint64_t expanded_ = 0;
};

}  // namespace

base::Status check_rdfxml_markup(std::string_view document, RdfXmlProlog* prolog) {
  Entities entities;
  VZ_ASSIGN_OR_RETURN(std::size_t body, read_prolog(document, entities));
  std::uint64_t budget = std::max<std::uint64_t>(kMaxEntityExpansion, document.size());
  if (!entities.empty()) VZ_TRY(entities.compute_sizes(budget + 1));
  VZ_TRY(BodyScan(document, entities).run(body));
  if (prolog) {
    prolog->body = body;
    for (const Entities::Entity& entity : entities.all()) prolog->entities.emplace(entity.name, entity.text);
  }
  return {};
}

}  // namespace vezuzo::rdf
