/*
 * Turns the YAML settings file of a project into a ProjectConfig and back. Reading is strict: a
 * value of the wrong shape makes the whole file unusable, yet folders that were judged valid first
 * are carried along in the problem and stay in use. read_project_config combines the file, the
 * site generator's facts and the detected folders, and hands back the text a new or extended file
 * should have without writing it. save_project_settings does write, either a whole new file or the
 * settings merged into the existing one. The emit helpers are shared by all these writers, so a
 * key has the same form whichever of them wrote it.
 */
#include "state/project/project_config.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <set>
#include <span>

#include "state/disk/files.h"
#include "state/site/layout_detection.h"
#include "state/site/post_names.h"
#include "state/site/site_facts.h"
#include "state/site/site_generator.h"
#include "state/text/text.h"
#include "state/text/yaml_text.h"
#include "state/text/yaml_values.h"

namespace quillmoor {

namespace {

constexpr std::string_view kProjectFile = kProjectFileName;
// Why a project file that is a link to a place outside the project is not used.
constexpr std::string_view kLeadsOut = "it leads outside the project folder";

constexpr const char* kDefaultSystemPrompt =
    "You are a professional blog writer for Plenvo, a career and CV platform. You write "
    "engaging, insightful posts about career development, workplace psychology, and "
    "professional growth. Your tone is empathetic, intelligent, and slightly provocative "
    "\u2014 like a good career coach. Avoid corporate jargon. Use concrete examples and "
    "reference established frameworks (Holland's theory, Person-Environment Fit, etc.) when "
    "relevant.";

// `content_paths`: nothing when the value has the wrong shape; an absent `ContentPaths`
// (inside) when it is null.
std::optional<std::optional<ContentPaths>> as_content_paths(
    const std::optional<YAML::Node>& member) {
  // An absent key and a null value both give a filled outer optional around an empty inner one.
  // The in_place form is needed: a plain std::nullopt would empty the outer one, which means the
  // wrong shape.
  if (!member || is_null(*member)) return std::optional<std::optional<ContentPaths>>(std::in_place);
  if (!member->IsMap()) return std::nullopt;
  const auto [langs] = members(*member, std::array{"langs"});
  if (!langs || !langs->IsMap()) return std::nullopt;
  ContentPaths paths;
  for (auto it = langs->begin(); it != langs->end(); ++it) {
    // One bad language entry rejects the whole value instead of being skipped, so a project never
    // runs with part of its folders.
    if (!it->first.IsScalar() || !it->second.IsMap()) return std::nullopt;
    const auto [queue, blog] = members(it->second, std::array{"queue", "blog"});
    auto queue_text = as_text(queue);
    auto blog_text = as_text(blog);
    if (!queue_text || !blog_text) return std::nullopt;
    // try_emplace keeps the first entry when a language code is repeated.
    paths.langs.try_emplace(yaml_scalar_text(it->first), LangPaths{*queue_text, *blog_text});
  }
  return std::optional<ContentPaths>(std::move(paths));
}

// Needs an open map in `out`. The value goes through emit_text rather than straight into the
// emitter, so that it is read back as a text.
void emit_entry(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value;
  emit_text(out, value);
}

// The keys of the user's settings, in the order a new file lists them.
constexpr std::array<std::string_view, 6> kSettingKeys{
    "site_name", "site_url", "author", "default_tags", "system_prompt", "social_enabled"};

// Writes one key of kSettingKeys with its value from `config`. A key added to that list needs its
// own branch here, because whatever no branch matches gets the value of social_enabled.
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

// Writes the value alone: the caller has already emitted the key and YAML::Value. Absent folders
// become null, which as_content_paths reads back as absent.
void emit_content_paths(YAML::Emitter& out, const std::optional<ContentPaths>& content_paths) {
  if (!content_paths) {
    out << YAML::Null;
    return;
  }
  out << YAML::BeginMap << YAML::Key << "langs" << YAML::Value << YAML::BeginMap;
  for (const auto& [code, paths] : content_paths->langs) {
    out << YAML::Key;
    emit_text(out, code);
    out << YAML::Value << YAML::BeginMap;
    emit_entry(out, "queue", paths.queue);
    emit_entry(out, "blog", paths.blog);
    out << YAML::EndMap;
  }
  out << YAML::EndMap << YAML::EndMap;
}

// The text of a usable project file without folders, given `paths`: the file stays byte
// for byte, comments and unknown keys included. A top-level `content_paths:` line with no
// value (null) gives way to the folders; otherwise they are added at the end, in the
// file's line ending.
std::string with_content_paths(const std::string& text, const ContentPaths& paths) {
  // The folders are emitted as a map of one key, whose text can stand at the top level of the file
  // as it is.
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::BeginMap << YAML::Key << "content_paths" << YAML::Value;
  emit_content_paths(out, paths);
  out << YAML::EndMap;
  const bool crlf = text.find("\r\n") != std::string::npos;
  std::string block;
  // The emitter ends its lines with a bare \n. One \r\n anywhere in the file is enough for the
  // whole block to get \r\n.
  for (const char c : std::string_view(out.c_str())) {
    if (c == '\n' && crlf) block += '\r';
    block += c;
  }
  block += crlf ? "\r\n" : "\n";

  constexpr std::string_view kKey = "content_paths:";
  // Goes line by line, so the key counts only at the very start of a line: an indented one or one
  // behind a # does not match.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    // `end` lies just past the line break, so the replaced line goes together with its break; the
    // block brings its own.
    end = end == std::string::npos ? text.size() : end + 1;
    if (std::string_view(text).substr(start).starts_with(kKey))
      return text.substr(0, start) + block + text.substr(end);
    start = end;
  }
  std::string whole = text;
  // Without this break the key would join the last line: "social_enabled: true" would become
  // "social_enabled: truecontent_paths:".
  if (!whole.empty() && !whole.ends_with('\n')) whole += crlf ? "\r\n" : "\n";
  return whole + block;
}

}  // namespace

// content_paths and publish_command stay unset here; read_project_config fills in the folders when
// it detects some.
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

namespace {

// What a reader threw, as text for the log.
std::string thrown_text() {
  // Must be called from inside a catch block: the bare throw rethrows the exception being handled,
  // and with none it would end the program.
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}

// read_project_file, which also sets `thrown` to what a reader threw when that made the
// file unusable.
std::expected<ProjectConfig, ProjectFileProblem> read_project_text(std::string_view yaml,
                                                                   std::string& thrown) {
  // The checks made before the folders are known leave `paths` out; the later ones pass them, so
  // that the caller can keep using them.
  auto problem = [](std::string reason, std::optional<ContentPaths> paths = std::nullopt) {
    return std::unexpected(ProjectFileProblem{std::move(reason), std::move(paths)});
  };
  // yaml-cpp reports every problem, including nesting too deep, as an exception.
  YAML::Node root;
  try {
    if (uses_yaml_aliases(yaml)) return problem("it uses YAML aliases");
    root = YAML::Load(std::string(yaml));
  } catch (...) {
    thrown = thrown_text();
    return problem("it is not valid YAML");
  }
  // A second block, because reading nodes can throw as well as loading them. `thrown` is set in
  // the catch blocks alone and stays empty when a check below refuses the file.
  try {
    if (root.IsNull()) return problem("it is empty");
    if (!root.IsMap()) return problem("it is not a YAML mapping");
    // The names bind by position, so their order must match the array's.
    const auto [site_name, site_url, author, default_tags, system_prompt, social_enabled,
                content_paths, publish_command] =
        members(root, std::array{"site_name", "site_url", "author", "default_tags", "system_prompt",
                                 "social_enabled", "content_paths", "publish_command"});
    // The folders are judged first: they stay in use when the rest of the file is not.
    auto paths = as_content_paths(content_paths);
    if (!paths) return problem("content_paths is not langs with a queue and a blog folder each");
    // Each later problem takes a copy of the folders; they are moved into the config at the very
    // end.
    std::optional<ContentPaths> folders = *paths;

    ProjectConfig config;
    const std::pair<const char*, const std::optional<YAML::Node>&> texts[] = {
        {"site_name", site_name}, {"site_url", site_url}, {"author", author}};
    std::string* const fields[] = {&config.site_name, &config.site_url, &config.author};
    // `texts` and `fields` run in parallel: entry i of one is stored through entry i of the other.
    for (size_t i = 0; i < std::size(texts); ++i) {
      const auto& [key, member] = texts[i];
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
    // The one optional setting. Null counts as absent, but an empty list is refused:
    // "publish_command: []" makes the file unusable.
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
    thrown = thrown_text();
    return problem("it is not valid YAML");
  }
}

}  // namespace

// Drops the exception text and logs nothing; read_project_config calls read_project_text itself to
// log it.
std::expected<ProjectConfig, ProjectFileProblem> read_project_file(std::string_view yaml) {
  std::string thrown;
  return read_project_text(yaml, thrown);
}

std::optional<ProjectConfig> parse_project_config(std::string_view yaml) {
  auto config = read_project_file(yaml);
  if (!config) return std::nullopt;
  return std::move(*config);
}

// content_paths is written even without folders, as null on a line of its own, which
// with_content_paths can later replace. publish_command appears only when it is set.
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
  return std::string(out.c_str()) + "\n";
}

// Rebuilds the file through the emitter, keeping the order of its keys; comments and spacing are
// lost, unlike in with_content_paths. It does not ask for a complete file: settings that are
// missing are added.
Result<std::string> project_file_with_settings(std::string_view existing,
                                               const ProjectConfig& config,
                                               const std::optional<ContentPaths>& folders) {
  try {
    if (uses_yaml_aliases(existing)) return fail("it uses YAML aliases");
    YAML::Node root = YAML::Load(std::string(existing));
    // An empty file loads as null and is accepted: the loop below then finds no entries, and every
    // setting is added after it.
    if (!root.IsNull() && !root.IsMap()) return fail("it is not a YAML mapping");
    YAML::Emitter out;
    out.SetIndent(2);
    out << YAML::BeginMap;
    std::set<std::string> written;
    for (auto it = root.begin(); it != root.end(); ++it) {
      // A list or a map used as a key has no scalar to compare, so it is copied as it is and takes
      // no part in the check for repeats.
      if (!it->first.IsScalar()) {
        out << YAML::Key << it->first << YAML::Value << it->second;
        continue;
      }
      const std::string& key = it->first.Scalar();
      // Readers take the first of repeated keys; the later ones go.
      if (!written.insert(key).second) continue;
      // The new value takes the place of the old one, so the key keeps its position in the file.
      if (std::ranges::find(kSettingKeys, key) != kSettingKeys.end()) {
        emit_setting(out, key, config);
        continue;
      }
      // The keys the program knows are written as it writes them, so that their texts keep
      // their types; any other is written back as read.
      out << YAML::Key;
      emit_text(out, key);
      out << YAML::Value;
      const std::optional<YAML::Node> value(it->second);
      if (key == "content_paths") {
        // Folders given by the caller win; otherwise the file's own are written again, null
        // included.
        if (folders) {
          emit_content_paths(out, *folders);
          continue;
        }
        if (auto paths = as_content_paths(value)) {
          emit_content_paths(out, *paths);
          continue;
        }
      } else if (key == "publish_command") {
        // The command is taken from the file, not from `config`, so saving settings does not
        // change it.
        if (auto words = as_text_list(value)) {
          emit_word_list(out, *words);
          continue;
        }
      }
      // Reached by unknown keys, and by content_paths or publish_command of the wrong shape, which
      // are thus kept rather than dropped.
      out << it->second;
    }
    for (const std::string_view key : kSettingKeys)
      if (!written.contains(std::string(key))) emit_setting(out, key, config);
    // Without `folders`, a file that has no content_paths does not gain the key.
    if (folders && !written.contains("content_paths")) {
      out << YAML::Key << "content_paths" << YAML::Value;
      emit_content_paths(out, *folders);
    }
    out << YAML::EndMap;
    // The emitter records an error in its state instead of throwing, so it is asked before its
    // text is used.
    if (!out.good()) return fail(out.GetLastError());
    return std::string(out.c_str()) + "\n";
  } catch (...) {
    return fail("it is not valid YAML");
  }
}

std::string project_file_path(const std::string& folder) {
  return join_path(folder, kProjectFile);
}

// Writes nothing: the caller gets the config, a report and perhaps a text to save. A file that
// supplies folders, usable or not, returns early; the other cases go on to the detection of
// folders below.
ProjectFileRead read_project_config(const std::string& folder) {
  const std::string file = project_file_path(folder);
  auto not_used = [](std::string reason) {
    return ProjectFileReport{ProjectFileEvent::NotUsed, std::move(reason)};
  };
  std::optional<ProjectConfig> parsed;
  std::string parsed_text;
  ProjectFileReport report;
  ProjectConfig config;
  const bool missing = !path_exists(file);
  const SiteKind site = detect_site_generator(folder);
  // A site generator's site never takes the defaults, which describe another site.
  const auto fallback = [&] {
    return site.generator == SiteGenerator::None ? default_project_config()
                                                 : project_config_for_site(read_site_facts(site));
  };
  if (missing) {
    if (site.generator == SiteGenerator::None) {
      config = default_project_config();
    } else {
      const SiteFacts facts = read_site_facts(site);
      config = project_config_for_site(facts);
      report.event = ProjectFileEvent::CreatedFromSite;
      // The reason carries what went wrong while reading the site's facts, although the event is a
      // creation.
      report.reason = facts.problem;
    }
  } else if (!FolderBounds(folder).holds(file)) {
    // A link to a file elsewhere (the user's settings, say) is neither read nor saved into.
    config = default_project_config();
    report = not_used(std::string(kLeadsOut));
  } else if (auto text = read_text_file(file)) {
    std::string thrown;
    auto read = read_project_text(*text, thrown);
    if (read && read->content_paths) return {.config = std::move(*read)};
    if (read) {
      // A set `parsed` marks a usable file that lacks only its folders. Its text is kept because
      // the extended file is built from it.
      parsed = std::move(*read);
      parsed_text = std::move(*text);
      config = *parsed;
    } else {
      if (!thrown.empty())
        spdlog::warn("\"{}\" is not used: {} ({})", log_text(file), log_text(read.error().reason),
                     log_text(thrown));
      report = not_used(std::move(read.error().reason));
      config = fallback();
      // Assigned even when empty: this replaces any folders the fallback brought and leaves the
      // choice to the detection below.
      config.content_paths = std::move(read.error().content_paths);
      if (config.content_paths) return {.config = std::move(config), .report = std::move(report)};
    }
  } else {
    config = fallback();
    // Narrows down why the text could not be read: a folder first, then bytes that can be read but
    // are not UTF-8, and last the error of the read itself.
    if (is_directory(file))
      report = not_used("it is a folder");
    else if (read_file(file))
      report = not_used("it is not UTF-8 text");
    else
      report = not_used(fmt::format("it cannot be read ({})", text.error().text));
  }

  // Detected folders replace those of the config; when none are found, the ones it has stay.
  auto detected = detect_content_paths(folder);
  if (!detected.empty()) config.content_paths = ContentPaths{std::move(detected)};
  // A file that exists but could not be used is the user's to fix; it is never replaced.
  // A new one is written for a generator's site, or when a layout was found.
  const bool create =
      missing && (report.event == ProjectFileEvent::CreatedFromSite || config.content_paths);
  // `parsed` is set only for a file without folders, so any the config has by now were detected.
  const bool extend = parsed && config.content_paths;
  ProjectFileRead read;
  if (create || extend) {
    // If the text cannot be built, new_text stays unset and the config is still returned and
    // usable.
    try {
      read.new_text = create ? project_config_yaml(config)
                             : with_content_paths(parsed_text, *config.content_paths);
    } catch (...) {
    }
    // An extended file leaves this false, so new_text without `creates` means that an existing
    // file is to be changed.
    read.creates = create && read.new_text;
  }
  if (read.creates && report.event == ProjectFileEvent::None)
    report.event = ProjectFileEvent::CreatedWithDefaults;
  // With no file to create, a CreatedFromSite report set above would tell of something that does
  // not happen.
  if (missing && !read.creates) report = {};
  read.config = std::move(config);
  read.report = std::move(report);
  return read;
}

// Drops the report and any new text, so a missing file stays missing.
ProjectConfig load_project_config(const std::string& folder) {
  return read_project_config(folder).config;
}

// Creates the file when there is none; otherwise merges the settings into its present text, read
// here anew, so that other keys changed since the config was loaded are kept. Any failure before
// the write leaves the file as it was.
Done save_project_settings(const std::string& folder, const ProjectConfig& config,
                           const std::optional<ContentPaths>& folders) {
  const std::string file = project_file_path(folder);
  auto failed = [](std::string_view reason) {
    return fail(fmt::format("{} is not saved: {}", kProjectFile, reason));
  };
  if (!path_exists(file)) {
    ProjectConfig written = config;
    // Without `folders`, a new file gets the content_paths that `config` already holds.
    if (folders) written.content_paths = folders;
    if (auto done = write_file_atomic(file, project_config_yaml(written)); !done)
      return failed(done.error().text);
    return {};
  }
  // The same bound as in read_project_config: a file that is not read for its settings is not
  // written to either.
  if (!FolderBounds(folder).holds(file)) return failed(kLeadsOut);
  const auto text = read_text_file(file);
  if (!text) return failed(text.error().text);
  const auto updated = project_file_with_settings(*text, config, folders);
  if (!updated) return failed(updated.error().text);
  if (auto done = overwrite_file(file, *updated); !done) return failed(done.error().text);
  return {};
}

}  // namespace quillmoor
