#pragma once
// FlatHashMap and FlatHashSet: abseil's flat tables, made to stay whole when
// an allocation fails. The abseil this engine builds with sets a table's new
// capacity before it allocates the new slots, and claims a slot before it
// builds the element there; a throw at either point leaves a table whose
// destructor frees memory it does not own. These tables never let abseil
// grow by itself: before an insertion that could make it grow, the table is
// rebuilt at a larger capacity through the reserving constructor (a throw
// there leaves the old table as it was), and an element whose construction
// may throw is built before abseil claims its slot, then moved in. Copies are
// built the same way. The rest of abseil's interface is unchanged.
//
// The growth point is conservative: abseil also grows when tombstones leave
// no free slot, but not while size * 32 <= capacity * 25 (it then rehashes in
// place, without allocating); tables smaller than one probing group hold no
// tombstones and grow exactly when full.

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vezuzo::base {

namespace flat_hash_detail {

// The most elements a table of this capacity takes without abseil allocating.
inline std::size_t safe_size(std::size_t capacity) {
  using absl::container_internal::Group;
  if (capacity < Group::kWidth) return capacity == 0 ? 0 : absl::container_internal::CapacityToGrowth(capacity);
  return capacity / 32 * 25 + capacity % 32 * 25 / 32;
}

// The smallest capacity (2^k - 1) whose safe size is at least n.
inline std::size_t capacity_for(std::size_t n) {
  std::size_t capacity = 1;
  while (safe_size(capacity) < n) {
    if (capacity > (SIZE_MAX >> 8)) throw std::bad_alloc();
    capacity = capacity * 2 + 1;
  }
  return capacity;
}

}  // namespace flat_hash_detail

template <class Table>
class GrowthSafeTable : public Table {
  using Base = Table;
  static constexpr bool kIsMap = requires { typename Table::mapped_type; };

 public:
  using typename Base::allocator_type;
  using typename Base::const_iterator;
  using typename Base::hasher;
  using typename Base::init_type;
  using typename Base::iterator;
  using typename Base::key_equal;
  using typename Base::key_type;
  using typename Base::size_type;
  using typename Base::value_type;

  GrowthSafeTable() = default;
  // Takes a number of slots, as abseil's constructor does.
  explicit GrowthSafeTable(size_type bucket_count, const hasher& hash = hasher(),
                           const key_equal& eq = key_equal(), const allocator_type& alloc = allocator_type())
      : Base(bucket_count, hash, eq, alloc) {}
  template <class InputIt>
  GrowthSafeTable(InputIt first, InputIt last, size_type bucket_count = 0, const hasher& hash = hasher(),
                  const key_equal& eq = key_equal(), const allocator_type& alloc = allocator_type())
      : Base(bucket_count, hash, eq, alloc) {
    insert(first, last);
  }
  GrowthSafeTable(std::initializer_list<init_type> list, size_type bucket_count = 0,
                  const hasher& hash = hasher(), const key_equal& eq = key_equal(),
                  const allocator_type& alloc = allocator_type())
      : GrowthSafeTable(list.begin(), list.end(), bucket_count, hash, eq, alloc) {}
  GrowthSafeTable(const GrowthSafeTable& other)
      : Base(other.empty() ? 0 : flat_hash_detail::capacity_for(other.size()), other.hash_function(),
             other.key_eq(), other.get_allocator()) {
    // Sized for all: no insertion here grows, and the keys are distinct.
    for (const value_type& value : other) {
      if constexpr (std::is_nothrow_constructible_v<init_type, const value_type&>) {
        Base::insert(value);
      } else {
        init_type built(value);
        Base::insert(std::move(built));
      }
    }
  }
  GrowthSafeTable(GrowthSafeTable&&) = default;
  GrowthSafeTable& operator=(const GrowthSafeTable& other) {
    if (this != &other) *this = GrowthSafeTable(other);
    return *this;
  }
  GrowthSafeTable& operator=(GrowthSafeTable&&) = default;
  ~GrowthSafeTable() = default;

  void reserve(size_type n) {
    if (n > flat_hash_detail::safe_size(Base::capacity())) rebuild(flat_hash_detail::capacity_for(n));
  }

  // Values convertible to the element type, as abseil's insert takes them.
  template <class T>
    requires std::is_convertible_v<T&&, init_type>
  std::pair<iterator, bool> insert(T&& value) {
    if constexpr (std::is_same_v<std::remove_cvref_t<T>, init_type> ||
                  std::is_same_v<std::remove_cvref_t<T>, value_type>) {
      return insert_keyed(key_of(value), std::forward<T>(value));
    } else {
      return emplace(std::forward<T>(value));
    }
  }
  std::pair<iterator, bool> insert(init_type&& value) { return insert_keyed(key_of(value), std::move(value)); }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                    typename std::iterator_traits<InputIt>::iterator_category>) {
      reserve(Base::size() + static_cast<size_type>(std::distance(first, last)));
    }
    for (; first != last; ++first) insert(*first);
  }
  void insert(std::initializer_list<init_type> list) { insert(list.begin(), list.end()); }

  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    init_type value(std::forward<Args>(args)...);
    return insert_keyed(key_of(value), std::move(value));
  }

  template <class K, class... Args>
    requires kIsMap && (!std::is_convertible_v<K, const_iterator>)
  std::pair<iterator, bool> try_emplace(K&& key, Args&&... args) {
    return try_emplace_keyed(std::forward<K>(key), std::forward<Args>(args)...);
  }
  template <class... Args>
    requires kIsMap
  std::pair<iterator, bool> try_emplace(const key_type& key, Args&&... args) {
    return try_emplace_keyed(key, std::forward<Args>(args)...);
  }
  template <class... Args>
    requires kIsMap
  std::pair<iterator, bool> try_emplace(key_type&& key, Args&&... args) {
    return try_emplace_keyed(std::move(key), std::forward<Args>(args)...);
  }

  template <class K, class M>
    requires kIsMap
  std::pair<iterator, bool> insert_or_assign(K&& key, M&& mapped) {
    auto found = Base::find(key);
    if (found != Base::end()) {
      found->second = std::forward<M>(mapped);
      return {found, false};
    }
    return try_emplace_keyed(std::forward<K>(key), std::forward<M>(mapped));
  }

  template <class K>
    requires kIsMap
  auto& operator[](K&& key) {
    return try_emplace_keyed(std::forward<K>(key)).first->second;
  }
  auto& operator[](const key_type& key)
    requires kIsMap
  {
    return try_emplace_keyed(key).first->second;
  }
  auto& operator[](key_type&& key)
    requires kIsMap
  {
    return try_emplace_keyed(std::move(key)).first->second;
  }

  // Moves in the elements of other whose keys this table lacks; the rest stay.
  void merge(GrowthSafeTable& other) {
    for (auto it = other.begin(); it != other.end();) {
      auto next = std::next(it);
      if (!Base::contains(key_of(*it))) {
        make_room();
        Base::insert(other.extract(it));
      }
      it = next;
    }
  }
  void merge(GrowthSafeTable&& other) { merge(other); }

  // Abseil's other ways to grow a table, which would bypass the above.
  void rehash(size_type) = delete;
  template <class... Args>
  iterator emplace_hint(const_iterator, Args&&...) = delete;
  template <class K, class F>
  iterator lazy_emplace(const K&, F&&) = delete;

 private:
  // Elements move between slots when a table grows or rehashes in place.
  static constexpr bool moves_without_throwing() {
    if constexpr (kIsMap) {
      using K = key_type;
      using V = typename Table::mapped_type;
      // A key is moved only where abseil can treat it as mutable; it is copied otherwise.
      return std::is_nothrow_move_constructible_v<K> && std::is_nothrow_move_constructible_v<V> &&
             (absl::container_internal::memory_internal::IsLayoutCompatible<K, V>::value ||
              std::is_nothrow_copy_constructible_v<K>);
    } else {
      return std::is_nothrow_move_constructible_v<value_type>;
    }
  }

  template <class V>
  static const auto& key_of(const V& value) {
    if constexpr (kIsMap) {
      return value.first;
    } else {
      return value;
    }
  }

  bool has_room() const { return Base::size() < flat_hash_detail::safe_size(Base::capacity()); }

  // Ensures abseil will not allocate for one more element.
  void make_room() {
    if (!has_room()) rebuild(flat_hash_detail::capacity_for(Base::size() + 1));
  }

  // Moves every element into a table built at the given capacity; a failed
  // allocation throws before this table changes.
  void rebuild(size_type capacity) {
    static_assert(moves_without_throwing(), "elements of a growth-safe table must move without throwing");
    Base grown(capacity, Base::hash_function(), Base::key_eq(), Base::get_allocator());
    grown.merge(static_cast<Base&>(*this));
    static_cast<Base&>(*this) = std::move(grown);
  }

  // value is an element (either form) whose key is key.
  template <class K, class V>
  std::pair<iterator, bool> insert_keyed(const K& key, V&& value) {
    if constexpr (std::is_nothrow_constructible_v<init_type, V&&>) {
      if (!has_room()) {
        auto found = Base::find(key);
        if (found != Base::end()) return {found, false};
        make_room();
      }
      return Base::insert(std::forward<V>(value));
    } else {
      auto found = Base::find(key);
      if (found != Base::end()) return {found, false};
      init_type built(std::forward<V>(value));
      make_room();
      return Base::insert(std::move(built));
    }
  }

  template <class K, class... Args>
  std::pair<iterator, bool> try_emplace_keyed(K&& key, Args&&... args) {
    using Mapped = typename Table::mapped_type;
    if constexpr (std::is_nothrow_constructible_v<key_type, K&&> &&
                  std::is_nothrow_constructible_v<Mapped, Args&&...>) {
      if (!has_room()) {
        auto found = Base::find(key);
        if (found != Base::end()) return {found, false};
        make_room();
      }
      return Base::try_emplace(std::forward<K>(key), std::forward<Args>(args)...);
    } else {
      auto found = Base::find(key);
      if (found != Base::end()) return {found, false};
      init_type built(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(key)),
                      std::forward_as_tuple(std::forward<Args>(args)...));
      make_room();
      return Base::insert(std::move(built));
    }
  }
};

template <class K, class V, class Hash = absl::container_internal::hash_default_hash<K>,
          class Eq = absl::container_internal::hash_default_eq<K>>
using FlatHashMap = GrowthSafeTable<absl::flat_hash_map<K, V, Hash, Eq>>;

template <class T, class Hash = absl::container_internal::hash_default_hash<T>,
          class Eq = absl::container_internal::hash_default_eq<T>>
using FlatHashSet = GrowthSafeTable<absl::flat_hash_set<T, Hash, Eq>>;

}  // namespace vezuzo::base
