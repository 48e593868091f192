#include "rdf/read/rdfxml_reader.h"

#include <raptor2.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rdf/iri.h"
#include "rdf/language_tag.h"
#include "rdf/vocabulary.h"
#include "rdf/read/callback_barrier.h"
#include "rdf/read/memory_headroom.h"
#include "rdf/read/rdfxml_guard.h"
#include "rdf/read/rdfxml_layout.h"
#include "rdf/read/xml_encoding.h"

namespace vezuzo::rdf {
namespace {

// Relative references are resolved against this base when the caller gave
// none; any IRI that comes out under it was relative and is refused.
constexpr std::string_view kNoBaseScheme = "x-vezuzo-no-base:";
constexpr const char* kNoBase = "x-vezuzo-no-base://document/";

// raptor's error path allocates too, and crashes when that fails: the read
// stops itself short of memory rather than let raptor and libxml2 run out.
// It needs this much room to start, past twice the document, and to go on
// after every kStatementsPerCheck statements. Twice the document was sized
// for libxml2 holding it whole in a buffer that grows by doubling; fed in
// pieces (kPieceBytes) it holds less, so the start asks more than it needs.
constexpr std::size_t kRaptorRoom = std::size_t{1} << 20;
constexpr unsigned kStatementsPerCheck = 64;
// libxml2 refuses a document once more than 10 MB of it waits unparsed
// ("Huge input lookup"): the parsers are fed pieces well below that.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// raptor and libxml2 keep process-wide error-handler state while a world is
// open, so documents are read one at a time.
std::mutex& raptor_mutex() {
  static std::mutex mutex;
  return mutex;
}

struct WorldDeleter {
  void operator()(raptor_world* world) const { raptor_free_world(world); }
};
struct ParserDeleter {
  void operator()(raptor_parser* parser) const { raptor_free_parser(parser); }
};
struct UriDeleter {
  void operator()(raptor_uri* uri) const { raptor_free_uri(uri); }
};

// raptor drops xml:lang from literals written as property attributes
// (<rdf:Description xml:lang="fr" ex:p="chat"/> gives "chat", not "chat"@fr),
// and tells only the line it is at when it yields a statement. A first pass
// over the XML records the property attributes of elements with a language in
// scope; the layout (rdf/read/rdfxml_layout.h) gives each such element's tags
// lines of their own, so a plain literal raptor yields on one of those lines
// for the same predicate and value is that element's attribute.
class AttributeLanguages {
 public:
  // An exception from the callback comes out of here, after the pass is freed.
  void collect(raptor_world* world, std::string_view bytes, raptor_uri* base) {
    if (bytes.find("xml:lang") == std::string_view::npos) return;
    raptor_locator locator{};
    raptor_sax2* sax2 = raptor_new_sax2(world, &locator, this);
    if (!sax2) return;
    sax2_ = sax2;
    raptor_sax2_set_start_element_handler(sax2, &AttributeLanguages::on_start);
    raptor_sax2_parse_start(sax2, base);
    for (std::size_t piece = 0; piece < bytes.size() && !barrier_.stopped(); piece += kPieceBytes) {
      raptor_sax2_parse_chunk(sax2, reinterpret_cast<const unsigned char*>(bytes.data() + piece),
                              std::min(kPieceBytes, bytes.size() - piece), 0);
    }
    if (!barrier_.stopped()) raptor_sax2_parse_chunk(sax2, nullptr, 0, 1);
    raptor_free_sax2(sax2);
    sax2_ = nullptr;
    barrier_.rethrow();
  }

  // Indexes, in document order, of the elements whose attributes were recorded.
  std::vector<std::size_t> elements() const {
    std::vector<std::size_t> indexes;
    indexes.reserve(elements_.size());
    for (const Element& element : elements_) indexes.push_back(element.index);
    return indexes;
  }

  // Keys the recorded attributes by the lines of their elements' tags, as
  // the layout placed them (one TagLines per element, in the same order).
  void place(const std::vector<RdfXmlLayout::TagLines>& lines) {
    for (std::size_t i = 0; i < elements_.size() && i < lines.size(); ++i) {
      for (Attribute& attribute : elements_[i].attributes) {
        for (int line : {lines[i].start, lines[i].end}) {
          languages_.insert_or_assign(key(line, attribute.predicate, attribute.value), attribute.language);
        }
      }
    }
    elements_.clear();
  }

  // The language of the attribute (predicate, value) of the element whose tag
  // is on this line, if any.
  const std::string* language(int line, std::string_view predicate, std::string_view value) const {
    auto found = languages_.find(key(line, predicate, value));
    return found == languages_.end() ? nullptr : &found->second;
  }

  bool empty() const { return elements_.empty() && languages_.empty(); }

 private:
  struct Attribute {
    std::string predicate, value, language;
  };
  struct Element {
    std::size_t index;
    std::vector<Attribute> attributes;
  };

  static void on_start(void* handle, raptor_xml_element* element) {
    auto* self = static_cast<AttributeLanguages*>(handle);
    self->barrier_.call(false, [&] {
      self->start(element);
      return true;
    });
  }

  // rdf: attributes that are syntax, not properties.
  static bool is_syntax(std::string_view rdf_name) {
    for (std::string_view name : {"about", "ID", "nodeID", "resource", "datatype", "parseType", "type", "bagID",
                                  "aboutEach", "aboutEachPrefix", "li"}) {
      if (rdf_name == name) return true;
    }
    return false;
  }

  void start(raptor_xml_element* element) {
    const std::size_t index = next_element_++;
    const unsigned char* in_scope = raptor_sax2_inscope_xml_language(sax2_);
    if (!in_scope || !*in_scope) return;
    raptor_qname** attributes = raptor_xml_element_get_attributes(element);
    int count = raptor_xml_element_get_attributes_count(element);
    Element* recorded = nullptr;
    for (int i = 0; i < count && attributes; ++i) {
      const raptor_namespace* ns = raptor_qname_get_namespace(attributes[i]);
      raptor_uri* ns_uri = ns ? raptor_namespace_get_uri(ns) : nullptr;
      if (!ns_uri) continue;
      std::string predicate(reinterpret_cast<const char*>(raptor_uri_as_string(ns_uri)));
      std::string_view local(reinterpret_cast<const char*>(raptor_qname_get_local_name(attributes[i])));
      if (predicate == kRdfNs && is_syntax(local)) continue;
      predicate += local;
      std::size_t length = 0;
      const unsigned char* value = raptor_qname_get_counted_value(attributes[i], &length);
      if (!recorded) recorded = &elements_.emplace_back(Element{index, {}});
      recorded->attributes.push_back(Attribute{std::move(predicate),
                                               std::string(reinterpret_cast<const char*>(value), length),
                                               reinterpret_cast<const char*>(in_scope)});
    }
  }

  static std::string key(int line, std::string_view predicate, std::string_view value) {
    std::string text = std::to_string(line);
    text += '\n';
    text += predicate;
    text += '\n';
    text += value;
    return text;
  }

  raptor_sax2* sax2_ = nullptr;
  CallbackBarrier barrier_;
  std::size_t next_element_ = 0;
  std::vector<Element> elements_;
  std::unordered_map<std::string, std::string> languages_;
};

class RdfXmlParse {
 public:
  RdfXmlParse(QuadSink& sink, bool has_base, const RdfXmlProlog& prolog)
      : sink_(sink), has_base_(has_base), prolog_(prolog) {}

  // Running out of memory inside raptor or libxml2 throws std::bad_alloc,
  // as does an exception from a callback, after raptor has been freed.
  base::Status run(std::string_view bytes, const std::string& base);

 private:
  // The callbacks raptor makes run behind the barrier; one that throws stops the parse.
  static void on_log(void* handle, raptor_log_message* message) {
    auto* self = static_cast<RdfXmlParse*>(handle);
    self->guarded([&] { self->log(message); });
  }
  static void on_statement(void* handle, raptor_statement* statement) {
    auto* self = static_cast<RdfXmlParse*>(handle);
    self->guarded([&] { self->statement(statement); });
  }
  template <class Body>
  void guarded(Body&& body) {
    bool done = barrier_.call(false, [&] {
      body();
      return true;
    });
    if (!done && parser_) raptor_parser_parse_abort(parser_);
  }
  // Refuses every URI raptor would like to fetch (DTDs, entities, GRDDL).
  static int deny_uri(void*, raptor_uri*) { return 1; }

  base::Status parse(std::string_view bytes, const std::string& base);
  void log(raptor_log_message* message);
  void statement(raptor_statement* statement);
  std::optional<Term> convert(const raptor_term* term);
  std::optional<Term> iri_term(raptor_uri* uri);
  void set_error(std::string message, int line, int column);
  void stop(std::string message);

  QuadSink& sink_;
  bool has_base_;
  const RdfXmlProlog& prolog_;
  std::optional<RdfXmlLayout> layout_;
  raptor_parser* parser_ = nullptr;
  CallbackBarrier barrier_;
  std::optional<std::string> error_;
  std::unordered_map<std::string, Term> blanks_;
  std::unordered_map<std::string, Term> iris_;
  AttributeLanguages attribute_languages_;
  bool collecting_ = false;
  unsigned statements_ = 0;
};

void RdfXmlParse::set_error(std::string message, int line, int column) {
  if (error_) return;
  if (line > 0) {
    if (layout_) line = layout_->original_line(line);
    // Same shape as the other readers: the position first.
    std::string position = "line " + std::to_string(line);
    if (column > 0) position += ", column " + std::to_string(column);
    message = position + ": " + message;
  }
  error_ = std::move(message);
}

void RdfXmlParse::stop(std::string message) {
  raptor_locator* locator = parser_ ? raptor_parser_get_locator(parser_) : nullptr;
  set_error(std::move(message), locator ? locator->line : -1, locator ? locator->column : -1);
  if (parser_) raptor_parser_parse_abort(parser_);
}

void RdfXmlParse::log(raptor_log_message* message) {
  if (collecting_) return;
  std::string text = message->text ? message->text : "RDF/XML error";
  // raptor only warns about some content it then drops as not RDF/XML: the
  // statements of an element with rdf:aboutEach, and an element or attribute
  // with no namespace ("Using node element 'html' without a namespace is
  // forbidden", which is all an HTML page or plain XML gives). Such a
  // document is refused rather than read as less than it says, or as empty.
  bool dropped_content = text.find("aboutEach") != std::string::npos ||
                         text.find("without a namespace is forbidden") != std::string::npos;
  if (message->level < RAPTOR_LOG_LEVEL_ERROR && !dropped_content) return;
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // libxml2's errors come without a locator; the parser's own has the position.
  raptor_locator* locator = message->locator;
  if ((!locator || locator->line <= 0) && parser_) locator = raptor_parser_get_locator(parser_);
  int line = locator ? locator->line : -1;
  int column = locator ? locator->column : -1;
  set_error(std::move(text), line, column);
}

std::optional<Term> RdfXmlParse::iri_term(raptor_uri* uri) {
  std::size_t length = 0;
  const unsigned char* text = raptor_uri_as_counted_string(uri, &length);
  std::string written(reinterpret_cast<const char*>(text), length);
  if (auto found = iris_.find(written); found != iris_.end()) return found->second;
  std::optional<std::string> restored = layout_ ? layout_->restore_iri(written) : std::nullopt;
  const std::string& iri = restored ? *restored : written;
  if (!has_base_ && iri.starts_with(kNoBaseScheme)) {
    stop("relative IRI with no base IRI to resolve it against");
    return std::nullopt;
  }
  if (base::Status valid = validate_absolute_iri(iri); !valid.ok()) {
    stop("invalid IRI <" + iri + ">: " + valid.error().message);
    return std::nullopt;
  }
  Term term = Term::iri(iri);
  iris_.emplace(std::move(written), term);
  return term;
}

std::optional<Term> RdfXmlParse::convert(const raptor_term* term) {
  switch (term->type) {
    case RAPTOR_TERM_TYPE_URI:
      return iri_term(term->value.uri);
    case RAPTOR_TERM_TYPE_BLANK: {
      std::string label(reinterpret_cast<const char*>(term->value.blank.string),
                        term->value.blank.string_len);
      auto [slot, inserted] = blanks_.try_emplace(std::move(label));
      if (inserted) slot->second = Term::fresh_blank();
      return slot->second;
    }
    case RAPTOR_TERM_TYPE_LITERAL: {
      const raptor_term_literal_value& literal = term->value.literal;
      std::string_view lexical(reinterpret_cast<const char*>(literal.string), literal.string_len);
      if (literal.language && literal.language_len > 0) {
        std::string_view tag(reinterpret_cast<const char*>(literal.language), literal.language_len);
        if (!is_well_formed_language_tag(tag)) {
          stop("invalid language tag \"" + std::string(tag) + "\"");
          return std::nullopt;
        }
        return Term::lang_literal(lexical, tag);
      }
      if (literal.datatype) {
        std::optional<Term> datatype = iri_term(literal.datatype);
        if (!datatype) return std::nullopt;
        return Term::typed_literal(lexical, *datatype);
      }
      return Term::literal(lexical);
    }
    case RAPTOR_TERM_TYPE_UNKNOWN:
      break;
  }
  stop("RDF/XML reader produced a term of unknown kind");
  return std::nullopt;
}

void RdfXmlParse::statement(raptor_statement* statement) {
  if (error_) return;
  // raptor hands on a statement whose term it could not allocate.
  if (!statement->subject || !statement->predicate || !statement->object) throw std::bad_alloc();
  if (++statements_ % kStatementsPerCheck == 0 && !has_headroom(kRaptorRoom)) throw std::bad_alloc();
  std::optional<Term> subject = convert(statement->subject);
  if (!subject) return;
  std::optional<Term> predicate = convert(statement->predicate);
  if (!predicate) return;
  std::optional<Term> object = convert(statement->object);
  if (!object) return;
  if (!attribute_languages_.empty() && statement->object->type == RAPTOR_TERM_TYPE_LITERAL &&
      !statement->object->value.literal.language && !statement->object->value.literal.datatype) {
    raptor_locator* at = raptor_parser_get_locator(parser_);
    if (const std::string* language = attribute_languages_.language(at->line, predicate->value(), object->value())) {
      if (!is_well_formed_language_tag(*language)) {
        stop("invalid language tag \"" + *language + "\"");
        return;
      }
      object = Term::lang_literal(object->value(), *language);
    }
  }
  base::Status status = sink_.on_quad(Quad{std::move(*subject), std::move(*predicate), std::move(*object), Term()});
  if (!status.ok()) stop(status.take_error().message);
}

// raptor and libxml2 tell of a failed allocation in many ways or not at all:
// a message ("Out of memory", "Memory allocation failed"), a failure to start,
// a statement missing a term, a complaint about markup that is fine, or a
// statement left out. The one sure sign is malloc's: errno set to ENOMEM,
// which nothing else in a parse from memory sets (glibc may set it too when
// its heap cannot grow in place and a mapping serves instead: memory is
// short then all the same).
base::Status RdfXmlParse::run(std::string_view bytes, const std::string& base) {
  if (!has_headroom(2 * bytes.size() + kRaptorRoom)) throw std::bad_alloc();
  errno = 0;
  base::Status status = parse(bytes, base);
  barrier_.rethrow();
  if (errno == ENOMEM) throw std::bad_alloc();
  return status;
}

base::Status RdfXmlParse::parse(std::string_view bytes, const std::string& base) {
  std::unique_ptr<raptor_world, WorldDeleter> world(raptor_new_world());
  if (!world) return base::fail("cannot start the RDF/XML reader");
  raptor_world_set_log_handler(world.get(), this, &RdfXmlParse::on_log);
  if (raptor_world_open(world.get()) != 0) return base::fail("cannot start the RDF/XML reader");

  std::unique_ptr<raptor_parser, ParserDeleter> parser(raptor_new_parser(world.get(), "rdfxml"));
  if (!parser) return base::fail("cannot start the RDF/XML reader");
  parser_ = parser.get();
  // No network, no files, no DTDs or external entities: a document must not
  // be able to pull anything into the graph.
  raptor_parser_set_option(parser_, RAPTOR_OPTION_NO_NET, nullptr, 1);
  raptor_parser_set_option(parser_, RAPTOR_OPTION_NO_FILE, nullptr, 1);
  raptor_parser_set_option(parser_, RAPTOR_OPTION_LOAD_EXTERNAL_ENTITIES, nullptr, 0);
  raptor_parser_set_option(parser_, RAPTOR_OPTION_STRICT, nullptr, 1);
  // A literal keeps its language tag as written; terms compare tags without case.
  raptor_parser_set_option(parser_, RAPTOR_OPTION_NORMALIZE_LANGUAGE, nullptr, 0);
  raptor_parser_set_uri_filter(parser_, &RdfXmlParse::deny_uri, nullptr);
  raptor_parser_set_statement_handler(parser_, this, &RdfXmlParse::on_statement);

  std::unique_ptr<raptor_uri, UriDeleter> base_uri(
      raptor_new_uri(world.get(), reinterpret_cast<const unsigned char*>(base.c_str())));
  if (!base_uri) return base::fail("invalid base IRI <" + base + ">");

  // The first pass's complaints are the main parse's to report, with positions.
  collecting_ = true;
  attribute_languages_.collect(world.get(), bytes, base_uri.get());
  collecting_ = false;
  if (errno == ENOMEM) return {};  // run() says what ran out
  std::vector<std::size_t> elements = attribute_languages_.elements();
  if (!elements.empty() || bytes.find("xml:base") != std::string_view::npos) {
    // The text raptor reads is then a copy of the document.
    if (!has_headroom(bytes.size() + kRaptorRoom)) throw std::bad_alloc();
    layout_.emplace(bytes, prolog_, elements, base);
    attribute_languages_.place(layout_->tag_lines());
  }
  std::string_view text = layout_ ? layout_->text() : bytes;
  if (layout_ && layout_->base() != base) {
    base_uri.reset(raptor_new_uri(world.get(), reinterpret_cast<const unsigned char*>(layout_->base().c_str())));
    if (!base_uri) return base::fail("invalid base IRI <" + base + ">");
  }
  int failed = raptor_parser_parse_start(parser_, base_uri.get());
  std::size_t fed = 0;
  while (failed == 0 && !error_ && !barrier_.stopped() && fed < text.size()) {
    const std::size_t piece = std::min(kPieceBytes, text.size() - fed);
    failed = raptor_parser_parse_chunk(parser_, reinterpret_cast<const unsigned char*>(text.data() + fed), piece, 0);
    fed += piece;
  }
  if (failed == 0 && !error_ && !barrier_.stopped()) failed = raptor_parser_parse_chunk(parser_, nullptr, 0, 1);
  parser_ = nullptr;
  if (error_) return base::fail(std::move(*error_));
  if (failed != 0) return base::fail("RDF/XML document could not be read");
  return {};
}

}  // namespace

base::Status read_rdfxml(std::string_view document, const ReadOptions& options, QuadSink& sink) {
  std::string decoded;
  VZ_ASSIGN_OR_RETURN(std::string_view bytes, xml_document_as_utf8(document, decoded));
  RdfXmlProlog prolog;
  VZ_TRY(check_rdfxml_markup(bytes, &prolog));
  std::lock_guard<std::mutex> lock(raptor_mutex());
  RdfXmlParse parse(sink, options.base.has_value(), prolog);
  return parse.run(bytes, options.base ? *options.base : std::string(kNoBase));
}

}  // namespace vezuzo::rdf
