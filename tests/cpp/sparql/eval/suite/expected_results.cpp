/*
 * Turns the text of expected query results into ResultTable values, and data files into graphs.
 * XML results go through xml_events, which flattens the markup into a list of events that read_srx
 * then folds into rows; JSON, TSV and CSV each have their own reader. read_rdf_result_set works on
 * a graph that the caller has already filled, for example through load_graph. For solutions, the
 * column names must be known before a row is completed, because cells are placed by column
 * position and a null Term marks an unbound one.
 */
#include "sparql/eval/suite/expected_results.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

#include "rdf/read/ntriples_term.h"
#include "rdf/read/rdfxml_reader.h"
#include "rdf/read/reader.h"

namespace vezuzo::sparql::suite {

namespace {

// Prefix of the datatype IRIs that bare_turtle_term gives to unquoted TSV values: "true" gets kXsd
// + "boolean".
constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";
constexpr std::string_view kRs = "http://www.w3.org/2001/sw/DataAccess/tests/result-set#";
constexpr std::string_view kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// ---- a minimal XML event reader ----
struct XmlEvent {
  // Start events carry the name and attributes, End events the name, and Text events only the
  // decoded text with an empty name.
  enum Kind { Start, End, Text } kind;
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  // Set for tags such as <literal/>. xml_events also pushes the matching End, so a consumer can
  // ignore this flag.
  bool self_closing = false;
};

// Decodes in a single pass, so text that results from a replacement is not decoded again:
// "&amp;lt;" gives "&lt;", not "<".
std::string decode_entities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    std::size_t semi = s.find(';', i);
    // An ampersand with no semicolon anywhere after it is ordinary text and is copied.
    if (semi == std::string_view::npos) {
      out += s[i];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    unsigned long code = 0;
    if (name == "lt") out += '<';
    else if (name == "gt") out += '>';
    else if (name == "amp") out += '&';
    else if (name == "quot") out += '"';
    else if (name == "apos") out += '\'';
    else if (!name.empty() && name[0] == '#') {
      // The character after '#' picks the base: "&#x41;" and "&#65;" both give 65, 'A'. The
      // branches below then write one to four bytes by size; 0xE9, for instance, becomes 0xC0 | 3
      // = 0xC3 followed by 0x80 | 0x29 = 0xA9.
      code = name.size() > 1 && name[1] == 'x' ? std::stoul(std::string(name.substr(2)), nullptr, 16)
                                               : std::stoul(std::string(name.substr(1)));
      // UTF-8 encode
      if (code < 0x80) out += char(code);
      else if (code < 0x800) out += char(0xC0 | (code >> 6)), out += char(0x80 | (code & 0x3F));
      else if (code < 0x10000)
        out += char(0xE0 | (code >> 12)), out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
      else
        out += char(0xF0 | (code >> 18)), out += char(0x80 | ((code >> 12) & 0x3F)),
            out += char(0x80 | ((code >> 6) & 0x3F)), out += char(0x80 | (code & 0x3F));
    } else {
      out += s.substr(i, semi - i + 1);  // unknown entity kept as written
    }
    // Lands on the semicolon, and the loop's ++i then steps past it.
    i = semi;
  }
  return out;
}

// Scans forward once; each branch moves i past what it consumed. Names keep their prefix as
// written, so xml:lang is simply an attribute key with a colon in it.
base::Result<std::vector<XmlEvent>> xml_events(const std::string& text) {
  std::vector<XmlEvent> events;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      std::size_t next = text.find('<', i);
      if (next == std::string::npos) next = text.size();
      // Whitespace between tags also becomes a Text event, so consumers have to skip text they did
      // not ask for.
      events.push_back({XmlEvent::Text, "", {}, decode_entities(std::string_view(text).substr(i, next - i))});
      i = next;
      continue;
    }
    // Has to come before the "<!" test, which would match a comment too and end it at the first
    // '>' inside it.
    if (text.compare(i, 4, "<!--") == 0) {
      std::size_t end = text.find("-->", i);
      if (end == std::string::npos) return base::fail("unclosed XML comment");
      i = end + 3;
      continue;
    }
    // Declarations and processing instructions are skipped without producing an event.
    if (text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
      std::size_t end = text.find('>', i);
      if (end == std::string::npos) return base::fail("unclosed XML declaration");
      i = end + 1;
      continue;
    }
    std::size_t end = text.find('>', i);
    if (end == std::string::npos) return base::fail("unclosed XML tag");
    std::string_view tag(text.data() + i + 1, end - i - 1);
    i = end + 1;
    XmlEvent e{XmlEvent::Start, "", {}, ""};
    if (!tag.empty() && tag[0] == '/') {
      e.kind = XmlEvent::End;
      tag.remove_prefix(1);
    }
    // The slash is cut off before the name is read, so <unbound/> is named "unbound" and not
    // "unbound/".
    if (!tag.empty() && tag.back() == '/') {
      e.self_closing = true;
      tag.remove_suffix(1);
    }
    std::size_t k = 0;
    while (k < tag.size() && !std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
    e.name = std::string(tag.substr(0, k));
    while (k < tag.size()) {
      while (k < tag.size() && std::isspace(static_cast<unsigned char>(tag[k]))) ++k;
      std::size_t eq = tag.find('=', k);
      // Also the normal way out when only trailing whitespace is left in the tag.
      if (eq == std::string_view::npos) break;
      // Trimmed at the end so that name = "x" is stored under "name", without the space before the
      // equals sign.
      std::string key(tag.substr(k, eq - k));
      while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
      std::size_t q = eq + 1;
      while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
      if (q >= tag.size()) break;
      // Either quote character may open a value, and the same one must close it, so the other kind
      // can appear inside.
      char quote = tag[q];
      std::size_t close = tag.find(quote, q + 1);
      if (close == std::string_view::npos) return base::fail("unclosed XML attribute");
      e.attributes[key] = decode_entities(tag.substr(q + 1, close - q - 1));
      k = close + 1;
    }
    events.push_back(e);
    // Makes <literal/> look the same as <literal></literal>, which read_srx reads as an empty
    // string.
    if (e.self_closing) events.push_back({XmlEvent::End, e.name, {}, ""});
  }
  return events;
}

// Tries a full N-Triples term first, then the Turtle shorthands. "15" becomes an integer, "1.5" a
// decimal and "1.5e3" a double; integer is the fallback.
rdf::Term bare_turtle_term(std::string_view field) {
  auto parsed = rdf::parse_ntriples_term(field);
  if (parsed.ok()) return *parsed;
  std::string text(field);
  if (text == "true" || text == "false") return rdf::Term::typed_literal(text, std::string(kXsd) + "boolean");
  bool has_exp = text.find_first_of("eE") != std::string::npos;
  bool has_dot = text.find('.') != std::string::npos;
  // Tested before the dot because a double such as 1.0e6 contains both marks.
  if (has_exp) return rdf::Term::typed_literal(text, std::string(kXsd) + "double");
  if (has_dot) return rdf::Term::typed_literal(text, std::string(kXsd) + "decimal");
  return rdf::Term::typed_literal(text, std::string(kXsd) + "integer");
}

// Keeps empty fields, since a field's position says which column it belongs to: "a", tab, tab, "b"
// gives three fields. An empty line gives one empty field.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

}  // namespace

base::Result<std::string> read_text_file(const std::string& path) {
  // Binary mode leaves line endings untouched on every platform; the TSV and CSV readers remove
  // carriage returns themselves.
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail("cannot open " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Any extension other than .rdf and .nt is read as Turtle. The base is what relative IRIs in the
// file are resolved against.
base::Status load_graph(const std::string& path, const std::string& base, rdf::Graph& graph) {
  VZ_ASSIGN_OR_RETURN(std::string text, read_text_file(path));
  rdf::GraphSink sink(graph);
  rdf::ReadOptions options;
  options.base = base;
  if (path.ends_with(".rdf")) return rdf::read_rdfxml(text, options, sink);
  if (path.ends_with(".nt")) return rdf::read_document(rdf::ReadSyntax::NTriples, text, options, sink);
  return rdf::read_document(rdf::ReadSyntax::Turtle, text, options, sink);
}

// Walks the events with a little state: the current row, the variable of the open binding, and
// whether a result is open. The variable elements must come before the results, since each row is
// laid out when its result ends.
base::Result<ResultTable> read_srx(const std::string& text) {
  VZ_ASSIGN_OR_RETURN(auto events, xml_events(text));
  ResultTable table;
  std::map<std::string, rdf::Term> row;
  bool in_result = false;
  std::string binding;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const XmlEvent& e = events[i];
    // Moves the outer loop's i, so the joined text is not visited again. Text split by a comment
    // arrives as two events, and "a<!-- -->b" is read as "ab". An element without text gives an
    // empty string.
    auto text_until_end = [&]() {
      std::string content;
      while (i + 1 < events.size() && events[i + 1].kind == XmlEvent::Text) content += events[++i].text;
      return content;
    };
    if (e.kind == XmlEvent::Start) {
      if (e.name == "variable") table.variables.push_back(e.attributes.at("name"));
      else if (e.name == "boolean") {
        table.is_boolean = true;
        std::string v = text_until_end();
        // A search instead of an equality test, so whitespace around the word does no harm.
        table.boolean = v.find("true") != std::string::npos;
      } else if (e.name == "result") {
        in_result = true;
        row.clear();
      } else if (e.name == "binding") {
        // Remembered until the uri, bnode or literal element inside the binding supplies the term.
        binding = e.attributes.count("name") ? e.attributes.at("name") : "";
      } else if (in_result && (e.name == "uri" || e.name == "bnode" || e.name == "literal")) {
        std::string value = text_until_end();
        rdf::Term term;
        // e still refers to the Start event although i has moved on, so its name and attributes
        // remain available here.
        if (e.name == "uri") term = rdf::Term::iri(value);
        else if (e.name == "bnode") term = rdf::Term::blank(value);
        else if (e.attributes.count("datatype")) term = rdf::Term::typed_literal(value, e.attributes.at("datatype"));
        else if (e.attributes.count("xml:lang")) term = rdf::Term::lang_literal(value, e.attributes.at("xml:lang"));
        else term = rdf::Term::literal(value);
        row[binding] = term;
      }
    } else if (e.kind == XmlEvent::End && e.name == "result") {
      in_result = false;
      std::vector<rdf::Term> values;
      // Follows the header's order, not the order of the bindings. With variables x and y and only
      // y bound, the row is a null Term and then y's term.
      for (const auto& v : table.variables) values.push_back(row.count(v) ? row[v] : rdf::Term());
      table.rows.push_back(std::move(values));
    }
  }
  return table;
}

base::Result<ResultTable> read_srj(const std::string& text) {
  // With exceptions turned off, malformed text gives a discarded value that can be returned as an
  // error instead of a throw.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded()) return base::fail("invalid JSON results");
  ResultTable table;
  // An ASK answer has no bindings to read, so the function returns here.
  if (json.contains("boolean")) {
    table.is_boolean = true;
    table.boolean = json["boolean"].get<bool>();
    return table;
  }
  for (const auto& v : json["head"]["vars"]) table.variables.push_back(v.get<std::string>());
  for (const auto& b : json["results"]["bindings"]) {
    std::vector<rdf::Term> row;
    for (const auto& v : table.variables) {
      // A missing key means unbound; the null Term keeps later cells in their columns.
      if (!b.contains(v)) {
        row.emplace_back();
        continue;
      }
      const auto& t = b[v];
      std::string type = t["type"], value = t["value"];
      // Every type other than "uri" and "bnode" is treated as a literal, and a datatype is looked
      // for before a language.
      if (type == "uri") row.push_back(rdf::Term::iri(value));
      else if (type == "bnode") row.push_back(rdf::Term::blank(value));
      else if (t.contains("datatype")) row.push_back(rdf::Term::typed_literal(value, t["datatype"].get<std::string>()));
      else if (t.contains("xml:lang")) row.push_back(rdf::Term::lang_literal(value, t["xml:lang"].get<std::string>()));
      else row.push_back(rdf::Term::literal(value));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

base::Result<ResultTable> read_tsv(const std::string& text) {
  ResultTable table;
  std::istringstream in(text);
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto fields = split(line, '\t');
    if (header) {
      // The header writes ?x, while the table stores x, as the other formats do.
      for (auto& f : fields) table.variables.push_back(f.starts_with("?") ? f.substr(1) : f);
      header = false;
      continue;
    }
    if (line.empty()) continue;
    std::vector<rdf::Term> row;
    // An empty field is an unbound value; an empty string would be written as a pair of quotes.
    for (auto& f : fields) row.push_back(f.empty() ? rdf::Term() : bare_turtle_term(f));
    // Brings each row to the header's width, which the comparison relies on when it indexes cells
    // by column.
    row.resize(table.variables.size());
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Works character by character because a quoted field may contain commas and line breaks, so the
// text cannot be cut into lines first.
base::Result<ResultTable> read_csv(const std::string& text) {
  ResultTable table;
  // CSV does not tell IRIs from literals, so compare_tables uses this flag to flatten the actual
  // terms to plain strings as well.
  table.from_csv = true;
  // Fields: quoted with "" for a quote, or bare; records end at CRLF or LF.
  std::vector<std::vector<std::pair<std::string, bool>>> records(1);
  std::string field;
  // quoted is true while inside quotes; was_quoted lasts until the field ends and separates "" (an
  // empty string) from nothing at all (unbound).
  bool quoted = false, was_quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // A doubled quote stands for one: "a""b" is read as a"b. The extra ++i skips the second.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
      continue;
    }
    if (c == '"') quoted = was_quoted = true;
    else if (c == ',') records.back().emplace_back(field, was_quoted), field.clear(), was_quoted = false;
    else if (c == '\r') continue;
    else if (c == '\n') {
      // A blank line still stores one empty unquoted field, so in a one-column table it counts as
      // a solution with an unbound value.
      records.back().emplace_back(field, was_quoted);
      field.clear();
      was_quoted = false;
      records.emplace_back();
    } else field += c;
  }
  // Stores the last field when the text does not end with a newline.
  if (!field.empty() || was_quoted) records.back().emplace_back(field, was_quoted);
  // A final newline has opened a record that received no field; it is not a row.
  if (records.back().empty()) records.pop_back();
  if (records.empty()) return base::fail("empty CSV results");
  for (auto& [name, q] : records[0]) table.variables.push_back(name);
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::vector<rdf::Term> row;
    for (auto& [value, q] : records[r]) {
      if (value.empty() && !q) row.emplace_back();
      else if (value.starts_with("_:")) row.push_back(rdf::Term::blank(value.substr(2)));
      else row.push_back(rdf::Term::literal(value));
    }
    row.resize(table.variables.size());
    table.rows.push_back(std::move(row));
  }
  return table;
}

// Finds the rs:ResultSet node and follows its properties from there. A null Term passed to match
// leaves that position open.
base::Result<ResultTable> read_rdf_result_set(const rdf::Graph& graph) {
  auto rs = [](std::string_view local) { return rdf::Term::iri(std::string(kRs) + std::string(local)); };
  ResultTable table;
  rdf::Term set;
  for (const auto& t : graph.match(rdf::Term(), rdf::Term::iri(kRdfType), rs("ResultSet"))) set = t.subject;
  if (set.is_null()) return base::fail("no rs:ResultSet in the results graph");
  for (const auto& t : graph.match(set, rs("boolean"), rdf::Term())) {
    table.is_boolean = true;
    // Compares the written form, so only the text "true" counts as true.
    table.boolean = t.object.value() == "true";
    return table;
  }
  for (const auto& t : graph.match(set, rs("resultVariable"), rdf::Term()))
    table.variables.emplace_back(t.object.value());
  std::vector<std::pair<long, std::vector<rdf::Term>>> indexed;
  for (const auto& s : graph.match(set, rs("solution"), rdf::Term())) {
    std::vector<rdf::Term> row(table.variables.size());
    // Solutions without an rs:index all keep -1, and the stable sort then leaves them in the order
    // the graph returned them.
    long index = -1;
    for (const auto& ix : graph.match(s.object, rs("index"), rdf::Term())) {
      index = std::stol(std::string(ix.object.value()));
      // One index is enough to mark the whole table as ordered.
      table.ordered = true;
    }
    for (const auto& b : graph.match(s.object, rs("binding"), rdf::Term())) {
      std::string name;
      rdf::Term value;
      for (const auto& v : graph.match(b.object, rs("variable"), rdf::Term())) name = v.object.value();
      for (const auto& v : graph.match(b.object, rs("value"), rdf::Term())) value = v.object;
      // Places the value by variable name; a binding whose variable is not among the result
      // variables leaves the row unchanged.
      for (std::size_t k = 0; k < table.variables.size(); ++k)
        if (table.variables[k] == name) row[k] = value;
    }
    indexed.emplace_back(index, std::move(row));
  }
  // The graph does not yield solutions in index order, so the sequence is restored here before the
  // rows are moved out.
  std::stable_sort(indexed.begin(), indexed.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (auto& [i, row] : indexed) table.rows.push_back(std::move(row));
  return table;
}

}  // namespace vezuzo::sparql::suite
