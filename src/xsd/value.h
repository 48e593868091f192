#pragma once
// Value: the typed value of a literal whose datatype this layer knows: boolean,
// the integer family (exact, any size), decimal (exact), float, double, the
// date/time types, the duration types, and strings with or without a language
// tag. parse_value reads a lexical form after its datatype's white-space facet
// (white_space.h), then strictly by the XSD lexical space, and fails with a
// short text naming the form as written on an ill-formed form or an unknown
// datatype; canonical_lexical gives the text form of a value.

#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "xsd/datatype.h"
#include "xsd/date_time.h"
#include "xsd/decimal.h"
#include "xsd/duration.h"
#include "xsd/integer.h"

namespace vezuzo::xsd {

struct StringValue {
  std::string text;
  std::string language;  // empty for xsd:string
};

class Value {
 public:
  static Value boolean(bool value) { return Value(Datatype::Boolean, value); }
  // An integer of the given family member; the range is the caller's concern.
  static Value integer(Integer value, Datatype datatype = Datatype::Integer) {
    return Value(datatype, std::move(value));
  }
  static Value decimal(Decimal value) { return Value(Datatype::Decimal, std::move(value)); }
  static Value float_value(float value) { return Value(Datatype::Float, value); }
  static Value double_value(double value) { return Value(Datatype::Double, value); }
  static Value string(std::string text) { return Value(Datatype::String, StringValue{std::move(text), {}}); }
  static Value lang_string(std::string text, std::string language) {
    return Value(Datatype::LangString, StringValue{std::move(text), std::move(language)});
  }
  static Value date_time(DateTime value) {
    Datatype kind = value.kind;
    return Value(kind, std::move(value));
  }
  static Value duration(Duration value) {
    Datatype kind = value.kind;
    return Value(kind, std::move(value));
  }

  Datatype datatype() const { return datatype_; }
  std::string_view datatype_iri() const { return xsd::datatype_iri(datatype_); }

  bool as_boolean() const { return std::get<bool>(payload_); }
  const Integer& as_integer() const { return std::get<Integer>(payload_); }
  const Decimal& as_decimal() const { return std::get<Decimal>(payload_); }
  float as_float() const { return std::get<float>(payload_); }
  double as_double() const { return std::get<double>(payload_); }
  const DateTime& as_date_time() const { return std::get<DateTime>(payload_); }
  const Duration& as_duration() const { return std::get<Duration>(payload_); }
  const StringValue& as_string() const { return std::get<StringValue>(payload_); }

 private:
  using Payload = std::variant<bool, Integer, Decimal, float, double, DateTime, Duration, StringValue>;
  template <class T>
  Value(Datatype datatype, T&& payload) : datatype_(datatype), payload_(std::forward<T>(payload)) {}

  Datatype datatype_;
  Payload payload_;
};

// The lexical form read as a value of the datatype. rdf:langString has no
// value without its tag: build it with Value::lang_string.
base::Result<Value> parse_value(std::string_view lexical, std::string_view datatype_iri);
base::Result<Value> parse_value(std::string_view lexical, Datatype datatype);

// Fails only for a duration whose months and seconds have opposite signs.
base::Result<std::string> canonical_lexical(const Value& value);

// Whether an integer lies in the range of an integer family member.
bool integer_in_range(const Integer& value, Datatype datatype);

}  // namespace vezuzo::xsd
