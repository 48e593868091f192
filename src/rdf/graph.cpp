#include "rdf/graph.h"

#include "base/result.h"
#include "rdf/id_table.h"

namespace vezuzo::rdf {
namespace detail {

inline constexpr std::uint32_t kNone = 0xffffffffu;

inline std::size_t row_hash(std::uint32_t s, std::uint32_t p, std::uint32_t o) {
  std::uint64_t h = (static_cast<std::uint64_t>(s) << 32 | p) * 0x9e3779b97f4a7c15ull;
  h ^= (h >> 29) + o * 0xc2b2ae3d27d4eb4full;
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

struct Row {
  std::uint32_t s, p, o;  // s == kNone marks an erased row
  std::uint32_t next[3];  // next row on the subject, predicate, object chain
};

struct Chains {
  std::uint32_t head[3] = {kNone, kNone, kNone};
  std::uint32_t tail[3] = {kNone, kNone, kNone};
  std::uint32_t count[3] = {0, 0, 0};  // live rows on each chain
};

struct GraphStore {
  // Each term with its hash beside it, so rebuilding the table never touches
  // the term nodes themselves.
  struct Entry {
    Term term;
    std::size_t hash;
  };
  std::vector<Entry> terms;
  std::vector<Chains> chains;
  std::vector<Row> rows;
  std::size_t size = 0;
  IdTable term_ids;
  IdTable row_ids;

  GraphStore() = default;
  GraphStore(const GraphStore&) = delete;
  GraphStore& operator=(const GraphStore&) = delete;

  void copy_from(const GraphStore& other) {
    recent_nodes.clear();
    terms = other.terms;
    chains = other.chains;
    rows = other.rows;
    size = other.size;
    rebuild_terms(terms.size());
    rebuild_rows(size);
  }

  // The rebuilds write slots at random; the slot of an id a few places
  // ahead is fetched while the current one is written.
  static constexpr std::uint32_t kRebuildAhead = 16;

  void rebuild_terms(std::size_t room) {
    term_ids.reset(room);
    const auto n = static_cast<std::uint32_t>(terms.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i + kRebuildAhead < n) term_ids.prefetch(terms[i + kRebuildAhead].hash);
      term_ids.insert_new(terms[i].hash, i);
    }
  }

  void rebuild_rows(std::size_t room) {
    row_ids.reset(room);
    const auto n = static_cast<std::uint32_t>(rows.size());
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i + kRebuildAhead < n) {
        const Row& ahead = rows[i + kRebuildAhead];
        row_ids.prefetch(row_hash(ahead.s, ahead.p, ahead.o));
      }
      const Row& r = rows[i];
      if (r.s != kNone) row_ids.insert_new(row_hash(r.s, r.p, r.o), i);
    }
  }

  std::uint32_t find_term(const Term& t, std::size_t hash) const {
    return term_ids.find(hash, [&](std::uint32_t id) {
      const Entry& e = terms[id];
      return e.hash == hash && (e.term.node_identity() == t.node_identity() || e.term == t);
    });
  }
  std::uint32_t find_term(const Term& t) const {
    return t.is_null() ? kNone : find_term(t, t.hash());
  }

  std::uint32_t intern(const Term& t, std::size_t hash) {
    std::uint32_t id = find_term(t, hash);
    if (id == kNone) {
      VZ_CHECK(terms.size() < kNone - 1, "graph term count fits 32 bits");
      if (term_ids.needs_room()) rebuild_terms(terms.size() * 2);
      id = static_cast<std::uint32_t>(terms.size());
      terms.push_back(Entry{t, hash});
      chains.emplace_back();
      term_ids.insert_new(hash, id);
    }
    // The probe's own node is remembered: a reader may hand over a newer
    // node of a term the graph already holds, many times over.
    const void* probe = t.node_identity();
    if (recent_nodes.empty()) recent_nodes.resize(kRecentNodes);
    RecentNode& recent = recent_nodes[recent_slot(probe)];
    if (recent.node != probe) {
      if (probe == terms[id].term.node_identity()) {
        if (!recent.held.is_null()) recent.held = Term();
      } else {
        recent.held = t;
      }
      recent.node = probe;
    }
    recent.id = id;
    return id;
  }

  // Ids of recently interned terms by node address: a term that shares its
  // node with one seen recently is found without reading the node. A node
  // the graph does not hold is held by its entry, so an address stays its
  // own while it is there.
  struct RecentNode {
    const void* node = nullptr;
    Term held;
    std::uint32_t id = kNone;
  };
  // Every term a block interns takes a slot, so the table is several blocks
  // wide and spread by a multiplicative hash (nodes sit at nearby addresses).
  static constexpr int kRecentBits = 10;
  static constexpr std::size_t kRecentNodes = std::size_t{1} << kRecentBits;
  std::vector<RecentNode> recent_nodes;  // allocated by the first intern
  static std::size_t recent_slot(const void* node) {
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(node));
    return static_cast<std::size_t>((bits * 0x9e3779b97f4a7c15ull) >> (64 - kRecentBits));
  }
  std::uint32_t recent_id(const Term& t) const {
    if (recent_nodes.empty()) return kNone;
    const RecentNode& recent = recent_nodes[recent_slot(t.node_identity())];
    return recent.node == t.node_identity() ? recent.id : kNone;
  }

  std::uint32_t find_row(std::uint32_t s, std::uint32_t p, std::uint32_t o) const {
    return row_ids.find(row_hash(s, p, o), [&](std::uint32_t id) {
      const Row& r = rows[id];
      return r.s == s && r.p == p && r.o == o;
    });
  }

  // Rebuilds rows without the erased ones, keeping the survivors' order.
  void compact() {
    std::vector<Row> old;
    old.swap(rows);
    rows.reserve(size);
    for (Chains& c : chains) c = Chains();
    row_ids.reset(size);
    for (const Row& r : old) {
      if (r.s != kNone) VZ_CHECK(append(r.s, r.p, r.o), "live rows are distinct");
    }
  }

  // Adds the row unless an equal live row exists; false then.
  bool append(std::uint32_t s, std::uint32_t p, std::uint32_t o) {
    if (find_row(s, p, o) != kNone) return false;
    VZ_CHECK(rows.size() < kNone - 1, "graph row count fits 32 bits");
    if (row_ids.needs_room()) rebuild_rows(rows.size() * 2);
    auto row = static_cast<std::uint32_t>(rows.size());
    rows.push_back(Row{s, p, o, {kNone, kNone, kNone}});
    row_ids.insert_new(row_hash(s, p, o), row);
    link(row);
    return true;
  }

  // Threads a new row onto the tails of its three chains.
  void link(std::uint32_t row) {
    const std::uint32_t s = rows[row].s, p = rows[row].p, o = rows[row].o;
    const std::uint32_t ids[3] = {s, p, o};
    for (int role = 0; role < 3; ++role) {
      Chains& c = chains[ids[role]];
      if (c.tail[role] == kNone) {
        c.head[role] = row;
      } else {
        rows[c.tail[role]].next[role] = row;
      }
      c.tail[role] = row;
      ++c.count[role];
    }
  }

  std::size_t insert_block(const Triple* triples, std::size_t n);
};

// Loading is bound by memory latency, so a block of triples goes through
// passes that only start loads (term slots, then the nodes they name, then
// row slots, chains and chain tails) ahead of the passes that do the work;
// the misses of the whole block then overlap. The hint passes change
// nothing, so a term or row repeated within a block is still found.
std::size_t GraphStore::insert_block(const Triple* triples, std::size_t n) {
  constexpr std::size_t kBlock = 64;
  std::uint32_t ids[kBlock][3];
  std::size_t hashes[kBlock][3];
  std::size_t added = 0;
  for (std::size_t from = 0; from < n; from += kBlock) {
    const std::size_t count = std::min(kBlock, n - from);
    const Triple* block = triples + from;
    const bool hints = count > 1;
    for (std::size_t i = 0; i < count; ++i) {
      const Term* parts[3] = {&block[i].subject, &block[i].predicate, &block[i].object};
      for (int role = 0; role < 3; ++role) {
        VZ_CHECK(!parts[role]->is_null(), "graph triples hold no null term");
        ids[i][role] = recent_id(*parts[role]);
        if (ids[i][role] != kNone) continue;
        hashes[i][role] = parts[role]->hash();
        if (hints) term_ids.prefetch(hashes[i][role]);
      }
    }
    if (hints) {
      for (std::size_t i = 0; i < count; ++i) {
        for (int role = 0; role < 3; ++role) {
          if (ids[i][role] != kNone) continue;
          std::uint32_t seen = term_ids.candidate(hashes[i][role]);
          if (seen != kNone) __builtin_prefetch(terms[seen].term.node_identity());
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      const Term* parts[3] = {&block[i].subject, &block[i].predicate, &block[i].object};
      for (int role = 0; role < 3; ++role) {
        if (ids[i][role] != kNone) continue;
        // Terms repeated within the block became recent after the first pass.
        ids[i][role] = recent_id(*parts[role]);
        if (ids[i][role] == kNone) ids[i][role] = intern(*parts[role], hashes[i][role]);
      }
      if (hints) {
        row_ids.prefetch(row_hash(ids[i][0], ids[i][1], ids[i][2]));
        for (int role = 0; role < 3; ++role) __builtin_prefetch(&chains[ids[i][role]]);
      }
    }
    if (hints) {
      for (std::size_t i = 0; i < count; ++i) {
        for (int role = 0; role < 3; ++role) {
          std::uint32_t tail = chains[ids[i][role]].tail[role];
          if (tail != kNone) __builtin_prefetch(&rows[tail]);
        }
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (append(ids[i][0], ids[i][1], ids[i][2])) ++added;
    }
  }
  size += added;
  return added;
}

}  // namespace detail

using detail::GraphStore;
using detail::kNone;

// --- TripleRange ---------------------------------------------------------

Triple TripleRange::iterator::operator*() const {
  const detail::Row& r = store_->rows[row_];
  return Triple{store_->terms[r.s].term, store_->terms[r.p].term, store_->terms[r.o].term};
}

void TripleRange::iterator::settle() {
  const auto& rows = store_->rows;
  while (row_ != kNone) {
    const detail::Row& r = rows[row_];
    if (r.s != kNone && (s_ == kNone || r.s == s_) && (p_ == kNone || r.p == p_) &&
        (o_ == kNone || r.o == o_)) {
      return;
    }
    switch (walk_) {
      case Walk::All: row_ = row_ + 1 < rows.size() ? row_ + 1 : kNone; break;
      case Walk::Subject: row_ = r.next[0]; break;
      case Walk::Predicate: row_ = r.next[1]; break;
      case Walk::Object: row_ = r.next[2]; break;
      case Walk::Nothing: row_ = kNone; break;
    }
  }
}

TripleRange::iterator& TripleRange::iterator::operator++() {
  const detail::Row& r = store_->rows[row_];
  switch (walk_) {
    case Walk::All: row_ = row_ + 1 < store_->rows.size() ? row_ + 1 : kNone; break;
    case Walk::Subject: row_ = r.next[0]; break;
    case Walk::Predicate: row_ = r.next[1]; break;
    case Walk::Object: row_ = r.next[2]; break;
    case Walk::Nothing: row_ = kNone; break;
  }
  settle();
  return *this;
}

TripleRange::iterator TripleRange::begin() const {
  iterator it;
  if (!store_ || walk_ == Walk::Nothing || start_ == kNone) return it;
  it.store_ = store_;
  it.walk_ = walk_;
  it.row_ = start_;
  it.s_ = s_;
  it.p_ = p_;
  it.o_ = o_;
  it.settle();
  return it;
}

std::size_t TripleRange::count() const {
  std::size_t n = 0;
  for (auto it = begin(); it != end(); ++it) ++n;
  return n;
}

std::vector<Triple> TripleRange::to_vector() const {
  std::vector<Triple> out;
  for (auto it = begin(); it != end(); ++it) out.push_back(*it);
  return out;
}

// --- Graph ----------------------------------------------------------------

Graph::Graph() : store_(std::make_unique<GraphStore>()) {}

Graph::Graph(const Graph& other) : store_(std::make_unique<GraphStore>()) {
  store_->copy_from(*other.store_);
}

Graph::Graph(Graph&& other) noexcept
    : store_(std::exchange(other.store_, std::make_unique<GraphStore>())) {}

Graph& Graph::operator=(const Graph& other) {
  if (this != &other) store_->copy_from(*other.store_);
  return *this;
}

Graph& Graph::operator=(Graph&& other) noexcept {
  if (this != &other) {
    store_ = std::exchange(other.store_, std::make_unique<GraphStore>());
  }
  return *this;
}

Graph::~Graph() = default;

std::size_t Graph::size() const { return store_->size; }
std::size_t Graph::term_count() const { return store_->terms.size(); }

void Graph::clear() { store_ = std::make_unique<GraphStore>(); }

void Graph::reserve(std::size_t triples) {
  GraphStore& g = *store_;
  g.rows.reserve(triples);
  if (triples > g.size) g.rebuild_rows(triples);
}

bool Graph::insert(const Triple& t) { return store_->insert_block(&t, 1) == 1; }

std::size_t Graph::insert_all(const std::vector<Triple>& triples) {
  return store_->insert_block(triples.data(), triples.size());
}

bool Graph::contains(const Triple& t) const {
  const GraphStore& g = *store_;
  std::uint32_t s = g.find_term(t.subject), p = g.find_term(t.predicate),
                o = g.find_term(t.object);
  return s != kNone && p != kNone && o != kNone && g.find_row(s, p, o) != kNone;
}

bool Graph::erase(const Triple& t) {
  GraphStore& g = *store_;
  std::uint32_t s = g.find_term(t.subject), p = g.find_term(t.predicate),
                o = g.find_term(t.object);
  if (s == kNone || p == kNone || o == kNone) return false;
  std::uint32_t row = g.find_row(s, p, o);
  if (row == kNone) return false;
  g.row_ids.erase(detail::row_hash(s, p, o), row);
  --g.chains[s].count[0];
  --g.chains[p].count[1];
  --g.chains[o].count[2];
  // The row stays on its chains as a dead link until the next compaction.
  g.rows[row].s = kNone;
  --g.size;
  std::size_t dead = g.rows.size() - g.size;
  if (dead > 1024 && dead > g.size) g.compact();
  return true;
}

TripleRange Graph::all() const {
  TripleRange r;
  r.store_ = store_.get();
  r.walk_ = TripleRange::Walk::All;
  r.start_ = store_->rows.empty() ? kNone : 0;
  return r;
}

TripleRange Graph::match(const Term& s, const Term& p, const Term& o) const {
  const GraphStore& g = *store_;
  TripleRange r;
  r.store_ = &g;
  r.walk_ = TripleRange::Walk::Nothing;
  std::uint32_t sid = kNone, pid = kNone, oid = kNone;
  if (!s.is_null() && (sid = g.find_term(s)) == kNone) return r;
  if (!p.is_null() && (pid = g.find_term(p)) == kNone) return r;
  if (!o.is_null() && (oid = g.find_term(o)) == kNone) return r;
  r.s_ = sid;
  r.p_ = pid;
  r.o_ = oid;
  // Walk the shortest chain among the bound terms.
  int best_role = -1;
  std::uint32_t best_count = 0;
  const std::uint32_t ids[3] = {sid, pid, oid};
  for (int role = 0; role < 3; ++role) {
    if (ids[role] == kNone) continue;
    std::uint32_t n = g.chains[ids[role]].count[role];
    if (best_role < 0 || n < best_count) {
      best_role = role;
      best_count = n;
    }
  }
  if (best_role < 0) return all();
  if (best_count == 0) return r;
  static constexpr TripleRange::Walk kWalks[3] = {
      TripleRange::Walk::Subject, TripleRange::Walk::Predicate, TripleRange::Walk::Object};
  r.walk_ = kWalks[best_role];
  r.start_ = g.chains[ids[best_role]].head[best_role];
  return r;
}

std::vector<Term> Graph::objects(const Term& s, const Term& p) const {
  std::vector<Term> out;
  for (const Triple& t : match(s, p, Term())) out.push_back(t.object);
  return out;
}

std::vector<Term> Graph::subjects(const Term& p, const Term& o) const {
  std::vector<Term> out;
  for (const Triple& t : match(Term(), p, o)) out.push_back(t.subject);
  return out;
}

Term Graph::object(const Term& s, const Term& p) const {
  TripleRange r = match(s, p, Term());
  auto it = r.begin();
  return it == r.end() ? Term() : (*it).object;
}

std::size_t Graph::memory_bytes() const {
  const GraphStore& g = *store_;
  std::size_t bytes = sizeof(GraphStore);
  bytes += g.terms.capacity() * sizeof(GraphStore::Entry) +
           g.chains.capacity() * sizeof(detail::Chains);
  bytes += g.rows.capacity() * sizeof(detail::Row);
  bytes += (g.term_ids.capacity() + g.row_ids.capacity()) * sizeof(std::uint64_t);
  for (const GraphStore::Entry& e : g.terms) {
    // Node header, text and the allocator's own overhead.
    bytes += 48 + e.term.value().size() + e.term.language().size() + 16;
  }
  return bytes;
}

}  // namespace vezuzo::rdf
