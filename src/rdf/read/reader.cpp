#include "rdf/read/reader.h"

#include <serd/serd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "base/flat_hash_table.h"
#include "base/interrupt.h"
#include "base/utf8.h"
#include "rdf/iri.h"
#include "rdf/read/callback_barrier.h"
#include "rdf/read/memory_headroom.h"
#include "rdf/read/syntax_guard.h"

namespace vezuzo::rdf {
namespace {

// Size of the pages serd reads from a document held in memory.
constexpr std::size_t kMemoryPageSize = 65536;
// serd allocates its reader, its first stack and its page without checking:
// this much room, past the page, is asked for before it starts.
constexpr std::size_t kSerdStartBytes = 65536;
// A statement longer than this (one huge literal, say) has serd's stack
// watched while it is read: see room_for_statement.
constexpr std::size_t kWatchedStatementBytes = std::size_t{1} << 20;

SerdSyntax serd_syntax(ReadSyntax syntax) {
  switch (syntax) {
    case ReadSyntax::Turtle: return SERD_TURTLE;
    case ReadSyntax::NTriples: return SERD_NTRIPLES;
    case ReadSyntax::NQuads: return SERD_NQUADS;
    case ReadSyntax::TriG: return SERD_TRIG;
  }
  return SERD_TURTLE;
}

std::string_view node_text(const SerdNode* node) {
  return {reinterpret_cast<const char*>(node->buf), node->n_bytes};
}

// The bytes handed to serd pass through the guard first, so serd never sees
// input the guard refused. Bytes are read straight into serd's page and
// checked there. serd expects whole pages until the last one, so bytes the
// guard lengthened (blank labels, see SyntaxGuard::feed) wait in `carry` for
// the next page. Every callback from serd runs behind `barrier`.
struct Source {
  std::string_view memory;
  std::size_t position = 0;
  const ReadBytes* read = nullptr;
  SyntaxGuard* guard = nullptr;
  // What stopped the read before serd: the guard, an interrupt or the bytes' source.
  base::Status guard_status;
  bool finished = false;  // the document's last byte has been read
  std::string carry;
  std::size_t carry_position = 0;
  std::vector<std::size_t> splits;
  CallbackBarrier barrier;
  std::size_t handed = 0;         // bytes handed to serd so far
  std::size_t statement_end = 0;  // `handed` when serd last gave a statement
  // The statement whose stack was last checked (by its `statement_end`), and
  // `handed` at which it is checked again.
  std::size_t checked_statement = 0;
  std::size_t check_again_at = 0;
};

// Reads up to `want` raw bytes into `out` and checks them; returns how many
// bytes of `out` are ready. Bytes that need labels split go to `carry`
// instead. Returns 0 at the end or on an error.
std::size_t fill(Source& source, char* out, std::size_t want) {
  if (source.finished || !source.guard_status.ok()) return 0;
  // A page is a cheap place to stop a long read.
  if (base::Status go_on = base::check_interrupt_now(); !go_on.ok()) {
    source.guard_status = std::move(go_on);
    return 0;
  }
  std::size_t got;
  if (source.read) {
    base::Result<std::size_t> read = (*source.read)(out, want);
    if (!read.ok()) {
      source.guard_status = base::fail("read error: " + read.error().message);
      return 0;
    }
    got = *read;
  } else {
    got = std::min(want, source.memory.size() - source.position);
    std::memcpy(out, source.memory.data() + source.position, got);
    source.position += got;
  }
  source.splits.clear();
  base::Status status = source.guard->feed({out, got}, &source.splits);
  if (status.ok() && got < want) {
    source.finished = true;
    status = source.guard->finish();
  }
  if (!status.ok()) {
    source.guard_status = std::move(status);
    return 0;
  }
  if (source.splits.empty()) return got;
  // Rare: the bytes from the first split on move to `carry`, lengthened.
  source.carry.clear();
  source.carry_position = 0;
  std::size_t from = source.splits.front();
  for (std::size_t split : source.splits) {
    source.carry.append(out + from, split - from);
    source.carry += '_';
    from = split;
  }
  source.carry.append(out + from, got - from);
  return source.splits.front();
}

// serd keeps the statement it is reading on a stack that grows by half when
// full (serd 0.30) through a realloc whose failure it never checks: short of
// memory, it writes through a null pointer. So while one statement runs long,
// there must be room for the stack's next growth before serd reads on. The
// stack holds at most what came in since the statement's start, which is at
// most a page before `statement_end`; by the next check it may hold `reach`
// bytes, and grow to 1.5 times that: under glibc a fresh block, the old one
// freed only after the copy (mremap needs less). Twice `reach` is asked for,
// leaving a third spare for what else runs meanwhile. Checks come at every
// eighth more of the statement, so a 40 MB literal costs some thirty. A guard,
// not a proof: another thread may take the room meanwhile.
bool room_for_statement(Source& source, std::size_t page) {
  const std::size_t pending = source.handed - source.statement_end;
  if (pending < kWatchedStatementBytes) return true;
  if (source.checked_statement == source.statement_end && source.handed < source.check_again_at) return true;
  const std::size_t step = std::max(page, pending / 8);
  const std::size_t reach = pending + step + 2 * page;
  if (!has_headroom(2 * reach)) return false;
  source.checked_statement = source.statement_end;
  source.check_again_at = source.handed + step;
  return true;
}

std::size_t read_pages(Source& source, char* out, std::size_t want) {
  if (!room_for_statement(source, want)) throw std::bad_alloc();
  std::size_t filled = 0;
  while (filled < want) {
    if (source.carry_position < source.carry.size()) {
      std::size_t n = std::min(want - filled, source.carry.size() - source.carry_position);
      std::memcpy(out + filled, source.carry.data() + source.carry_position, n);
      source.carry_position += n;
      filled += n;
      continue;
    }
    if (source.finished || !source.guard_status.ok()) break;
    filled += fill(source, out + filled, want - filled);
  }
  if (!source.guard_status.ok()) return 0;
  source.handed += filled;
  return filled;
}

std::size_t read_source(void* buffer, std::size_t size, std::size_t count, void* stream) {
  auto* source = static_cast<Source*>(stream);
  return source->barrier.call(std::size_t{0},
                              [&] { return read_pages(*source, static_cast<char*>(buffer), size * count); });
}

int source_error(void* stream) {
  const auto* source = static_cast<Source*>(stream);
  return !source->guard_status.ok() || source->barrier.stopped();
}

// serd quotes the byte it met, and shows the end of the input as byte 0xFF:
// say "end of document" there, and keep the text valid UTF-8 (a raw byte
// would make it unreadable to callers that decode it).
std::string shown_reader_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i).starts_with("`\xff'")) {
      out += "end of document";
      i += 3;
      continue;
    }
    std::size_t n = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : base::decode_utf8(text.substr(i)).length;
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      n = 1;
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

class ReadContext {
 public:
  ReadContext(ReadSyntax syntax, const ReadOptions& options, QuadSink& sink)
      : syntax_(syntax), options_(options), sink_(sink) {
    if (options.base && has_iri_scheme(*options.base)) base_ = *options.base;
  }

  // The caller may read the same bytes again in another syntax: what this
  // read kept goes.
  void read_failed() {
    if (kept_labels_) kept_labels_->erase(kept_labels_->begin() + kept_from_, kept_labels_->end());
  }

  // An exception from a callback (std::bad_alloc among them) comes out of
  // here as thrown, after serd has stopped and been freed.
  base::Status run(Source& source, std::size_t page_size) {
    SyntaxGuard guard(syntax_, base_.has_value(), options_.allow_named_graphs, kMaxNestingDepth);
    source.guard = &guard;
    source_ = &source;
    if (!has_headroom(page_size + kSerdStartBytes)) throw std::bad_alloc();
    SerdReader* reader =
        serd_reader_new(serd_syntax(syntax_), this, nullptr, &ReadContext::on_base,
                        &ReadContext::on_prefix, &ReadContext::on_statement, nullptr);
    serd_reader_set_strict(reader, true);
    serd_reader_set_error_sink(reader, &ReadContext::on_error, this);
    SerdStatus st = serd_reader_read_source(reader, &read_source, &source_error, &source,
                                            nullptr, page_size);
    serd_reader_free(reader);
    source.barrier.rethrow();
    if (!source.guard_status.ok()) return source.guard_status;
    if (!handler_status_.ok()) return handler_status_;
    if (!serd_message_.empty()) return base::fail(serd_message_);
    if (st > SERD_FAILURE) {
      return base::fail(std::string("syntax error: ") +
                        reinterpret_cast<const char*>(serd_strerror(st)));
    }
    if (!source.finished) {
      if (base::Status end = guard.finish(); !end.ok()) return end;
    }
    return {};
  }

 private:
  struct CachedIri {
    std::size_t key = 0;
    Term term;
  };
  // Where a node stands in its statement.
  enum class Role { Subject, Predicate, Object, Graph, Datatype };
  static constexpr int kRoles = 5;

  // The callbacks serd makes: each runs behind the source's barrier.
  static SerdStatus on_error(void* handle, const SerdError* error) {
    auto* self = static_cast<ReadContext*>(handle);
    return self->source_->barrier.call(SERD_ERR_INTERNAL, [&] { return self->keep_error(error); });
  }

  static SerdStatus on_base(void* handle, const SerdNode* uri) {
    auto* self = static_cast<ReadContext*>(handle);
    return self->source_->barrier.call(SERD_ERR_INTERNAL, [&] { return self->set_base(uri); });
  }

  static SerdStatus on_prefix(void* handle, const SerdNode* name, const SerdNode* uri) {
    auto* self = static_cast<ReadContext*>(handle);
    return self->source_->barrier.call(SERD_ERR_INTERNAL, [&] { return self->set_prefix(name, uri); });
  }

  static SerdStatus on_statement(void* handle, SerdStatementFlags, const SerdNode* graph,
                                 const SerdNode* subject, const SerdNode* predicate,
                                 const SerdNode* object, const SerdNode* datatype,
                                 const SerdNode* language) {
    auto* self = static_cast<ReadContext*>(handle);
    self->source_->statement_end = self->source_->handed;
    return self->source_->barrier.call(SERD_ERR_INTERNAL, [&] {
      return self->statement(graph, subject, predicate, object, datatype, language);
    });
  }

  SerdStatus keep_error(const SerdError* error) {
    if (!serd_message_.empty()) return SERD_SUCCESS;
    char text[512];
    va_list args;
    va_copy(args, *error->args);
    std::vsnprintf(text, sizeof text, error->fmt, args);
    va_end(args);
    std::string message = shown_reader_text(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
      message.pop_back();
    }
    serd_message_ = "line " + std::to_string(error->line) + ", column " +
                    std::to_string(error->col) + ": " + message;
    return SERD_SUCCESS;
  }

  SerdStatus set_base(const SerdNode* uri) {
    auto resolved = resolve(node_text(uri));
    if (!resolved.ok()) return fail(resolved.take_error());
    base_ = *resolved;
    sink_.on_base(*base_);
    return SERD_SUCCESS;
  }

  SerdStatus set_prefix(const SerdNode* name, const SerdNode* uri) {
    auto resolved = resolve(node_text(uri));
    if (!resolved.ok()) return fail(resolved.take_error());
    std::string prefix(node_text(name));
    sink_.on_prefix(prefix, *resolved);
    prefixes_[std::move(prefix)] = std::move(*resolved);
    return SERD_SUCCESS;
  }

  SerdStatus statement(const SerdNode* graph, const SerdNode* subject, const SerdNode* predicate,
                       const SerdNode* object, const SerdNode* datatype, const SerdNode* language) {
    Term graph_name;
    if (graph && graph->type != SERD_NOTHING) {
      if (syntax_ == ReadSyntax::Turtle || syntax_ == ReadSyntax::NTriples) {
        return fail(base::fail("graph name in a syntax without graphs"));
      }
      if (!options_.allow_named_graphs) {
        return fail(base::fail("Named graphs are not allowed"));
      }
      auto g = node_term(graph, Role::Graph);
      if (!g.ok()) return fail(g.take_error());
      graph_name = **g;
    }
    auto s = node_term(subject, Role::Subject);
    if (!s.ok()) return fail(s.take_error());
    auto p = node_term(predicate, Role::Predicate);
    if (!p.ok()) return fail(p.take_error());
    if (object->type == SERD_LITERAL && graph_name.is_null()) {
      return literal_triple(**s, **p, object, datatype, language);
    }
    base::Status st;
    if (object->type == SERD_LITERAL) {
      auto o = literal_term(object, datatype, language);
      if (!o.ok()) return fail(o.take_error());
      st = sink_.on_quad(Quad{**s, **p, std::move(*o), std::move(graph_name)});
    } else {
      auto o = node_term(object, Role::Object);
      if (!o.ok()) return fail(o.take_error());
      st = graph_name.is_null() ? sink_.on_triple(**s, **p, **o)
                                : sink_.on_quad(Quad{**s, **p, **o, std::move(graph_name)});
    }
    if (!st.ok()) {
      handler_status_ = std::move(st);
      return SERD_ERR_UNKNOWN;
    }
    return SERD_SUCCESS;
  }

  // The sink gets the literal as the reader holds it (see QuadSink).
  SerdStatus literal_triple(const Term& subject, const Term& predicate, const SerdNode* object,
                            const SerdNode* datatype, const SerdNode* language) {
    rdf::LiteralView literal{node_text(object), nullptr, {}};
    const Term* type = nullptr;
    if (language && language->n_bytes > 0) {
      literal.language = node_text(language);
    } else if (datatype && datatype->type != SERD_NOTHING) {
      auto t = node_term(datatype, Role::Datatype);
      if (!t.ok()) return fail(t.take_error());
      type = *t;
      literal.datatype = type;
    }
    base::Status st = type == nullptr || type->is_iri()
                          ? sink_.on_literal_triple(subject, predicate, literal)
                          : sink_.on_quad(Quad{subject, predicate, Term::typed_literal(literal.lexical, *type), Term()});
    if (!st.ok()) {
      handler_status_ = std::move(st);
      return SERD_ERR_UNKNOWN;
    }
    return SERD_SUCCESS;
  }

  SerdStatus fail(base::Error error) {
    if (handler_status_.ok()) handler_status_ = base::Status(std::move(error));
    return SERD_ERR_BAD_SYNTAX;
  }

  // Relative references are resolved here rather than by serd, which keeps
  // dot segments. An absolute IRI stays as written, as in N-Triples, so
  // writing a graph out and reading it back never changes an IRI.
  base::Result<std::string> resolve(std::string_view reference) const {
    if (has_iri_scheme(reference)) return std::string(reference);
    if (!base_) return base::fail("relative IRI <" + std::string(reference) + "> with no base IRI");
    return resolve_iri(*base_, reference);
  }

  // The IRI of a URI or CURIE node; the view points into serd's buffer or
  // into scratch_, valid until the next call.
  base::Result<std::string_view> node_iri(const SerdNode* node) {
    std::string_view text = node_text(node);
    if (node->type == SERD_CURIE) {
      std::size_t colon = text.find(':');
      auto it = colon == std::string_view::npos ? prefixes_.end()
                                                : prefixes_.find(std::string(text.substr(0, colon)));
      if (it == prefixes_.end()) {
        return base::fail("undefined prefix in \"" + std::string(text) + "\"");
      }
      scratch_.assign(it->second);
      scratch_.append(text.substr(colon + 1));
      return std::string_view(scratch_);
    }
    if (syntax_ == ReadSyntax::NTriples || syntax_ == ReadSyntax::NQuads) {
      if (!has_iri_scheme(text)) return base::fail("relative IRI <" + std::string(text) + ">");
      return text;
    }
    if (has_iri_scheme(text)) return text;
    VZ_ASSIGN_OR_RETURN(scratch_, resolve(text));
    return std::string_view(scratch_);
  }

  // A cache slot is picked by the IRI's length and last eight bytes, which
  // tell apart IRIs sharing a namespace: a hit costs no full hash, which is
  // computed only for a term built.
  static std::size_t slot_key(std::string_view iri) {
    std::uint64_t word = 0;
    const std::size_t n = std::min<std::size_t>(iri.size(), 8);
    if (n > 0) std::memcpy(&word, iri.data() + iri.size() - n, n);
    return static_cast<std::size_t>(((word ^ iri.size()) * 0x9e3779b97f4a7c15ull) >> 20);
  }
  CachedIri& cache_slot(Role role, std::size_t key) {
    std::vector<CachedIri>& cache = iri_cache_[static_cast<int>(role)];
    return cache[key % cache.size()];
  }
  static bool holds(const CachedIri& cached, std::size_t key, std::string_view iri) {
    return cached.key == key && !cached.term.is_null() && cached.term.value() == iri;
  }

  const Term* iri_term(std::string_view iri, Role role) {
    const std::size_t key = slot_key(iri);
    CachedIri& cached = cache_slot(role, key);
    if (!holds(cached, key, iri)) {
      cached.term = Term::iri(iri, text_hash(iri));
      cached.key = key;
    }
    return &cached.term;
  }

  // The term of a node, held by the reader until the next node of the same
  // role: each role has its own cache so a statement's terms never push one
  // another out.
  base::Result<const Term*> node_term(const SerdNode* node, Role role) {
    switch (node->type) {
      case SERD_URI:
        if (syntax_ == ReadSyntax::NTriples || syntax_ == ReadSyntax::NQuads) {
          // An IRI seen before was checked then, and N-Triples IRIs are
          // taken as written: only new ones are checked.
          std::string_view text = node_text(node);
          const std::size_t key = slot_key(text);
          CachedIri& cached = cache_slot(role, key);
          if (holds(cached, key, text)) return &cached.term;
          if (!has_iri_scheme(text)) return base::fail("relative IRI <" + std::string(text) + ">");
          return iri_term(text, role);
        }
        [[fallthrough]];
      case SERD_CURIE: {
        VZ_ASSIGN_OR_RETURN(std::string_view iri, node_iri(node));
        return iri_term(iri, role);
      }
      case SERD_BLANK: {
        std::string_view label = node_text(node);
        auto it = blanks_.find(absl::string_view(label.data(), label.size()));
        if (it == blanks_.end()) {
          it = blanks_.emplace(std::string(label), Term::fresh_blank()).first;
          if (kept_labels_) {
            if (std::optional<std::string> written = written_label(label))
              kept_labels_->emplace_back(it->second, std::move(*written));
          }
        }
        // The map moves its entries as it grows: the role keeps a copy.
        Term& held = blank_held_[static_cast<int>(role)];
        held = it->second;
        return &held;
      }
      default:
        return base::fail("unexpected node \"" + std::string(node_text(node)) + "\"");
    }
  }

  // The label as the document wrote it, or none for serd's names of
  // anonymous nodes, "b{n}": a written label starting with b or B reaches
  // serd split after its first letter (see SyntaxGuard::feed).
  static std::optional<std::string> written_label(std::string_view label) {
    if (label.size() < 2 || (label[0] != 'b' && label[0] != 'B')) return std::string(label);
    if (label[1] != '_') return std::nullopt;
    return std::string(1, label[0]).append(label.substr(2));
  }

  base::Result<Term> literal_term(const SerdNode* node, const SerdNode* datatype,
                                  const SerdNode* language) {
    std::string_view lexical = node_text(node);
    if (language && language->n_bytes > 0) return Term::lang_literal(lexical, node_text(language));
    if (datatype && datatype->type != SERD_NOTHING) {
      VZ_ASSIGN_OR_RETURN(const Term* type, node_term(datatype, Role::Datatype));
      return Term::typed_literal(lexical, *type);
    }
    return Term::literal(lexical);
  }

  ReadSyntax syntax_;
  const ReadOptions& options_;
  QuadSink& sink_;
  Source* source_ = nullptr;
  std::optional<std::string> base_;
  std::unordered_map<std::string, std::string> prefixes_;
  std::string scratch_;
  base::FlatHashMap<std::string, Term> blanks_;
  WrittenLabels* kept_labels_ = options_.kept_labels;
  std::ptrdiff_t kept_from_ = kept_labels_ ? std::ssize(*kept_labels_) : 0;
  // Recently built IRIs of each role by hash slot: repeated predicates and
  // subjects share a node. On the heap: the slots are too many for the
  // caller's stack.
  std::array<std::vector<CachedIri>, kRoles> iri_cache_ = {
      std::vector<CachedIri>(4096), std::vector<CachedIri>(512), std::vector<CachedIri>(4096),
      std::vector<CachedIri>(64), std::vector<CachedIri>(64)};
  std::array<Term, kRoles> blank_held_;
  base::Status handler_status_;
  std::string serd_message_;
};

// The sink's document ends, and what the read kept goes, whether the read
// fails with an error or with an exception.
base::Status read_from(Source& source, std::size_t page_size, ReadSyntax syntax, const ReadOptions& options,
                       QuadSink& sink) {
  ReadContext context(syntax, options, sink);
  sink.on_document_start();
  base::Status status;
  try {
    status = context.run(source, page_size);
  } catch (...) {
    context.read_failed();
    sink.on_document_end();
    throw;
  }
  if (!status.ok()) context.read_failed();
  sink.on_document_end();
  return status;
}

}  // namespace

base::Status read_document(ReadSyntax syntax, std::string_view bytes, const ReadOptions& options,
                           QuadSink& sink) {
  Source source;
  source.memory = bytes;
  return read_from(source, kMemoryPageSize, syntax, options, sink);
}

ReadBytes file_bytes(std::FILE* file) {
  return [file](char* out, std::size_t size) -> base::Result<std::size_t> {
    std::size_t got = std::fread(out, 1, size, file);
    if (got < size && std::ferror(file)) return base::fail(std::strerror(errno ? errno : EIO));
    return got;
  };
}

base::Status read_stream(ReadSyntax syntax, const ReadBytes& read, const ReadOptions& options,
                         QuadSink& sink) {
  Source source;
  source.read = &read;
  return read_from(source, kReadBufferSize, syntax, options, sink);
}

base::Status read_file(ReadSyntax syntax, std::FILE* file, const ReadOptions& options,
                       QuadSink& sink) {
  if (!file) return base::fail("no file to read");
  return read_stream(syntax, file_bytes(file), options, sink);
}

}  // namespace vezuzo::rdf
