/*
 * Decides whether two result tables say the same thing. compare_tables settles booleans directly;
 * for solutions it reorders the actual cells to the expected columns, checks the row counts and
 * hands both row lists to Matcher. Matcher searches with backtracking for a pairing of rows under
 * one consistent one-to-one renaming of blank nodes, calling same_value for the other terms.
 */
#include "sparql/eval/suite/result_compare.h"

#include <algorithm>
#include <map>

#include "sparql/eval/functions/value_bridge.h"

namespace vezuzo::sparql::suite {

namespace {

bool same_value(const rdf::Term& a, const rdf::Term& b) {
  if (a == b) return true;
  if (!a.is_literal() || !b.is_literal()) return false;
  // Language tags match without regard to case, "en-US" like "en-us", while the text must be
  // identical. The length check keeps the loop below within both tags.
  if (a.has_language() && b.has_language()) {
    if (a.value() != b.value() || a.language().size() != b.language().size()) return false;
    for (std::size_t i = 0; i < a.language().size(); ++i)
      if (std::tolower(a.language()[i]) != std::tolower(b.language()[i])) return false;
    return true;
  }
  if (a.datatype_iri() != b.datatype_iri()) return false;
  auto x = parse_numeric(a), y = parse_numeric(b);
  // Only numeric literals have a second chance by value; others had to be equal as terms.
  if (!x || !y) return false;
  auto c = compare_xsd(*x, *y);
  return c && *c == 0;
}

class Matcher {
 public:
  // Keeps references, so both row lists must outlive the matcher.
  Matcher(const std::vector<std::vector<rdf::Term>>& expected,
          const std::vector<std::vector<rdf::Term>>& actual, bool ordered)
      : expected_(expected), actual_(actual), ordered_(ordered), used_(actual.size(), false) {}

  bool run() { return match(0); }

 private:
  bool cell(const rdf::Term& e, const rdf::Term& a, std::vector<std::pair<std::string, std::string>>& added) {
    if (e.is_null() || a.is_null()) return e.is_null() && a.is_null();
    if (e.is_blank() != a.is_blank()) return false;
    if (!e.is_blank()) return same_value(e, a);
    std::string ek(e.value()), ak(a.value());
    auto f = forward_.find(ek);
    auto b = backward_.find(ak);
    // Once either label is paired, both must be paired with each other. After b0 was matched to x,
    // b1 against x fails because x already points back to b0.
    if (f != forward_.end() || b != backward_.end())
      return f != forward_.end() && b != backward_.end() && f->second == ak && b->second == ek;
    forward_[ek] = ak;
    backward_[ak] = ek;
    // Lists only the pairs made by this attempt, so undo leaves those of earlier rows in place.
    added.emplace_back(ek, ak);
    return true;
  }

  // Can fail halfway with pairs already recorded; the caller must undo them.
  bool row(std::size_t i, std::size_t j, std::vector<std::pair<std::string, std::string>>& added) {
    for (std::size_t k = 0; k < expected_[i].size(); ++k)
      if (!cell(expected_[i][k], actual_[j][k], added)) return false;
    return true;
  }

  void undo(std::vector<std::pair<std::string, std::string>>& added) {
    for (auto& [e, a] : added) forward_.erase(e), backward_.erase(a);
    added.clear();
  }

  bool match(std::size_t i) {
    if (i == expected_.size()) return true;
    // Bounds the search, which can grow exponentially with many blank nodes. Giving up is reported
    // as a difference.
    if (++steps_ > 2000000) return false;
    // With ordered set, row i may only pair with row i; otherwise every unused row is tried.
    for (std::size_t j = ordered_ ? i : 0; j < (ordered_ ? i + 1 : actual_.size()); ++j) {
      if (used_[j]) continue;
      std::vector<std::pair<std::string, std::string>> added;
      if (row(i, j, added)) {
        used_[j] = true;
        if (match(i + 1)) return true;
        used_[j] = false;
      }
      undo(added);
    }
    return false;
  }

  const std::vector<std::vector<rdf::Term>>& expected_;
  const std::vector<std::vector<rdf::Term>>& actual_;
  bool ordered_;
  std::vector<bool> used_;
  std::map<std::string, std::string> forward_, backward_;
  std::size_t steps_ = 0;
};

}  // namespace

std::string compare_tables(const ResultTable& expected, const ResultTable& actual, bool ordered) {
  if (expected.is_boolean || actual.is_boolean) {
    if (expected.is_boolean != actual.is_boolean) return "result kind differs";
    return expected.boolean == actual.boolean ? "" : "boolean differs";
  }
  // Align the actual columns with the expected variables.
  std::vector<std::vector<rdf::Term>> aligned;
  for (const auto& r : actual.rows) {
    std::vector<rdf::Term> out;
    for (const auto& v : expected.variables) {
      auto it = std::find(actual.variables.begin(), actual.variables.end(), v);
      out.push_back(it == actual.variables.end() ? rdf::Term() : r[it - actual.variables.begin()]);
    }
    if (expected.from_csv) {
      for (auto& t : out)
        if (!t.is_null() && !t.is_blank()) t = rdf::Term::literal(t.value());
    }
    aligned.push_back(std::move(out));
  }
  // With equal counts, pairing each expected row with its own actual row uses up all of them, and
  // index i is valid on both sides.
  if (aligned.size() != expected.rows.size())
    return "expected " + std::to_string(expected.rows.size()) + " solutions, got " +
           std::to_string(aligned.size());
  Matcher matcher(expected.rows, aligned, ordered);
  return matcher.run() ? "" : "solutions differ";
}

}  // namespace vezuzo::sparql::suite
