// The text entries the Python layer calls: parse under the nesting limit,
// encode or expand, write compact text with keys in byte order.

#include "algebra/json/json_text.h"
#include "engine/evidence/compact/compact.h"

namespace vezuzo::evidence {

namespace {

// Both entry points end here, so a string the printer rejects reaches the caller as a failed
// Result and not as a JsonValue exception.
base::Result<std::string> write_text(const JsonValue& value) {
  try {
    return value.dump();
  } catch (const JsonValue::exception& e) {
    // Strings that are not valid UTF-8 cannot be written.
    return base::fail("cannot serialize evidence: " + std::string(e.what()));
  }
}

}  // namespace

// The depth limit guards the parse; to_compact_value then consumes the parsed value, so the run is
// not held twice on its account.
base::Result<std::string> compact_run_text(std::string_view run_json, bool include_catalog,
                                           std::uint64_t max_depth) {
  auto run = algebra::json::parse_json_text(run_json, max_depth);
  if (!run.ok()) return base::fail("cannot read evidence run: " + run.error().message);
  return write_text(to_compact_value(std::move(*run), include_catalog));
}

// A catalog passed in wins over one embedded in the compact text, and having neither is an error.
// The compact text is parsed first, so its errors are reported before those of the catalog.
base::Result<std::string> expand_compact_text(std::string_view compact_json,
                                              std::optional<std::string_view> catalog_json,
                                              const ExpandOptions& options) {
  auto compact = algebra::json::parse_json_text(compact_json, options.max_depth);
  if (!compact.ok()) return base::fail("cannot read compact evidence: " + compact.error().message);
  JsonValue catalog;
  if (catalog_json) {
    auto parsed = algebra::json::parse_json_text(*catalog_json, options.max_depth);
    if (!parsed.ok()) return base::fail("cannot read catalog: " + parsed.error().message);
    catalog = std::move(*parsed);
  } else if (compact->is_object() && compact->contains("constraints")) {
    // Copied, not moved, because the whole compact value is still handed to compact_expand below.
    catalog = (*compact)["constraints"];
  } else {
    return base::fail("compact evidence omits its constraint catalog; pass catalog=");
  }
  auto expanded = compact_expand(*compact, std::move(catalog), options);
  // The expansion yields either an error or a value; testing for the error first makes the
  // std::get below valid.
  if (auto* error = std::get_if<CompactError>(&expanded)) return base::fail(error->text());
  return write_text(std::get<JsonValue>(expanded));
}

}  // namespace vezuzo::evidence
