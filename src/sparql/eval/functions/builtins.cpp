/*
 * Computes SPARQL's builtin functions on terms, with an empty result standing for a SPARQL error.
 * call_builtin() tries casts first, then the string functions, then the names handled here,
 * passing hashing, rounding and date parts to small helpers. NOW and BNODE(text) remember their
 * results in the FunctionContext, so calls sharing a context agree. minted_value() is a separate
 * road for four functions: it uses no context and no randomness, just a digest of the name and a
 * seed.
 */
#include "sparql/eval/functions/builtins.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/result.h"
#include "base/text.h"
#include "rdf/iri.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/arithmetic.h"
#include "xsd/date_time.h"
#include "xsd/white_space.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql {

namespace {

// is_builtin() accepts these names, and the comparisons are exact, so they stay in upper case. A
// name added here also needs a branch in call_builtin() or call_string_function(), or it counts as
// a builtin whose every call is an error.
constexpr std::string_view kNames[] = {
    "STR", "LANG", "LANGMATCHES", "DATATYPE", "IRI", "URI", "BNODE", "RAND", "ABS", "CEIL",
    "FLOOR", "ROUND", "CONCAT", "STRLEN", "UCASE", "LCASE", "ENCODE_FOR_URI", "CONTAINS",
    "STRSTARTS", "STRENDS", "STRBEFORE", "STRAFTER", "YEAR", "MONTH", "DAY", "HOURS",
    "MINUTES", "SECONDS", "TIMEZONE", "TZ", "NOW", "UUID", "STRUUID", "MD5", "SHA1", "SHA256",
    "SHA384", "SHA512", "STRLANG", "STRDT", "SAMETERM", "ISIRI", "ISURI", "ISBLANK",
    "ISLITERAL", "ISNUMERIC", "REGEX", "SUBSTR", "REPLACE",
};

std::string hex_text(const unsigned char* bytes, std::size_t length) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::optional<rdf::Term> hash_hex(std::string_view name, const rdf::Term& arg) {
  if (!is_simple_string(arg)) return std::nullopt;
  // SHA512 is the arm for whatever name is left, so the caller must have checked the name.
  const EVP_MD* md = name == "MD5"      ? EVP_md5()
                     : name == "SHA1"   ? EVP_sha1()
                     : name == "SHA256" ? EVP_sha256()
                     : name == "SHA384" ? EVP_sha384()
                                        : EVP_sha512();
  // Sized for the largest digest; EVP_Digest() sets length to the bytes really written, 16 for MD5
  // and so 32 hex digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  std::string_view text = arg.value();
  if (!EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr)) return std::nullopt;
  std::string out;
  for (unsigned int i = 0; i < length; ++i) base::append_hex(out, digest[i], 2, base::HexCase::Lower);
  return rdf::Term::literal(out);
}

// Changes the caller's bytes: the high half of byte 6 becomes the version and the top two bits of
// byte 8 become 10. With version 8, 0xAB in byte 6 turns into 0x8B, and 0xFF in byte 8 into 0xBF.
std::string uuid_text_of(unsigned char (&b)[16], unsigned char version) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | (version << 4));
  b[8] = (b[8] & 0x3F) | 0x80;
  // 32 hex digits, 4 hyphens and the terminating zero.
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return out;
}

std::string uuid_text() {
  unsigned char b[16];
  // RAND_bytes() returns 1 on success; on any other result the bytes are drawn one by one from
  // random_device.
  if (RAND_bytes(b, sizeof b) != 1) {
    std::random_device rd;
    for (auto& x : b) x = static_cast<unsigned char>(rd());
  }
  return uuid_text_of(b, 4);
}

// Three separate failures end as none: an argument that is not a number, an operation that fails,
// and a result that has no term. Any name but ABS, CEIL and FLOOR rounds.
std::optional<rdf::Term> rounding(std::string_view name, const rdf::Term& arg) {
  auto n = parse_numeric(arg);
  if (!n) return std::nullopt;
  auto r = name == "ABS"    ? xsd::absolute(*n)
           : name == "CEIL" ? xsd::ceiling(*n)
           : name == "FLOOR" ? xsd::floor(*n)
                             : xsd::round(*n);
  if (!r.ok()) return std::nullopt;
  rdf::Term t = value_term(*r);
  if (t.is_null()) return std::nullopt;
  return t;
}

// The date and time functions read xsd:dateTime, xsd:dateTimeStamp, xsd:date
// and xsd:time literals; anything else has no parts.
std::optional<xsd::DateTime> temporal_value(const rdf::Term& arg) {
  if (!arg.is_literal()) return std::nullopt;
  xsd::Datatype kind = xsd::datatype_from_iri(arg.datatype_iri());
  if (kind != xsd::Datatype::DateTime && kind != xsd::Datatype::DateTimeStamp &&
      kind != xsd::Datatype::Date && kind != xsd::Datatype::Time)
    return std::nullopt;
  // White space is normalized by the datatype's rule before parsing, so blanks around a date do
  // not make it invalid.
  return xsd::parse_date_time(xsd::whitespace_normalized(arg.value(), kind), kind);
}

// "PT0S", "-PT5H30M".
std::string timezone_duration(int tz) {
  // Zero needs its own answer, as both parts below would be skipped and leave a bare "PT".
  // Otherwise a zero part is left out: 60 gives "PT1H", and -330 gives "-PT5H30M".
  if (tz == 0) return "PT0S";
  std::string out = tz < 0 ? "-PT" : "PT";
  int a = tz < 0 ? -tz : tz;
  if (a / 60) out += std::to_string(a / 60) + "H";
  if (a % 60) out += std::to_string(a % 60) + "M";
  return out;
}

// "Z", "+05:30", or "" without a timezone.
std::string timezone_text(const std::optional<std::int16_t>& tz) {
  if (!tz) return "";
  if (*tz == 0) return "Z";
  // The sign is printed separately from the magnitude, because -45 / 60 is 0 and would lose it;
  // -45 gives "-00:45".
  int a = *tz < 0 ? -*tz : *tz;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", *tz < 0 ? '-' : '+', a / 60, a % 60);
  return buffer;
}

rdf::Term now_term() {
  using namespace std::chrono;
  auto now = system_clock::now();
  // Rounds down to the start of the UTC day, so the time since midnight is never negative, even
  // for a clock before 1970.
  auto day_point = floor<days>(now);
  year_month_day ymd{day_point};
  // Milliseconds into the day, split below by division and remainder: 45296789 gives 12 hours, 34
  // minutes, 56 seconds and 789 milliseconds.
  auto since_midnight = duration_cast<milliseconds>(now - day_point).count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                static_cast<long long>(since_midnight / 3600000),
                static_cast<long long>(since_midnight / 60000 % 60),
                static_cast<long long>(since_midnight / 1000 % 60),
                static_cast<long long>(since_midnight % 1000));
  return rdf::Term::typed_literal(buffer, std::string(xsd::datatype_iri(xsd::Datatype::DateTime)));
}

std::optional<rdf::Term> date_part(std::string_view name, const rdf::Term& arg) {
  auto d = temporal_value(arg);
  if (!d) return std::nullopt;
  if (name == "YEAR") return xsd_literal(std::to_string(d->year), "integer");
  if (name == "MONTH") return xsd_literal(std::to_string(d->month), "integer");
  if (name == "DAY") return xsd_literal(std::to_string(d->day), "integer");
  if (name == "HOURS") return xsd_literal(std::to_string(d->hour), "integer");
  if (name == "MINUTES") return xsd_literal(std::to_string(d->minute), "integer");
  // A decimal rather than an integer, since seconds may have a fraction.
  if (name == "SECONDS") return xsd_literal(d->seconds().to_string(), "decimal");
  // Without a timezone TIMEZONE is an error, while TZ at the end gives an empty string.
  if (name == "TIMEZONE") {
    if (!d->timezone_minutes) return std::nullopt;
    return xsd_literal(timezone_duration(*d->timezone_minutes), "dayTimeDuration");
  }
  return rdf::Term::literal(timezone_text(d->timezone_minutes));  // TZ
}

}  // namespace

// The same name and seed give the same value each time, so the seed must contain whatever should
// tell two calls apart, such as the text given to BNODE. None means the name is not one of the
// four.
std::optional<rdf::Term> minted_value(std::string_view name, std::string_view seed) {
  if (name != "STRUUID" && name != "UUID" && name != "BNODE" && name != "RAND") return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The name is part of the input, so UUID and STRUUID over one seed differ; the zero byte marks
  // where the name ends.
  const std::string input = std::string(name) + '\0' + std::string(seed);
  // The branches below read at most 16 bytes, which the length test covers. A failed digest trips
  // the check instead of becoming a SPARQL error.
  VZ_CHECK(EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr) && length >= 16,
           "sha-256 digest failed");
  if (name == "RAND") {
    std::uint64_t bits = 0;
    // Bytes are shifted in with the first as the highest, so the number does not depend on the
    // machine's byte order.
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | digest[i];
    // The top 53 bits, as a double's mantissa holds them: exactly [0, 1).
    return value_term(xsd::Value::double_value(static_cast<double>(bits >> 11) * 0x1.0p-53));
  }
  unsigned char b[16];
  std::copy(digest, digest + 16, b);
  if (name == "BNODE") {
    // Appended, not "m" + text: g++ 12 warns wrongly about the temporary.
    std::string label = "m";
    label += hex_text(b, sizeof b);
    return rdf::Term::blank(label);
  }
  // Version 8 is the UUID form for custom content, which suits digest bytes; the random road in
  // uuid_text() uses version 4.
  std::string uuid = uuid_text_of(b, 8);
  if (name == "UUID") return rdf::Term::iri("urn:uuid:" + uuid);
  return rdf::Term::literal(uuid);
}

bool is_builtin(std::string_view name) {
  for (auto n : kNames)
    if (n == name) return true;
  return is_cast_datatype(name);
}

std::optional<rdf::Term> call_builtin(std::string_view name, std::span<const rdf::Term> args,
                                      FunctionContext& context) {
  if (is_cast_datatype(name)) {
    if (args.size() != 1 || args[0].is_null()) return std::nullopt;
    return cast_to(name, args[0]);
  }
  bool known = false;
  auto result = call_string_function(name, args, context, known);
  // Once the string functions recognise the name their answer is final, even when it is none;
  // without the flag an error there would look like an unknown name.
  if (known) return result;
  const std::size_t n = args.size();
  if (name == "RAND") {
    if (n) return std::nullopt;
    double v = std::uniform_real_distribution<double>(0.0, 1.0)(context.random());
    return value_term(xsd::Value::double_value(v));
  }
  if (name == "NOW") {
    if (n) return std::nullopt;
    // The first call fixes the time and later ones reuse it, so NOW() does not move while a query
    // runs on this context.
    if (context.now.is_null()) context.now = now_term();
    return context.now;
  }
  if (name == "UUID") return n ? std::nullopt : std::optional(rdf::Term::iri("urn:uuid:" + uuid_text()));
  if (name == "STRUUID") return n ? std::nullopt : std::optional(rdf::Term::literal(uuid_text()));
  if (name == "BNODE") {
    if (n == 0) return rdf::Term::fresh_blank();
    if (n != 1 || !is_simple_string(args[0])) return std::nullopt;
    // The same text finds the node made for it earlier. Nothing here empties the map, so keeping
    // nodes apart between solutions is up to the context's owner.
    auto [it, inserted] = context.blank_nodes.try_emplace(std::string(args[0].value()));
    if (inserted) it->second = rdf::Term::fresh_blank();
    return it->second;
  }
  // From here on an unbound or failed argument is an error, so the branches below can read their
  // arguments freely. The string functions above were handed null terms unfiltered.
  for (const auto& a : args)
    if (a.is_null()) return std::nullopt;
  if (n == 2 && name == "SAMETERM") return boolean_term(args[0] == args[1]);
  if (n != 1) return std::nullopt;
  const rdf::Term& a = args[0];
  if (name == "ISIRI" || name == "ISURI") return boolean_term(a.is_iri());
  if (name == "ISBLANK") return boolean_term(a.is_blank());
  if (name == "ISLITERAL") return boolean_term(a.is_literal());
  if (name == "ISNUMERIC") return boolean_term(parse_numeric(a).has_value());
  if (name == "DATATYPE") {
    if (!a.is_literal()) return std::nullopt;
    return rdf::Term::iri(a.datatype_iri());
  }
  if (name == "IRI" || name == "URI") {
    if (a.is_iri()) return a;
    if (!is_simple_string(a)) return std::nullopt;
    // A reference without a scheme is resolved against the query's base; the
    // outcome must be a valid absolute IRI, else the call is an error.
    std::string_view text = a.value();
    std::string iri(text);
    if (!rdf::has_iri_scheme(text)) {
      // Text with a scheme, such as "urn:x:1", never needs the base; "item" does, and is an error
      // when the query has none.
      if (context.base_iri.empty()) return std::nullopt;
      auto resolved = rdf::resolve_iri(context.base_iri, text);
      if (!resolved.ok()) return std::nullopt;
      iri = std::move(*resolved);
    }
    // Applies to text that brought its own scheme as well as to resolved references; an argument
    // that was already an IRI has returned above unchecked.
    if (!rdf::validate_absolute_iri(iri).ok()) return std::nullopt;
    return rdf::Term::iri(iri);
  }
  if (name == "ABS" || name == "CEIL" || name == "FLOOR" || name == "ROUND") return rounding(name, a);
  if (name == "MD5" || name.starts_with("SHA")) return hash_hex(name, a);
  if (name == "YEAR" || name == "MONTH" || name == "DAY" || name == "HOURS" ||
      name == "MINUTES" || name == "SECONDS" || name == "TIMEZONE" || name == "TZ")
    return date_part(name, a);
  // An unknown name ends here with the same none as a failed call; is_builtin() is what tells the
  // two apart.
  return std::nullopt;
}

}  // namespace vezuzo::sparql
