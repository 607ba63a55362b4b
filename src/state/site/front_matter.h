#pragma once

// The front matter of a post file: one model of where it lies in the text and what its
// top-level lines hold, used by every reader and every edit of it. The blog reader, the
// LinkedIn reader and the Markdown preview take a file apart with it (find_front_matter);
// a key is set with it (with_front_matter_field); both publishers rewrite status, date and
// draft flag with it. Values to show are read as YAML, TOML or JSON: simple YAML by a quick
// reader of its own (simple_yaml.h), other YAML by yaml-cpp, with a line reader that serves
// both as the fast path for plain `key: value` lines and as the fallback for YAML that does
// not parse.

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillmoor {

enum class FrontMatterFormat { None, Yaml, Toml, Json };

// One top-level entry of a front matter, as views into its text.
//
// YAML and TOML: a line that sets a key, written `key:`, `key :`, `"key":` or `'key':` in YAML
// and `key =`, `"key" =` or `'key' =` in TOML. A YAML key line starts the line; the lines
// after it that are indented, blank or list items are its block. A TOML key may be indented;
// only the lines before the first table header are top-level, and a value that opens a
// bracket or a multi-line string takes the lines up to where it closes.
// JSON: a member of the outermost object.
struct FrontMatterEntry {
  std::string_view key;   // the key's name, without its quotes
  std::string_view line;  // the key's line without its line ending; in JSON, key through value
  // What follows the separator and the blanks after it on the key's line (the JSON value).
  std::string_view value;
  // The value proper, which an edit replaces: a quoted text through its closing quote,
  // otherwise `value` before a comment and trailing blanks; with the block through its last
  // line that is not blank.
  std::string_view written;
  // What goes when the entry is removed: the line break before the line, the line and its
  // block; in JSON, the previous member's end (its comma) through the value.
  std::string_view extent;
};

// The entries of a front matter in their order (a forward range of FrontMatterEntry, read
// as the iteration goes: nothing is stored).
class FrontMatterEntries {
 public:
  // `front_matter` as find_front_matter gives it: what lies between the fences (for JSON,
  // the whole object).
  FrontMatterEntries(std::string_view front_matter, FrontMatterFormat format)
      : m_text(front_matter), m_format(format) {}

  class iterator {
   public:
    using value_type = FrontMatterEntry;
    using difference_type = std::ptrdiff_t;

    const FrontMatterEntry& operator*() const { return m_entry; }
    const FrontMatterEntry* operator->() const { return &m_entry; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    bool operator==(std::default_sentinel_t) const { return m_done; }

   private:
    friend class FrontMatterEntries;
    friend class FrontMatter;
    iterator(std::string_view text, FrontMatterFormat format);
    void advance();
    void advance_json();

    std::string_view m_text;
    FrontMatterFormat m_format = FrontMatterFormat::None;
    // Where the search for the next entry resumes; once done, where the top-level entries
    // end (a TOML table, or the end).
    size_t m_next = 0;
    FrontMatterEntry m_entry;
    bool m_done = false;
  };

  iterator begin() const { return iterator(m_text, m_format); }
  std::default_sentinel_t end() const { return {}; }

 private:
  std::string_view m_text;
  FrontMatterFormat m_format;
};

// A top-level value to write: `key` set to `written`, exactly as it goes into the text
// (quotes included).
struct FrontMatterChange {
  std::string_view key;
  std::string_view written;
};

// A file's text seen as front matter and body: a small value of positions and views into
// the text it was parsed from, which must outlive it.
//
// The opening fence stands at the start of the text or after a byte-order mark and blank
// lines: "---" opens YAML and "+++" TOML, by those three characters alone, and the next line
// that starts with the same three characters closes it (the rest of that line belongs to the
// body, as does a carriage return before the body's line feeds). A "{" opens JSON, closed by
// the brace that ends that object; a text whose object is not well formed has none. Without
// both fences the format is None, the front matter is empty and the body is the whole text.
class FrontMatter {
 public:
  static FrontMatter parse(std::string_view text);

  FrontMatterFormat format() const { return m_format; }
  bool found() const { return m_format != FrontMatterFormat::None; }
  std::string_view text() const { return m_text; }
  // Where the opening and the closing fence start in the text ("---", "+++", "{", "}").
  size_t opening() const { return m_opening; }
  size_t closing() const { return m_closing; }
  // What lies between the fences, from right after the opening one up to the line feed
  // before the closing one (a carriage return there stays); for JSON the whole object.
  std::string_view front_matter() const;
  // The text after the closing fence, without the line feeds that follow it.
  std::string_view body() const { return m_text.substr(m_body); }
  // "\r\n" when the first line of the front matter (or, without one, of the text) ends so,
  // otherwise "\n".
  std::string_view line_ending() const { return m_line_ending; }

  FrontMatterEntries entries() const { return {front_matter(), m_format}; }
  // The first entry of `key`.
  std::optional<FrontMatterEntry> find(std::string_view key) const;

  // The text with every change made: the first entry of its key has its written value
  // replaced (a blank goes after a separator that has none, and none stays before a value
  // that starts on the next line), the other entries of that key are removed, so that no
  // key is ever left twice, and a key without an entry is added at the end of the top-level
  // entries (in TOML before the first table) in the file's line ending. Everything else
  // stays byte for byte. The text must have front matter.
  std::string with(std::span<const FrontMatterChange> changes) const;

 private:
  std::string_view m_text;
  FrontMatterFormat m_format = FrontMatterFormat::None;
  size_t m_opening = 0;
  size_t m_closing = 0;
  size_t m_body = 0;
  std::string_view m_line_ending = "\n";
};

struct FrontMatterParts {
  std::string_view front_matter;
  std::string_view body;
  FrontMatterFormat format = FrontMatterFormat::None;
};

// The front matter and body of `text` as FrontMatter::parse finds them.
FrontMatterParts find_front_matter(std::string_view text);

// find_front_matter's (front matter, body).
std::pair<std::string_view, std::string_view> split_front_matter(std::string_view text);

// The value of the first entry of `key` in a YAML front matter, trimmed of Unicode white
// space and then of surrounding double quotes.
std::optional<std::string> front_matter_field(std::string_view front_matter, std::string_view key);

// Looks up several keys in one pass: `found[i]` becomes the value front_matter_field gives
// for `keys[i]`, as a view into `front_matter`. Both spans have the same length.
void find_front_matter_fields(std::string_view front_matter, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string_view>> found);

// `text` with the front matter field `key` set to `value`, written `key: "value"` (`key =
// "value"` in TOML, a JSON string in JSON; without the quotes when not `quoted`) as
// FrontMatter::with writes it: the first entry of the key takes the value and any other
// entry of that key goes. A text without front matter gets a YAML one holding just that
// line. The body is left as it is, and a text whose only entry of the key already reads
// `value` comes back unchanged.
std::string with_front_matter_field(std::string_view text, std::string_view key,
                                    std::string_view value, bool quoted = true);

// `value` as a text value of a front matter in `format`, exactly as it goes into the file
// after the key's separator. YAML: between double quotes as the program writes its own
// values, as it stands, when it holds no quote, backslash or control character (a tab aside);
// otherwise single-quoted, its single quotes doubled; with a control character, double-quoted
// with escapes, on the next line (after `line_ending`, indented) unless it holds a double
// quote, since the readers take a double-quoted text on the key's line literally. TOML: a
// basic string with escapes. JSON: a JSON string. Without a format, as in YAML.
std::string front_matter_text(FrontMatterFormat format, std::string_view value,
                              std::string_view line_ending = "\n");

// Why the front matter of `parts` cannot be read as its format: there is none, its YAML is
// not a mapping (or uses aliases), its TOML does not parse, or it is longer than
// kMaxFrontMatterSize. Nothing when it reads.
std::optional<std::string> front_matter_problem(const FrontMatterParts& parts);

template <std::size_t N>
std::array<std::optional<std::string_view>, N> front_matter_fields(
    std::string_view front_matter, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<std::string_view>, N> found;
  find_front_matter_fields(front_matter, keys, found);
  return found;
}

// Whether every line of a YAML front matter is a blank line, a comment, or a top-level
// `key: value` whose value the line reader and a YAML reader take alike: a plain scalar
// or a double-quoted one without escapes, that is not null.
bool has_only_plain_lines(std::string_view front_matter);

// The values of `keys` in a YAML front matter as texts to show: scalars as written
// (numbers and booleans too) without their quotes, block scalars joined, lists as their
// items joined by ", ", each trimmed of white space; null values and mappings are absent.
// False, with `found` untouched, when the text is not a YAML mapping or uses an alias.
bool read_yaml_values(std::string_view front_matter, std::span<const std::string_view> keys,
                      std::span<std::optional<std::string>> found);

// The most of a front matter that read_front_matter_values reads, and the longest value it
// gives. No post comes near either; a file made to pass them would cost every load of the
// lists its time and memory.
inline constexpr size_t kMaxFrontMatterSize = size_t{1} << 20;
inline constexpr size_t kMaxFrontMatterValueSize = size_t{64} << 10;

// Whether read_front_matter_values may read a simple YAML front matter with the quick
// reader (simple_yaml.h) rather than yaml-cpp. Both give the same values: `YamlCppOnly` is
// what the tests hold the quick reader to.
enum class QuickYaml { Allowed, YamlCppOnly };

// The values of `keys` as texts to show, read once from the front matter of `parts` as its
// format says: TOML as TOML, YAML as YAML (by the quick reader when it is simple) with the
// line reader as its fast path and as its fallback when it does not parse or uses aliases,
// JSON as the first member of each key. A TOML front matter that does not parse has no
// values, nor has a front matter longer than kMaxFrontMatterSize; a value longer than
// kMaxFrontMatterValueSize is cut to the UTF-8 characters that fit in it.
void read_front_matter_values(const FrontMatterParts& parts, std::span<const std::string_view> keys,
                              std::span<std::optional<std::string>> found,
                              QuickYaml quick = QuickYaml::Allowed);

template <std::size_t N>
std::array<std::optional<std::string>, N> front_matter_values(
    const FrontMatterParts& parts, const std::array<std::string_view, N>& keys,
    QuickYaml quick = QuickYaml::Allowed) {
  std::array<std::optional<std::string>, N> found;
  read_front_matter_values(parts, keys, found, quick);
  return found;
}

// Where a zone stands in a date-time value.
enum class DateZone { None, Utc, Offset };

// The form of a date value: "YYYY-MM-DD", optionally followed by a time "THH:MM[:SS[.f]]"
// (the separator "T", "t" or a space) and a zone "Z" or "+HH:MM", "+HHMM", "+HH", which
// blanks may precede.
struct DateForm {
  std::string_view date;  // YYYY-MM-DD
  bool has_time = false;
  char separator = 'T';
  bool seconds = false;
  size_t fraction_digits = 0;
  std::string_view zone_gap;  // the spaces before the zone, as some sites write them
  DateZone zone = DateZone::None;
  bool zone_colon = true;    // +01:00 rather than +0100
  bool zone_minutes = true;  // +01:00 rather than +01
  bool lower_z = false;
};

// Whether `text` starts with a YYYY-MM-DD date.
bool starts_with_iso_date(std::string_view text);

// The form of `value` when it is an ISO 8601 date or date-time as above, as a whole.
std::optional<DateForm> parse_date_form(std::string_view value);

// The date to show for a `date` value: an ISO 8601 date with a time and an optional zone
// ("2024-03-05T10:00:00+01:00", "2024-03-05 10:00:00 +0100") as its date alone, anything
// else as written. Without a value, the date a Jekyll file name starts with
// ("2024-03-05-title.md"), or nothing.
std::string display_date(const std::optional<std::string>& value, std::string_view file_name);

// Whether a value to show is a boolean true ("true", "True" or "TRUE").
bool is_true_text(const std::optional<std::string>& value);

}  // namespace quillmoor
