#include "rdf/read/rdfxml_layout.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"
#include "rdf/iri.h"
#include "rdf/read/xml_chars.h"

namespace vezuzo::rdf {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// Entities nest no deeper than the guard lets them; this only stops a walk.
constexpr int kMaxEntityDepth = 64;

using xml::is_space;

int count_lines(std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

void append_escaped(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

}  // namespace

RdfXmlLayout::RdfXmlLayout(std::string_view document, const RdfXmlProlog& prolog,
                           const std::vector<std::size_t>& elements, std::string_view base)
    : doc_(document), prolog_(prolog), wanted_(elements), document_base_(base) {
  token_ = "{vezuzo-base}";
  for (int n = 1; document.find(token_) != std::string_view::npos || base.find(token_) != std::string_view::npos;
       ++n) {
    token_ = "{vezuzo-base-" + std::to_string(n) + "}";
  }
  if (document.find("xml:base") != std::string_view::npos) stand_in(document_base_);
  tag_lines_.resize(elements.size());
  text_.reserve(document.size() + 2 * elements.size() + 64);
  auto past = [&](std::size_t from, std::string_view end) {
    std::size_t found = document.find(end, from);
    return found == std::string_view::npos ? document.size() : found + end.size();
  };
  std::size_t at = prolog.body;
  while (at < document.size()) {
    at = document.find('<', at);
    if (at == std::string_view::npos) break;
    std::string_view rest = document.substr(at);
    if (rest.starts_with("<!--")) {
      at = past(at, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = past(at, "]]>");
    } else if (rest.starts_with("<?")) {
      at = past(at, "?>");
    } else if (rest.starts_with("<!")) {
      at = past(at, ">");
    } else if (rest.starts_with("</")) {
      std::size_t close = document.find('>', at);
      if (close == std::string_view::npos) break;
      Open open{kNone, kNone};
      if (!open_.empty()) {
        open = open_.back();
        open_.pop_back();
      }
      close_tag(close, open.wanted != kNone);
      if (open.wanted != kNone) tag_lines_[open.wanted].end = line_;
      at = close + 1;
    } else {
      start_tag(at);
      at = copied_ > at ? copied_ : at + 1;
    }
  }
  text_.append(document.substr(copied_));
}

// Copies the tag at `at` up to its ">" (or "/>"); copied_ is left there.
void RdfXmlLayout::start_tag(std::size_t at) {
  const std::size_t size = doc_.size();
  const std::size_t element = elements_++;
  std::size_t wanted = kNone;
  if (next_wanted_ < wanted_.size() && wanted_[next_wanted_] == element) wanted = next_wanted_++;
  std::size_t base = open_.empty() ? kNone : open_.back().base;
  std::size_t i = at + 1;
  while (i < size && !is_space(doc_[i]) && doc_[i] != '>' && doc_[i] != '/') ++i;
  while (true) {
    while (i < size && is_space(doc_[i])) ++i;
    if (i >= size) return;
    if (doc_[i] == '>' || (doc_[i] == '/' && i + 1 < size && doc_[i + 1] == '>')) break;
    std::size_t value_start = 0, value_end = 0;
    std::size_t name_end = i;
    while (name_end < size && !is_space(doc_[name_end]) && doc_[name_end] != '=' && doc_[name_end] != '>' &&
           doc_[name_end] != '/') {
      ++name_end;
    }
    std::string_view name = doc_.substr(i, name_end - i);
    i = attribute_end(i, &value_start, &value_end);
    if (i == kNone) return;
    if (value_end == 0 || name != "xml:base") continue;
    // raptor is given the base in scope here as an absolute stand-in.
    const std::string& parent = base == kNone ? document_base_ : bases_[base];
    base::Result<std::string> resolved = resolve_iri(parent, decode(doc_.substr(value_start, value_end - value_start), 0));
    if (!resolved.ok()) continue;
    std::string absolute = std::move(*resolved);
    if (std::size_t hash = absolute.find('#'); hash != std::string::npos) absolute.resize(hash);
    base = stand_in(absolute);
    text_.append(doc_.substr(copied_, value_start - copied_));
    line_ += count_lines(doc_.substr(copied_, value_start - copied_));
    append_escaped(text_, stand_in_text(base));
    // The value's own line breaks stay, after it, so lines keep their numbers.
    text_ += doc_[value_end];
    int breaks = count_lines(doc_.substr(value_start, value_end - value_start));
    text_.append(static_cast<std::size_t>(breaks), '\n');
    line_ += breaks;
    copied_ = value_end + 1;
  }
  bool empty = doc_[i] == '/';
  close_tag(i, wanted != kNone);
  if (wanted != kNone) tag_lines_[wanted].start = tag_lines_[wanted].end = line_;
  if (!empty) open_.push_back(Open{wanted, base});
}

// Past the attribute at `at` (name, "=", quoted value), or kNone when the
// document ends first; the value's bounds, or 0 for both when it has none.
std::size_t RdfXmlLayout::attribute_end(std::size_t at, std::size_t* value_start, std::size_t* value_end) const {
  const std::size_t size = doc_.size();
  std::size_t i = at;
  while (i < size && !is_space(doc_[i]) && doc_[i] != '=' && doc_[i] != '>' && doc_[i] != '/') ++i;
  while (i < size && is_space(doc_[i])) ++i;
  if (i < size && doc_[i] != '=') return i > at ? i : i + 1;  // not an attribute: the parser says so
  ++i;
  while (i < size && is_space(doc_[i])) ++i;
  if (i >= size) return kNone;
  if (doc_[i] != '"' && doc_[i] != '\'') return i;
  std::size_t close = doc_.find(doc_[i], i + 1);
  if (close == std::string_view::npos) return kNone;
  *value_start = i + 1;
  *value_end = close;
  return close + 1;
}

// Copies up to the ">" (or "/>") at `close`, first breaking the line when it
// holds the close of another tag and either tag was asked for.
void RdfXmlLayout::close_tag(std::size_t close, bool wanted) {
  std::string_view piece = doc_.substr(copied_, close - copied_);
  text_.append(piece);
  line_ += count_lines(piece);
  copied_ = close;
  if ((wanted || last_close_wanted_) && line_ == last_close_line_) {
    text_ += '\n';
    ++line_;
    breaks_.push_back(line_);
  }
  last_close_line_ = line_;
  last_close_wanted_ = wanted;
}

// The base without its query, its path not empty, and the token and index
// ending the path: a reference with a path replaces all of it, and one
// without leaves it whole.
std::string RdfXmlLayout::stand_in_text(std::size_t index) const {
  std::string head = bases_[index].substr(0, bases_[index].find('?'));
  std::size_t colon = head.find(':');
  if (head.compare(colon + 1, 2, "//") == 0 && head.find('/', colon + 3) == std::string::npos) head += '/';
  return head + token_ + std::to_string(index);
}

std::string RdfXmlLayout::base() const { return bases_.empty() ? document_base_ : stand_in_text(0); }

std::size_t RdfXmlLayout::stand_in(const std::string& base) {
  auto found = std::find(bases_.begin(), bases_.end(), base);
  if (found != bases_.end()) return static_cast<std::size_t>(found - bases_.begin());
  bases_.push_back(base);
  return bases_.size() - 1;
}

// An attribute value as the XML parser reads it: references replaced, white
// space characters written as such become spaces.
std::string RdfXmlLayout::decode(std::string_view raw, int depth) const {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '&') {
      std::size_t end = raw.find(';', i);
      if (end != std::string_view::npos) {
        std::string name(raw.substr(i + 1, end - i - 1));
        std::optional<std::uint32_t> code_point = xml::character_reference(name);
        auto entity = prolog_.entities.find(name);
        if (code_point) {
          base::append_utf8(out, *code_point);
        } else if (name == "lt" || name == "gt" || name == "amp" || name == "quot" || name == "apos") {
          out += name == "lt" ? '<' : name == "gt" ? '>' : name == "amp" ? '&' : name == "quot" ? '"' : '\'';
        } else if (entity != prolog_.entities.end() && depth < kMaxEntityDepth) {
          out += decode(entity->second, depth + 1);
        } else {
          out.append(raw.substr(i, end + 1 - i));
        }
        i = end;
        continue;
      }
    }
    if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += is_space(c) ? ' ' : c;
  }
  return out;
}

int RdfXmlLayout::original_line(int line) const {
  return line - static_cast<int>(std::upper_bound(breaks_.begin(), breaks_.end(), line) - breaks_.begin());
}

std::optional<std::string> RdfXmlLayout::restore_iri(std::string_view iri) const {
  if (bases_.empty()) return std::nullopt;
  std::size_t at = iri.find(token_);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t digits = at + token_.size();
  std::size_t end = digits;
  std::size_t index = 0;
  while (end < iri.size() && iri[end] >= '0' && iri[end] <= '9' && end - digits < 9) {
    index = index * 10 + static_cast<std::size_t>(iri[end] - '0');
    ++end;
  }
  std::string_view rest = iri.substr(end);
  if (end == digits || index >= bases_.size() || !(rest.empty() || rest[0] == '#' || rest[0] == '?')) {
    return std::nullopt;
  }
  // What followed the stand-in is what the reference added to the base.
  base::Result<std::string> resolved = resolve_iri(bases_[index], rest);
  if (!resolved.ok()) return std::nullopt;
  return std::move(*resolved);
}

}  // namespace vezuzo::rdf
