/*
 * Decides what type a YAML scalar has and writes texts so that the same rules read them back as
 * texts. The readers look at a node's tag first: yaml-cpp gives "?" to a plain scalar, whose type
 * then depends on its characters, and "!" to a quoted one. The writers ask the same
 * `resolve_plain` whether a text would pass for another type, so reading and quoting stay in step
 * and a change to the number or null rules affects both. The alias check works apart from this, on
 * parser events, and builds no nodes.
 */
#include "state/text/yaml_values.h"

#include <yaml-cpp/eventhandler.h>

#include <sstream>

#include "state/text/text.h"
#include "state/text/yaml_text.h"

namespace quillmoor {

namespace {

// yaml-cpp expands a `!!str` in the file to this long form, so tags are compared with the full
// text.
constexpr const char* kStrTag = "tag:yaml.org,2002:str";
constexpr const char* kBoolTag = "tag:yaml.org,2002:bool";
constexpr const char* kNullTag = "tag:yaml.org,2002:null";

// Empty text fails, which is how the callers refuse a prefix, sign or exponent mark with no digits
// after it, such as "0x", "+" or "1e".
bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_octal(char c) {
  return c >= '0' && c <= '7';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Takes off one sign at most: "+-1" leaves "-1", which then fails the digit test.
std::string_view without_sign(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return s;
}

// The prefixes are tested before a sign is dropped, so "0x1F" is an integer but "-0x1F" is not:
// without its sign it still holds an "x". Leading zeros pass, so "007" is an integer.
bool is_core_int(std::string_view s) {
  if (s.starts_with("0o")) return all_of(s.substr(2), is_octal);
  if (s.starts_with("0x")) return all_of(s.substr(2), is_hex);
  return all_of(without_sign(s), is_digit);
}

// Not-a-number is compared before the sign is dropped and infinity after it: "-.inf" is a float,
// "-.nan" is text.
bool is_core_float(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  s = without_sign(s);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  std::string_view mantissa = s;
  // "1.5e-3" splits into "1.5" and "-3". A second "e" lands in the exponent and fails there.
  if (const size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = s.substr(0, e);
    if (!all_of(without_sign(s.substr(e + 1)), is_digit)) return false;
  }
  const size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return all_of(mantissa, is_digit);
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = mantissa.substr(dot + 1);
  // Digits may be absent on one side of the dot only: ".5" and "5." pass, while "." fails on its
  // empty fraction.
  if (whole.empty()) return all_of(fraction, is_digit);
  return all_of(whole, is_digit) && (fraction.empty() || all_of(fraction, is_digit));
}

// Thrown by AliasFinder to end the parse at the first alias.
struct AliasFound {};

// The empty handlers are needed because the base class declares these events pure virtual.
class AliasFinder final : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override { throw AliasFound{}; }
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

}  // namespace

// Integers must be tried before floats, since `is_core_float` also accepts bare digits and would
// claim "12". "1.0" is a float; "1.0.0" is text, because its fraction "0.0" holds a dot.
PlainKind resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return PlainKind::Null;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
    return PlainKind::Bool;
  if (is_core_int(s)) return PlainKind::Int;
  if (is_core_float(s)) return PlainKind::Float;
  return PlainKind::Text;
}

bool is_legacy_bool(std::string_view s) {
  static constexpr std::array kWords{"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no",
                                     "No", "NO", "on",  "On",  "ON",  "off", "Off", "OFF"};
  for (std::string_view word : kWords)
    if (s == word) return true;
  return false;
}

// A plain `12` or `true` gives nothing rather than its spelling; the quoted "12" gives the text
// 12.
std::optional<std::string> as_text(const std::optional<YAML::Node>& member) {
  if (!member || !member->IsScalar()) return std::nullopt;
  const YAML::Node& node = *member;
  const std::string& tag = node.Tag();
  if (tag == "!" || tag == kStrTag) return yaml_scalar_text(node);
  if (tag == "?" && resolve_plain(node.Scalar()) == PlainKind::Text) return yaml_scalar_text(node);
  return std::nullopt;
}

// A quoted "true" has the tag "!" and gives nothing. A !!bool tag does not widen the spellings:
// `!!bool yes` gives nothing too.
std::optional<bool> as_bool(const std::optional<YAML::Node>& member) {
  if (!member || !member->IsScalar()) return std::nullopt;
  const YAML::Node& node = *member;
  const std::string& tag = node.Tag();
  if (tag != "?" && tag != kBoolTag) return std::nullopt;
  const std::string& s = node.Scalar();
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// A quoted empty string is not null, as its tag is "!"; a plain empty one is.
bool is_null(const YAML::Node& node) {
  if (node.IsNull()) return true;
  if (!node.IsScalar()) return false;
  return node.Tag() == kNullTag ||
         (node.Tag() == "?" && resolve_plain(node.Scalar()) == PlainKind::Null);
}

// One item that is not text rejects the whole list: `[a, 12]` gives nothing, not a shorter list.
// An empty sequence gives an empty list, which callers can tell from nothing.
std::optional<std::vector<std::string>> as_text_list(const std::optional<YAML::Node>& member) {
  if (!member || !member->IsSequence()) return std::nullopt;
  std::vector<std::string> out;
  for (const YAML::Node& item : *member) {
    auto text = as_text(item);
    if (!text) return std::nullopt;
    out.push_back(std::move(*text));
  }
  return out;
}

// For `[&a x, *a]` the finder throws at `*a`; an anchor that no alias names does not count.
bool uses_yaml_aliases(std::string_view yaml) {
  std::istringstream in{std::string(yaml)};
  YAML::Parser parser(in);
  AliasFinder finder;
  try {
    parser.HandleNextDocument(finder);
  } catch (const AliasFound&) {
    return true;
  } catch (const YAML::Exception&) {
  }
  return false;
}

// Quotes go on "", "12", "null" and "no", for example; for other texts no style is set. The
// quoting manipulator holds for the next scalar only, so it does not leak into later ones.
void emit_text(YAML::Emitter& out, const std::string& text) {
  // Left plain, a carriage return or another control character can end the line for the
  // reader, or be folded away, and the text would not read back the same.
  if (resolve_plain(text) != PlainKind::Text || is_legacy_bool(text) || has_control_character(text))
    out << YAML::DoubleQuoted;
  out << text;
}

void emit_text_list(YAML::Emitter& out, const std::vector<std::string>& texts) {
  // The style has to be set before `BeginSeq`, because it applies to the sequence opened next.
  if (texts.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const std::string& text : texts) emit_text(out, text);
  out << YAML::EndSeq;
}

// Words still pass through `emit_text`, so "a" and "no" come out as `[a, "no"]`.
void emit_word_list(YAML::Emitter& out, const std::vector<std::string>& words) {
  out << YAML::Flow << YAML::BeginSeq;
  for (const std::string& word : words) emit_text(out, word);
  out << YAML::EndSeq;
}

}  // namespace quillmoor
