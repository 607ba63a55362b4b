/*
 * Pulls a few named members out of the outermost JSON object while nlohmann's SAX parser runs,
 * with no document built. The parser calls FieldCollector for each event. A key event at depth 1
 * picks the slot, the value event that follows fills it, and m_depth keeps nested content out. A
 * callback that returns false stops the parse, and the text in problem becomes the error.
 * read_social_posts runs on top of read_json_fields and adds the rule that both of its members
 * must be strings.
 */
#include "state/text/json_fields.h"

#include <fmt/format.h>

#include <cstddef>
#include <exception>
#include <nlohmann/json.hpp>

namespace quillmoor {

namespace {

std::string_view describe(JsonKind kind) {
  // In the order of JsonKind.
  static constexpr std::string_view kWords[] = {"missing",  "null",      "a boolean", "a number",
                                                "a string", "an object", "an array"};
  // The enum value is the index, so a new JsonKind needs its word at the same position.
  return kWords[static_cast<std::size_t>(kind)];
}

// A SAX consumer that keeps only the members of the outermost object whose keys are asked
// for; nested values are walked but not stored.
class FieldCollector {
 public:
  using json = nlohmann::json;

  // The initializer_list does not own its strings and the fields are held by reference, so a
  // collector must not outlive the call that made it.
  FieldCollector(std::initializer_list<std::string_view> keys, DuplicateKeys duplicates,
                 std::vector<JsonField>& fields)
      : m_keys(keys), m_duplicates(duplicates), m_fields(fields) {}

  std::string problem;

  bool null() { return scalar(JsonKind::Null, nullptr); }
  bool boolean(bool) { return scalar(JsonKind::Boolean, nullptr); }
  bool number_integer(json::number_integer_t) { return scalar(JsonKind::Number, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(JsonKind::Number, nullptr); }
  bool number_float(json::number_float_t, const std::string&) {
    return scalar(JsonKind::Number, nullptr);
  }
  bool string(std::string& value) { return scalar(JsonKind::String, &value); }
  // Only binary formats produce these; JSON text never does.
  bool binary(json::binary_t&) { return reject("binary data"); }

  bool start_object(std::size_t) { return open(JsonKind::Object); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonKind::Array); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    // Keys of nested objects come through here too. With "b" wanted, {"a":{"b":1}} leaves "b"
    // Missing, because that key arrives at depth 2.
    if (m_depth != 1) return true;
    m_current = -1;
    int index = 0;
    for (const std::string_view wanted : m_keys) {
      if (wanted == name) m_current = index;
      ++index;
    }
    // A slot that is no longer Missing was filled by an earlier member of the same name. An
    // explicit null counts as filled, since its kind is Null. Unwanted keys may repeat under
    // either policy.
    if (m_current >= 0 && m_duplicates == DuplicateKeys::Reject &&
        m_fields[static_cast<std::size_t>(m_current)].kind != JsonKind::Missing)
      return reject(fmt::format("duplicate member `{}`", name));
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // The first problem found is kept.
    if (problem.empty()) problem = error.what();
    return false;
  }

 private:
  bool reject(std::string text) {
    problem = std::move(text);
    return false;
  }

  bool not_an_object(JsonKind found) {
    return reject(fmt::format("expected a JSON object, found {}", describe(found)));
  }

  bool scalar(JsonKind kind, std::string* value) {
    // Depth 0 means the whole text is a bare value such as 42, which is refused as "expected a
    // JSON object, found a number".
    if (m_depth == 0) return not_an_object(kind);
    if (m_depth == 1) record(kind, value);
    return true;
  }

  bool open(JsonKind kind) {
    if (m_depth == 0 && kind != JsonKind::Object) return not_an_object(kind);
    // A nested container is recorded by kind before the depth grows. Once inside it, scalar and
    // open see a depth of 2 or more and record nothing.
    if (m_depth == 1) record(kind, nullptr);
    ++m_depth;
    return true;
  }

  bool close() {
    --m_depth;
    return true;
  }

  void record(JsonKind kind, std::string* value) {
    // The value belongs to a key nobody asked for.
    if (m_current < 0) return;
    JsonField& field = m_fields[static_cast<std::size_t>(m_current)];
    field.kind = kind;
    if (value) {
      field.text = std::move(*value);
    } else {
      // Under LastWins a string may be followed by a non-string of the same name, and its old text
      // must not remain.
      field.text.clear();
    }
    m_current = -1;
  }

  std::initializer_list<std::string_view> m_keys;
  DuplicateKeys m_duplicates;
  std::vector<JsonField>& m_fields;
  int m_depth = 0;
  int m_current = -1;
};

}  // namespace

Result<std::vector<JsonField>> read_json_fields(std::string_view text,
                                                std::initializer_list<std::string_view> keys,
                                                DuplicateKeys duplicates) {
  // One slot per key, in the order of the keys, each starting as Missing, so an absent member
  // needs no further handling.
  std::vector<JsonField> fields(keys.size());
  FieldCollector collector(keys, duplicates, fields);
  try {
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &collector))
      return fail(collector.problem.empty() ? "not a JSON object" : collector.problem);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  return fields;
}

Result<SocialPosts> read_social_posts(std::string_view json, DuplicateKeys duplicates) {
  static constexpr std::string_view kNames[] = {"linkedin", "twitter"};
  // The order of the names fixes the indexes used below: 0 is linkedin and 1 is twitter.
  auto fields = read_json_fields(json, {kNames[0], kNames[1]}, duplicates);
  if (!fields) return std::unexpected(fields.error());
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const JsonField& field = (*fields)[i];
    // Absent and wrongly typed members get different messages. A null member is present, so it is
    // reported as "is null, not a string".
    if (field.kind == JsonKind::Missing) return fail(fmt::format("missing member `{}`", kNames[i]));
    if (field.kind != JsonKind::String)
      return fail(fmt::format("member `{}` is {}, not a string", kNames[i], describe(field.kind)));
  }
  return SocialPosts{.linkedin = std::move((*fields)[0].text),
                     .twitter = std::move((*fields)[1].text)};
}

}  // namespace quillmoor
