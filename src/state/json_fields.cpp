#include "state/json_fields.h"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace quillmoor {

namespace {

// A SAX consumer that keeps only the scalar members of the outermost object whose keys
// are asked for; nested values are walked but not stored.
class FieldCollector {
 public:
  using json = nlohmann::json;

  FieldCollector(std::initializer_list<std::string_view> keys, std::vector<JsonField>& fields)
      : m_keys(keys), m_fields(fields) {}

  bool null() { return scalar(JsonKind::Null, nullptr); }
  bool boolean(bool) { return scalar(JsonKind::Other, nullptr); }
  bool number_integer(json::number_integer_t) { return scalar(JsonKind::Other, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return scalar(JsonKind::Other, nullptr); }
  bool number_float(json::number_float_t, const std::string&) {
    return scalar(JsonKind::Other, nullptr);
  }
  bool string(std::string& value) { return scalar(JsonKind::String, &value); }
  bool binary(json::binary_t&) { return scalar(JsonKind::Other, nullptr); }

  bool start_object(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    if (m_depth != 1) return true;
    m_current = -1;
    int index = 0;
    for (const std::string_view wanted : m_keys) {
      if (wanted == name) m_current = index;
      ++index;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  bool saw_object() const { return m_top_is_object; }

 private:
  bool scalar(JsonKind kind, std::string* value) {
    if (m_depth == 0) return false;  // a bare scalar is not an object
    if (m_depth == 1) record(kind, value);
    return true;
  }

  bool open(bool object) {
    if (m_depth == 0) {
      if (!object) return false;
      m_top_is_object = true;
    } else if (m_depth == 1) {
      record(JsonKind::Other, nullptr);
    }
    ++m_depth;
    return true;
  }

  bool close() {
    --m_depth;
    return true;
  }

  void record(JsonKind kind, std::string* value) {
    if (m_current < 0) return;
    JsonField& field = m_fields[static_cast<std::size_t>(m_current)];
    field.kind = kind;
    if (value) {
      field.text = std::move(*value);
    } else {
      field.text.clear();
    }
    m_current = -1;
  }

  std::initializer_list<std::string_view> m_keys;
  std::vector<JsonField>& m_fields;
  int m_depth = 0;
  int m_current = -1;
  bool m_top_is_object = false;
};

}  // namespace

std::optional<std::vector<JsonField>> read_json_fields(
    std::string_view text, std::initializer_list<std::string_view> keys) {
  std::vector<JsonField> fields(keys.size());
  FieldCollector collector(keys, fields);
  try {
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &collector)) return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
  if (!collector.saw_object()) return std::nullopt;
  return fields;
}

}  // namespace quillmoor
