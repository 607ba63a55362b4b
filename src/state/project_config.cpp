/*
 * Reads, checks and writes the project file, and works out where each language's posts lie. Text
 * from the file is typed by the scalar helpers, built into a ProjectConfig by read_project_file,
 * and completed by read_project_config with folders detected on disk when the file names none.
 * Reading only proposes new file text in its result; save_project_settings is the function here
 * that writes. Folder lookups go through used_lang_paths, which checks the configured paths
 * against the disk on each call and falls back to the default layout. Nothing is cached between
 * calls, so an answer can change when the folders do.
 */
#include "state/project_config.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>
#include <span>

#include "state/files.h"
#include "state/post_names.h"
#include "state/site_facts.h"
#include "state/site_generator.h"
#include "state/text.h"
#include "state/yaml_text.h"

namespace quillmoor {

namespace {

constexpr std::string_view kProjectFile = kProjectFileName;

constexpr const char* kDefaultSystemPrompt =
    "You are a professional blog writer for Plenvo, a career and CV platform. You write "
    "engaging, insightful posts about career development, workplace psychology, and "
    "professional growth. Your tone is empathetic, intelligent, and slightly provocative "
    "\u2014 like a good career coach. Avoid corporate jargon. Use concrete examples and "
    "reference established frameworks (Holland's theory, Person-Environment Fit, etc.) when "
    "relevant.";

// The order in these lists is the preference: first_candidate takes the first folder that fits, so
// "queue" wins over "drafts" when both exist.
constexpr std::array kQueueCandidates{"queue", "draft", "drafts"};
constexpr std::array kPublishedCandidates{"blog", "published", "posts"};
constexpr std::array kFlatCandidates{"posts", "_posts", "blog", "articles"};

// A content path ending in this takes in the posts of subfolders too.
constexpr std::string_view kSubfolders = "/**";

// ---- Scalar typing ----
//
// A plain (unquoted) YAML scalar gets its type from its text, as the YAML 1.2 core schema
// says: `true` is a boolean, `12` an integer, `~` a null. Quoted scalars and scalars tagged
// !!str are always text.

enum class PlainKind { Null, Bool, Int, Float, Text };

// yaml-cpp gives a plain scalar without a tag the tag "?" and a quoted one "!". The helpers below
// test for those two besides these full names.
constexpr const char* kStrTag = "tag:yaml.org,2002:str";
constexpr const char* kBoolTag = "tag:yaml.org,2002:bool";
constexpr const char* kNullTag = "tag:yaml.org,2002:null";

// False for an empty text, which the number tests rely on: "0x", "+" and "." have no digits after
// the prefix, sign or dot and so stay text.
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

// Takes off one sign at most, so "+-1" becomes "-1" and then fails the digit test.
std::string_view without_sign(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  return s;
}

// A sign is accepted on decimal numbers only: "-12" is an integer, while "-0x1F" fails on its "x"
// and stays text.
bool is_core_int(std::string_view s) {
  if (s.starts_with("0o")) return all_of(s.substr(2), is_octal);
  if (s.starts_with("0x")) return all_of(s.substr(2), is_hex);
  return all_of(without_sign(s), is_digit);
}

// Splits at the exponent, then at the dot. "1.5e3" gives the mantissa "1.5" and the exponent "3",
// then "1" and "5". Digits may be missing on one side of the dot ("1." or ".5") but not on both.
// The .nan forms are tested before the sign is removed, so "+.nan" is text.
bool is_core_float(std::string_view s) {
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return true;
  s = without_sign(s);
  if (s == ".inf" || s == ".Inf" || s == ".INF") return true;
  std::string_view mantissa = s;
  if (const size_t e = s.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = s.substr(0, e);
    if (!all_of(without_sign(s.substr(e + 1)), is_digit)) return false;
  }
  const size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return all_of(mantissa, is_digit);
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = mantissa.substr(dot + 1);
  if (whole.empty()) return all_of(fraction, is_digit);
  return all_of(whole, is_digit) && (fraction.empty() || all_of(fraction, is_digit));
}

PlainKind resolve_plain(std::string_view s) {
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return PlainKind::Null;
  if (s == "true" || s == "True" || s == "TRUE" || s == "false" || s == "False" || s == "FALSE")
    return PlainKind::Bool;
  // Integers must be tested first, because is_core_float accepts "12" as well.
  if (is_core_int(s)) return PlainKind::Int;
  if (is_core_float(s)) return PlainKind::Float;
  return PlainKind::Text;
}

// Words older YAML readers take for booleans; written quoted so that every reader of the
// project file sees text.
bool is_legacy_bool(std::string_view s) {
  static constexpr std::array kWords{"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no",
                                     "No", "NO", "on",  "On",  "ON",  "off", "Off", "OFF"};
  for (std::string_view word : kWords)
    if (s == word) return true;
  return false;
}

// Nothing for an absent member, a list or mapping, or a plain scalar that reads as another type.
// `author: 12` is refused, while `author: "12"` is the text 12.
std::optional<std::string> as_text(const std::optional<YAML::Node>& member) {
  if (!member || !member->IsScalar()) return std::nullopt;
  const YAML::Node& node = *member;
  const std::string& tag = node.Tag();
  if (tag == "!" || tag == kStrTag) return yaml_scalar_text(node);
  if (tag == "?" && resolve_plain(node.Scalar()) == PlainKind::Text) return yaml_scalar_text(node);
  return std::nullopt;
}

// Quoted "true" is a text and gives nothing, and so do older spellings such as yes and on.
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

// The tag is checked along with the text, so a quoted "null" or an empty quoted text is not null.
bool is_null(const YAML::Node& node) {
  if (node.IsNull()) return true;
  if (!node.IsScalar()) return false;
  return node.Tag() == kNullTag ||
         (node.Tag() == "?" && resolve_plain(node.Scalar()) == PlainKind::Null);
}

// The values of the wanted keys of a mapping, the first one winning when a key repeats.
template <size_t N>
std::array<std::optional<YAML::Node>, N> members(const YAML::Node& map,
                                                 const std::array<const char*, N>& keys) {
  // The results stand in the order of `keys`, and callers unpack them by position. A key that is
  // not in the mapping leaves its slot empty, which is how callers tell an absent key from one
  // with a null value.
  std::array<std::optional<YAML::Node>, N> found;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (!it->first.IsScalar()) continue;
    const std::string& name = it->first.Scalar();
    for (size_t i = 0; i < N; ++i)
      if (!found[i] && name == keys[i]) found[i].emplace(it->second);
  }
  return found;
}

// One item that is not a text spoils the whole list: `[a, 1]` gives nothing, since 1 is an
// integer. An empty sequence gives an empty list, which is a valid value.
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

// `content_paths`: nothing when the value has the wrong shape; an absent `ContentPaths`
// (inside) when it is null.
std::optional<std::optional<ContentPaths>> as_content_paths(
    const std::optional<YAML::Node>& member) {
  // std::in_place makes an outer value that holds an absent inner one. A plain std::nullopt here
  // would mean the wrong shape, and the caller would reject the file.
  if (!member || is_null(*member)) return std::optional<std::optional<ContentPaths>>(std::in_place);
  if (!member->IsMap()) return std::nullopt;
  const auto [langs] = members(*member, std::array{"langs"});
  if (!langs || !langs->IsMap()) return std::nullopt;
  ContentPaths paths;
  for (auto it = langs->begin(); it != langs->end(); ++it) {
    if (!it->first.IsScalar() || !it->second.IsMap()) return std::nullopt;
    const auto [queue, blog] = members(it->second, std::array{"queue", "blog"});
    auto queue_text = as_text(queue);
    auto blog_text = as_text(blog);
    // A language with only one of its two folders makes the whole value invalid; it is not filled
    // in from the default layout.
    if (!queue_text || !blog_text) return std::nullopt;
    // try_emplace keeps the first entry when a language code repeats, the same rule that members()
    // follows.
    paths.langs.try_emplace(yaml_scalar_text(it->first), LangPaths{*queue_text, *blog_text});
  }
  return std::optional<ContentPaths>(std::move(paths));
}

// Quotes a text that would read back as something else. A site name of "12" is written with
// quotes, because as_text would refuse the plain form on the next load. The quoting manipulator
// holds for the next value alone, so it has to be sent right before each text that needs it.
void emit_text(YAML::Emitter& out, const std::string& text) {
  // Left plain, a carriage return or another control character can end the line for the
  // reader, or be folded away, and the text would not read back the same.
  if (resolve_plain(text) != PlainKind::Text || is_legacy_bool(text) || has_control_character(text))
    out << YAML::DoubleQuoted;
  out << text;
}

void emit_entry(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value;
  emit_text(out, value);
}

// A list of texts; an empty one in flow style ("[]"), since a block list cannot be empty.
void emit_text_list(YAML::Emitter& out, const std::vector<std::string>& texts) {
  if (texts.empty()) out << YAML::Flow;
  out << YAML::BeginSeq;
  for (const std::string& text : texts) emit_text(out, text);
  out << YAML::EndSeq;
}

// Kept in flow style for a list of any length, so that a command stays on one line, as in `[npm,
// run, build]`.
void emit_word_list(YAML::Emitter& out, const std::vector<std::string>& words) {
  out << YAML::Flow << YAML::BeginSeq;
  for (const std::string& word : words) emit_text(out, word);
  out << YAML::EndSeq;
}

// The keys of the user's settings, in the order a new file lists them.
constexpr std::array<std::string_view, 6> kSettingKeys{
    "site_name", "site_url", "author", "default_tags", "system_prompt", "social_enabled"};

// Writes one key with its value. A key that no test above the last line matches is written with
// the value of social_enabled, so a new entry in kSettingKeys needs its own branch here.
void emit_setting(YAML::Emitter& out, std::string_view key, const ProjectConfig& config) {
  const std::string name(key);
  if (key == "site_name") return emit_entry(out, name.c_str(), config.site_name);
  if (key == "site_url") return emit_entry(out, name.c_str(), config.site_url);
  if (key == "author") return emit_entry(out, name.c_str(), config.author);
  if (key == "system_prompt") return emit_entry(out, name.c_str(), config.system_prompt);
  out << YAML::Key << name << YAML::Value;
  if (key == "default_tags") return emit_text_list(out, config.default_tags);
  out << config.social_enabled;
}

// Absent paths are written as an explicit null, which as_content_paths reads back as absent rather
// than as a wrong shape.
void emit_content_paths(YAML::Emitter& out, const std::optional<ContentPaths>& content_paths) {
  if (!content_paths) {
    out << YAML::Null;
    return;
  }
  out << YAML::BeginMap << YAML::Key << "langs" << YAML::Value << YAML::BeginMap;
  for (const auto& [code, paths] : content_paths->langs) {
    out << YAML::Key;
    // Language codes need the same care as values: "no" is one of the older boolean words and is
    // written quoted.
    emit_text(out, code);
    out << YAML::Value << YAML::BeginMap;
    emit_entry(out, "queue", paths.queue);
    emit_entry(out, "blog", paths.blog);
    out << YAML::EndMap;
  }
  out << YAML::EndMap << YAML::EndMap;
}

// Judges the length in bytes and nothing else, so any folder name of two or three bytes counts as
// a language.
bool usable_language(std::string_view name) {
  return name.size() == 2 || name.size() == 3;
}

// The first candidate folder inside `base` that is a directory and, when asked, holds posts
// with front matter.
std::optional<std::string_view> first_candidate(const std::string& base,
                                                std::span<const char* const> candidates,
                                                bool needs_posts) {
  for (std::string_view candidate : candidates) {
    const std::string path = join_path(base, candidate);
    if (is_directory(path) && (!needs_posts || has_front_matter_posts(path))) return candidate;
  }
  return std::nullopt;
}

// How many posts a content section holds, its subfolders included, and whether any of
// their names has a language part.
struct SectionCount {
  size_t posts = 0;
  bool languages = false;
};

// Adds to `count` across the whole recursion, so the caller passes in a fresh one for each
// section. The depth starts at 1 for the section itself, and folders are opened only while it is
// below kMaxPostFolderDepth, which bounds the walk. A name with the extension md is not opened as
// a folder.
void count_posts(const Directory& dir, int depth, SectionCount& count) {
  for (const std::string& name : dir.names()) {
    if (file_extension(name) == "md") {
      if (is_section_page(name) || !dir.regular_file_size(name.c_str())) continue;
      ++count.posts;
      count.languages = count.languages || !language_part(name).empty();
    } else if (depth < kMaxPostFolderDepth) {
      if (auto sub = dir.open_folder(name.c_str())) count_posts(*sub, depth + 1, count);
    }
  }
}

// The subfolder of `base` holding the most posts (the first by name on a tie), never one
// holding none: in Hugo a section may hold nothing but its `_index.md`.
std::optional<std::pair<std::string, SectionCount>> posts_section(const std::string& base) {
  const auto dir = Directory::open(base);
  if (!dir) return std::nullopt;
  std::vector<std::string> names = dir->names();
  // The sort settles ties together with the strict comparison below: with "articles" and "blog" at
  // 3 posts each, "articles" comes first and "blog" does not replace it.
  std::sort(names.begin(), names.end());
  std::optional<std::pair<std::string, SectionCount>> best;
  for (const std::string& name : names) {
    const auto sub = dir->open_folder(name.c_str());
    if (!sub) continue;
    SectionCount count;
    count_posts(*sub, 1, count);
    if (count.posts > 0 && (!best || count.posts > best->second.posts))
      best.emplace(to_valid_utf8(name), count);
  }
  return best;
}

// The language folders directly inside `base` (`fr`, `en`, ...), by name.
std::vector<std::string> language_folders(const std::string& base) {
  std::vector<std::string> langs;
  // A folder that cannot be opened gives an empty list, so the detectors can call this without
  // testing first.
  if (const auto dir = Directory::open(base)) {
    for (const std::string& name : dir->names())
      if (usable_language(name) && dir->open_folder(name.c_str())) langs.push_back(name);
  }
  std::sort(langs.begin(), langs.end());
  return langs;
}

std::map<std::string, LangPaths> detect_hugo(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string content = join_path(folder, "content");
  for (const std::string& lang : language_folders(content)) {
    if (const auto section = posts_section(join_path(content, lang))) {
      const std::string path = fmt::format("content/{}/{}{}", lang, section->first, kSubfolders);
      found[lang] = LangPaths{path, path};
    }
  }
  // A single language folder with posts is enough to settle the layout. The single-tree form must
  // not be tried then, or posts_section would take a folder such as "fr" for a section.
  if (!found.empty()) return found;
  // The single-tree form: one section, each post's language in its name.
  const auto section = posts_section(content);
  if (!section) return found;
  const std::string path = fmt::format("content/{}{}", section->first, kSubfolders);
  found["fr"] = LangPaths{path, path};
  // Both languages get the identical path, which is what languages_share_folders looks for. French
  // is entered even when no file name has a language part; English needs at least one that does.
  if (section->second.languages) found["en"] = LangPaths{path, path};
  return found;
}

std::map<std::string, LangPaths> detect_jekyll(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string i18n = join_path(folder, "_i18n");
  for (const std::string& lang : language_folders(i18n)) {
    if (is_directory(join_path(join_path(i18n, lang), "_posts")))
      found[lang] = LangPaths{fmt::format("_i18n/{}/_drafts", lang),
                              fmt::format("_i18n/{}/_posts{}", lang, kSubfolders)};
  }
  // The root folders are a fallback for a site without language folders, and their posts are
  // entered as French.
  if (found.empty() && is_directory(join_path(folder, "_posts")))
    found["fr"] = LangPaths{"_drafts", fmt::format("_posts{}", kSubfolders)};
  return found;
}

// Looks for a queue and a published folder in each language folder under content. When content/en
// holds just a "posts" folder with front matter posts, the result is "content/en/queue" and
// "content/en/posts": the side that was not found gets its default name.
std::map<std::string, LangPaths> detect_own_layout(const std::string& folder) {
  std::map<std::string, LangPaths> found;
  const std::string content = join_path(folder, "content");
  if (auto dir = Directory::open(content)) {
    for (const std::string& raw_name : dir->names()) {
      // The disk is asked with the raw bytes of the name, while the cleaned name goes into the
      // paths and the map key, which end up in the YAML text.
      const std::string lang_folder = join_path(content, raw_name);
      if (!is_directory(lang_folder)) continue;
      const std::string name = to_valid_utf8(raw_name);
      if (!usable_language(name)) continue;
      // The queue may be empty or hold anything, but a published folder must show a post with
      // front matter, because names like "blog" and "posts" are common for other content.
      const auto queue = first_candidate(lang_folder, kQueueCandidates, false);
      const auto published = first_candidate(lang_folder, kPublishedCandidates, true);
      if (!queue && !published) continue;
      const std::string prefix = "content/" + name + "/";
      found[name] = LangPaths{prefix + std::string(queue.value_or("queue")),
                              prefix + std::string(published.value_or("blog"))};
    }
  }
  if (!found.empty()) return found;
  // Without language folders, one folder at the project root is taken as the French posts, and the
  // queue is set to "queue" whether or not it exists.
  if (const auto flat = first_candidate(folder, kFlatCandidates, true))
    found["fr"] = LangPaths{"queue", std::string(*flat)};
  return found;
}

// A content path without its "/**", and whether it had one.
std::pair<std::string_view, bool> content_tree(std::string_view relative) {
  if (relative.ends_with(kSubfolders)) {
    relative.remove_suffix(kSubfolders.size());
    return {relative, true};
  }
  return {relative, false};
}

// Whether the project file's folders of `lang` may be used; fine when it names none.
Done check_lang_paths(const ProjectConfig& config, const std::string& folder,
                      std::string_view lang) {
  if (!config.content_paths) return {};
  const auto& langs = config.content_paths->langs;
  const auto it = langs.find(std::string(lang));
  if (it == langs.end()) return {};
  if (Done queue = check_content_folder(folder, content_tree(it->second.queue).first); !queue)
    return queue;
  return check_content_folder(folder, content_tree(it->second.blog).first);
}

// The language's folders relative to the project, as the project file gives them when it
// may be used, otherwise the default layout.
LangPaths used_lang_paths(const ProjectConfig& config, const std::string& folder,
                          std::string_view lang) {
  // The two folders are used or dropped together: when the blog folder fails the check, a good
  // queue folder is ignored too. The fallback is silent here, and content_folder_warnings is what
  // reports it.
  if (config.content_paths && check_lang_paths(config, folder, lang))
    if (const auto it = config.content_paths->langs.find(std::string(lang));
        it != config.content_paths->langs.end())
      return it->second;
  const std::string base = fmt::format("content/{}/", lang);
  return {base + "queue", base + "blog"};
}

}  // namespace

// Leaves content_paths unset; read_project_config fills it from the disk, or from a file whose
// other settings could not be used.
ProjectConfig default_project_config() {
  ProjectConfig config;
  config.site_name = "Plenvo";
  config.site_url = "https://plenvo.com";
  config.author = "Plenvo Team";
  config.default_tags = {"carri\u00e8re", "d\u00e9veloppement-professionnel"};
  config.system_prompt = kDefaultSystemPrompt;
  config.social_enabled = true;
  return config;
}

// Stops at the first problem and returns it as a phrase that completes a sentence about the file.
// From the point where content_paths is accepted, each problem found by the checks also carries
// the folders, so that the caller can keep using them with default settings.
std::expected<ProjectConfig, ProjectFileProblem> read_project_file(std::string_view yaml) {
  auto problem = [](std::string reason, std::optional<ContentPaths> paths = std::nullopt) {
    return std::unexpected(ProjectFileProblem{std::move(reason), std::move(paths)});
  };
  // yaml-cpp reports every problem, including nesting too deep, as an exception.
  YAML::Node root;
  try {
    root = YAML::Load(std::string(yaml));
  } catch (...) {
    return problem("it is not valid YAML");
  }
  try {
    if (root.IsNull()) return problem("it is empty");
    if (!root.IsMap()) return problem("it is not a YAML mapping");
    // The names are bound by position, so they must stay in the same order as the keys passed to
    // members().
    const auto [site_name, site_url, author, default_tags, system_prompt, social_enabled,
                content_paths, publish_command] =
        members(root, std::array{"site_name", "site_url", "author", "default_tags", "system_prompt",
                                 "social_enabled", "content_paths", "publish_command"});
    // The folders are judged first: they stay in use when the rest of the file is not.
    auto paths = as_content_paths(content_paths);
    if (!paths) return problem("content_paths is not langs with a queue and a blog folder each");
    // Still absent when the key is missing or null. It is copied into each problem below and moved
    // into the config once all checks have passed.
    std::optional<ContentPaths> folders = *paths;

    ProjectConfig config;
    const std::pair<const char*, const std::optional<YAML::Node>&> texts[] = {
        {"site_name", site_name}, {"site_url", site_url}, {"author", author}};
    // Runs parallel to `texts`: field i receives the value of key i, so both lists must change
    // together.
    std::string* const fields[] = {&config.site_name, &config.site_url, &config.author};
    for (size_t i = 0; i < std::size(texts); ++i) {
      const auto& [key, member] = texts[i];
      // A missing key and a value of the wrong type get different reasons, so that the user knows
      // whether to add a line or correct one.
      if (!member) return problem(fmt::format("it has no {}", key), folders);
      auto text = as_text(member);
      if (!text) return problem(fmt::format("{} is not a text", key), folders);
      *fields[i] = std::move(*text);
    }
    if (!default_tags) return problem("it has no default_tags", folders);
    auto tags = as_text_list(default_tags);
    if (!tags) return problem("default_tags is not a list of texts", folders);
    if (!system_prompt) return problem("it has no system_prompt", folders);
    auto prompt = as_text(system_prompt);
    if (!prompt) return problem("system_prompt is not a text", folders);
    if (!social_enabled) return problem("it has no social_enabled", folders);
    auto social = as_bool(social_enabled);
    if (!social) return problem("social_enabled is not true or false", folders);
    // A null command counts as absent, which leaves after_publish_command free to look for the
    // site script.
    if (publish_command && !is_null(*publish_command)) {
      auto command = as_text_list(publish_command);
      if (!command || command->empty())
        return problem("publish_command is not a list of words", folders);
      config.publish_command = std::move(*command);
    }
    config.default_tags = std::move(*tags);
    config.system_prompt = std::move(*prompt);
    config.social_enabled = *social;
    config.content_paths = std::move(folders);
    return config;
  } catch (...) {
    return problem("it is not valid YAML");
  }
}

std::optional<ProjectConfig> parse_project_config(std::string_view yaml) {
  auto config = read_project_file(yaml);
  if (!config) return std::nullopt;
  return std::move(*config);
}

// Writes a complete file from the config alone, for a project without a file or one that gains
// detected folders. The settings come in the order of kSettingKeys. Absent content paths still get
// a line, with null, while an absent publish command gets none.
std::string project_config_yaml(const ProjectConfig& config) {
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::BeginMap;
  for (const std::string_view key : kSettingKeys) emit_setting(out, key, config);
  out << YAML::Key << "content_paths" << YAML::Value;
  emit_content_paths(out, config.content_paths);
  if (config.publish_command) {
    out << YAML::Key << "publish_command" << YAML::Value;
    emit_word_list(out, *config.publish_command);
  }
  out << YAML::EndMap;
  // The emitter does not end its text with a line end, so one is added.
  return std::string(out.c_str()) + "\n";
}

// Rewrites the file's text with new settings and keeps its other keys and their order. The
// settings come from `config`, but content_paths and publish_command come from the file itself, so
// changing those two in `config` has no effect here. The text passes through the YAML parser,
// which drops comments and the original layout.
Result<std::string> project_file_with_settings(std::string_view existing,
                                               const ProjectConfig& config) {
  try {
    YAML::Node root = YAML::Load(std::string(existing));
    // An empty file loads as null and is accepted: the loop below has nothing to visit, and all
    // the settings are then added at the end.
    if (!root.IsNull() && !root.IsMap()) return fail("it is not a YAML mapping");
    YAML::Emitter out;
    out.SetIndent(2);
    out << YAML::BeginMap;
    std::set<std::string> written;
    for (auto it = root.begin(); it != root.end(); ++it) {
      if (!it->first.IsScalar()) {
        // A list or mapping used as a key cannot match a known name, so it is copied through
        // before Scalar() is asked for.
        out << YAML::Key << it->first << YAML::Value << it->second;
        continue;
      }
      const std::string& key = it->first.Scalar();
      // Readers take the first of repeated keys; the later ones go.
      if (!written.insert(key).second) continue;
      if (std::ranges::find(kSettingKeys, key) != kSettingKeys.end()) {
        emit_setting(out, key, config);
        continue;
      }
      // The keys the program knows are written as it writes them, so that their texts keep
      // their types; any other is written back as read.
      out << YAML::Key;
      emit_text(out, key);
      out << YAML::Value;
      // Wrapped because the reading helpers take an optional member, as members() returns it.
      const std::optional<YAML::Node> value(it->second);
      if (key == "content_paths") {
        if (auto paths = as_content_paths(value)) {
          emit_content_paths(out, *paths);
          continue;
        }
      } else if (key == "publish_command") {
        if (auto words = as_text_list(value)) {
          emit_word_list(out, *words);
          continue;
        }
      }
      // Also reached by content_paths or publish_command in a shape the helpers refuse; such a
      // value is kept for the user instead of being lost on save.
      out << it->second;
    }
    // Settings the file did not have yet go after its own keys, in the order of kSettingKeys.
    for (const std::string_view key : kSettingKeys)
      if (!written.contains(std::string(key))) emit_setting(out, key, config);
    out << YAML::EndMap;
    // The emitter records an error in its state instead of throwing, so without this test a broken
    // text could replace the file.
    if (!out.good()) return fail(out.GetLastError());
    return std::string(out.c_str()) + "\n";
  } catch (...) {
    return fail("it is not valid YAML");
  }
}

std::string project_file_path(const std::string& folder) {
  return join_path(folder, kProjectFile);
}

// Finds the settings to use and, where a file should be created or extended, the text for it. A
// file with usable settings and content paths is returned as it is. A broken file gives the
// default settings, with its own folders if those were readable. In the remaining cases the
// folders are looked for on disk. The text is handed back in new_text and not written here, and
// `creates` tells a new file from an extended one.
ProjectFileRead read_project_config(const std::string& folder) {
  const std::string file = project_file_path(folder);
  auto not_used = [](std::string reason) {
    return ProjectFileReport{ProjectFileEvent::NotUsed, std::move(reason)};
  };
  std::optional<ProjectConfig> parsed;
  ProjectFileReport report;
  ProjectConfig config;
  const bool missing = !path_exists(file);
  if (missing) {
    // A recognised site generator supplies settings read from the site itself; the built-in
    // defaults are for a folder without one.
    const SiteKind site = detect_site_generator(folder);
    if (site.generator == SiteGenerator::None) {
      config = default_project_config();
    } else {
      config = project_config_for_site(read_site_facts(site));
      report.event = ProjectFileEvent::CreatedFromSite;
    }
  } else if (auto text = read_text_file(file)) {
    auto read = read_project_file(*text);
    if (read && read->content_paths) return {.config = std::move(*read)};
    if (read) {
      // Kept apart from `config` to remember that the file was sound, which is what later allows
      // it to be extended.
      parsed = std::move(*read);
      config = *parsed;
    } else {
      report = not_used(std::move(read.error().reason));
      config = default_project_config();
      config.content_paths = std::move(read.error().content_paths);
      // The broken file still says where the posts are, so detection is skipped and cannot
      // override the user's folders.
      if (config.content_paths) return {.config = std::move(config), .report = std::move(report)};
    }
  } else {
    config = default_project_config();
    // The order narrows down the cause: a folder is ruled out first, and a file that read_file can
    // read but read_text_file could not must have failed on its encoding. What is left is reported
    // with the system's reason.
    if (is_directory(file))
      report = not_used("it is a folder");
    else if (read_file(file))
      report = not_used("it is not UTF-8 text");
    else
      report = not_used(fmt::format("it cannot be read ({})", text.error().text));
  }

  // Reached only when the file gave no content folders. An empty result leaves
  // config.content_paths as it was.
  auto detected = detect_content_paths(folder);
  if (!detected.empty()) config.content_paths = ContentPaths{std::move(detected)};
  // A file that exists but could not be used is the user's to fix; it is never replaced.
  // A new one is written for a generator's site, or when a layout was found.
  const bool create =
      missing && (report.event == ProjectFileEvent::CreatedFromSite || config.content_paths);
  // A sound file that already had content paths has returned above, so the paths here were
  // detected and are new to the file.
  const bool extend = parsed && config.content_paths;
  ProjectFileRead read;
  if (create || extend) {
    // A failure while building the text leaves new_text empty. `creates` is then false too, and
    // the settings are still returned for use.
    try {
      read.new_text = project_config_yaml(config);
    } catch (...) {
    }
    read.creates = create && read.new_text;
  }
  // The event is still None here only for a folder without a generator; a site's own event must
  // not be overwritten.
  if (read.creates && report.event == ProjectFileEvent::None)
    report.event = ProjectFileEvent::CreatedWithDefaults;
  // CreatedFromSite was set before it was known whether a text could be made, so it is withdrawn
  // when there is none.
  if (missing && !read.creates) report = {};
  read.config = std::move(config);
  read.report = std::move(report);
  return read;
}

// Gives one message for each language whose configured folders used_lang_paths passes over. A
// language the file does not name gives none, since check_lang_paths accepts it.
std::vector<std::string> content_folder_warnings(const ProjectConfig& config,
                                                 const std::string& folder) {
  std::vector<std::string> warnings;
  for (const char* lang : kListLanguages)
    if (const Done usable = check_lang_paths(config, folder, lang); !usable)
      warnings.push_back(fmt::format(
          "The content folders of \"{}\" in {} are not used, and the default layout is: {}",
          lang, kProjectFile, usable.error().text));
  return warnings;
}

std::vector<ContentFolder> content_folders(const ProjectConfig& config,
                                           const std::string& folder) {
  std::vector<ContentFolder> folders;
  for (const char* lang : kListLanguages) {
    const PostFolders blog = lang_paths(config, folder, lang);
    const PostFolders linkedin = linkedin_dirs(folder, lang);
    folders.push_back({{AppMode::Blog, lang, Section::Queue}, blog.queue, blog.queue_subfolders});
    folders.push_back(
        {{AppMode::Blog, lang, Section::Published}, blog.published, blog.published_subfolders});
    folders.push_back({{AppMode::LinkedIn, lang, Section::Queue}, linkedin.queue, false});
    folders.push_back({{AppMode::LinkedIn, lang, Section::Published}, linkedin.published, false});
  }
  return folders;
}

// Drops the report and any proposed file text, so a caller that should tell the user or create the
// file needs read_project_config instead.
ProjectConfig load_project_config(const std::string& folder) {
  return read_project_config(folder).config;
}

// An existing file is merged with the new settings, and one that cannot be read or parsed makes
// the save fail before anything is written, so the user's text stays in place.
Done save_project_settings(const std::string& folder, const ProjectConfig& config) {
  const std::string file = project_file_path(folder);
  auto failed = [](std::string_view reason) {
    return fail(fmt::format("{} is not saved: {}", kProjectFile, reason));
  };
  if (!path_exists(file)) {
    // With no file to merge into, the whole config is written, content paths and publish command
    // included.
    if (auto done = write_file_atomic(file, project_config_yaml(config)); !done)
      return failed(done.error().text);
    return {};
  }
  const auto text = read_text_file(file);
  if (!text) return failed(text.error().text);
  const auto updated = project_file_with_settings(*text, config);
  if (!updated) return failed(updated.error().text);
  if (auto done = overwrite_file(file, *updated); !done) return failed(done.error().text);
  return {};
}

// The generator decides which layout is tried. A Hugo or Jekyll site without posts gives an empty
// map and does not fall back to detect_own_layout.
std::map<std::string, LangPaths> detect_content_paths(const std::string& folder) {
  switch (detect_site_generator(folder).generator) {
    case SiteGenerator::Hugo:
      return detect_hugo(folder);
    case SiteGenerator::Jekyll:
      return detect_jekyll(folder);
    case SiteGenerator::None:
      break;
  }
  return detect_own_layout(folder);
}

// The answer rests on a single file, the first .md name in the order the folder lists them. A
// folder without one, or one that cannot be opened, gives false.
bool has_front_matter_posts(const std::string& folder) {
  const auto dir = Directory::open(folder);
  if (!dir) return false;
  for (const std::string& name : dir->names()) {
    if (file_extension(name) != "md") continue;
    // A device behind a link is not read.
    if (!dir->regular_file_size(name.c_str())) return false;
    const auto text = dir->read_text(name.c_str());
    return text && text->starts_with("---");
  }
  return false;
}

// Checks the path twice: first as text, which needs no disk and catches ".." even in folders that
// do not exist yet, then by its real place on disk, which the text cannot show.
Done check_content_folder(const std::string& folder, std::string_view relative) {
  if (relative.starts_with('/')) return fail(fmt::format("{} is an absolute path", relative));
  for (std::string_view rest = relative; !rest.empty();) {
    const size_t slash = rest.find('/');
    // Compares whole path parts, so "posts/../../x" is refused at its second part while a folder
    // named "a..b" is accepted.
    if (rest.substr(0, slash) == "..")
      return fail(fmt::format("{} leads out of the folder", relative));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // A link may lead elsewhere: the real place of the folder, or of its nearest existing
  // ancestor when it is still to be made, must lie in the project.
  const auto root = real_location(folder);
  if (!root) return {};
  const auto real = real_location(join_path(*root, relative));
  if (real && !is_within(*real, *root))
    return fail(fmt::format("{} is a link to {}, outside the project", relative, *real));
  return {};
}

PostFolders lang_paths(const ProjectConfig& config, const std::string& folder,
                       std::string_view lang) {
  const LangPaths used = used_lang_paths(config, folder, lang);
  const auto [queue, queue_subfolders] = content_tree(used.queue);
  const auto [published, published_subfolders] = content_tree(used.blog);
  return {.queue = join_path(folder, queue),
          .published = join_path(folder, published),
          .queue_subfolders = queue_subfolders,
          .published_subfolders = published_subfolders};
}

bool languages_share_folders(const ProjectConfig& config) {
  if (!config.content_paths) return false;
  const auto& langs = config.content_paths->langs;
  const auto fr = langs.find("fr");
  const auto en = langs.find("en");
  return fr != langs.end() && en != langs.end() && fr->second.blog == en->second.blog;
}

LangPaths relative_lang_paths(const ProjectConfig& config, const std::string& folder,
                              std::string_view lang) {
  const LangPaths used = used_lang_paths(config, folder, lang);
  // Copied into strings because `used` ends with this function and the views would point at freed
  // text.
  return {std::string(content_tree(used.queue).first), std::string(content_tree(used.blog).first)};
}

// Compares post.folder as a plain string with what lang_paths builds, so both must come from the
// same spelling of `folder`. French is tried before English, and a post in neither language's
// folders, such as a LinkedIn post, gives nothing.
std::optional<BlogSection> blog_section_of(const ProjectConfig& config, const std::string& folder,
                                           const Post& post) {
  const bool shared_languages = languages_share_folders(config);
  for (const char* lang : {"fr", "en"}) {
    // In shared folders the first language would match every post, so the file name has to rule
    // out the wrong one before the folders are compared.
    if (shared_languages && !is_of_language(post.file_name, lang)) continue;
    const PostFolders folders = lang_paths(config, folder, lang);
    // One folder for both sections says nothing about the post's state, so the draft flag decides.
    // This test must come before the two below, or the queue test would claim published posts as
    // well.
    if (post.folder == folders.queue && folders.queue == folders.published)
      return BlogSection{.lang = lang, .queued = post.draft};
    if (post.folder == folders.queue) return BlogSection{.lang = lang, .queued = true};
    if (post.folder == folders.published) return BlogSection{.lang = lang, .queued = false};
  }
  return std::nullopt;
}

// The place is fixed and does not depend on the project file: for "fr" it is
// content/fr/linkedin/queue and content/fr/linkedin/published, even when content_paths moves the
// blog folders.
PostFolders linkedin_dirs(const std::string& folder, std::string_view lang) {
  const std::string base = join_path(join_path(join_path(folder, "content"), lang), "linkedin");
  return {join_path(base, "queue"), join_path(base, "published")};
}

}  // namespace quillmoor
