/*
 * Turns what a site generator lists and what the program lists into the same sorted records, so
 * that two vectors can be compared directly. For Hugo, a stripped copy of the site is listed as
 * CSV and also built with a template that prints each page's language, section and translations;
 * the two outputs are joined by the file's path relative to the site. For Jekyll, a Ruby script
 * prints one JSON object per post. Translations are paired only once all posts are known. When an
 * external command fails, the result carries `error` and no posts, so callers check it before they
 * compare.
 */
#include "site_judge.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "state/project/pairs.h"
#include "state/site/site_rules.h"
#include "support/open_project.h"

namespace quillmoor::test {

namespace fs = std::filesystem;

namespace {

// The standard output of a shell command whose words the test made, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
  std::string out;
  // Errors are merged into the output so that a failure can be reported with its text; the readers
  // below must therefore skip lines that are not data.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {"popen failed", -1};
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // `pclose` gives the wait status, not the bare exit code: an exit with 1 is usually 256 here.
  // Callers may only compare it with 0.
  return {out, ::pclose(pipe)};
}

// Keeps spaces and `$` from the shell. The path itself must hold no single quote, which would end
// the quoting.
std::string quoted(const fs::path& path) {
  return "'" + path.string() + "'";
}

// A file that cannot be opened gives an empty string, without an exception; the search for Hugo's
// home page counts on that.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One row of `hugo list all`, its fields split at commas outside quotes.
std::vector<std::string> csv_fields(const std::string& line) {
  // Starting with one empty field keeps empty values in place: `a,` gives "a" and "", so the
  // column numbers stay right.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      // Inside quotes, a doubled quote stands for one: `"a ""b"", c",d` gives `a "b", c` and `d`.
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

bool is_list_language(const std::string& lang) {
  return lang == "fr" || lang == "en";
}

// A theme the fixture does not hold is left out of the run: lines setting `theme` in the
// site's configuration files go.
void drop_theme(const fs::path& site) {
  // Matches the key in YAML, TOML or JSON when it begins its line. `themesDir` stays, since only a
  // quote, spaces and then `:` or `=` may follow `theme`.
  static const std::regex kTheme(R"re(^\s*["']?theme["']?\s*[:=].*$\n?)re", std::regex::multiline);
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    const std::string name = entry.path().filename().string();
    const bool config =
        name.starts_with("hugo.") || name.starts_with("config.") || name.starts_with("_config.");
    if (!entry.is_regular_file() || !config) continue;
    // Read in full first, because opening the file for writing empties it.
    const std::string text = read_all(entry.path());
    std::ofstream(entry.path(), std::ios::binary) << std::regex_replace(text, kTheme, "");
  }
}

// Works on the text of the paths alone, so both must be written from the same root:
// `/w/hugo-site/content/posts/p1.md` under `/w/hugo-site` gives `content/posts/p1.md`.
std::string relative_to(const fs::path& site, const std::string& file) {
  return fs::path(file).lexically_relative(site).generic_string();
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const JudgedPost& post) {
  return out << fmt::format("{{{} {} {} \"{}\" {} pair={}}}", post.file, post.lang,
                            post.queued ? "queued" : "published", post.title, post.date, post.pair);
}

void copy_fixture(const std::string& name, const fs::path& to) {
  fs::create_directories(to);
  fs::copy(fs::path(QUILLMOOR_SITE_FIXTURES) / name, to, fs::copy_options::recursive);
}

Judgement hugo_judgement(const fs::path& source, const fs::path& work) {
  Judgement judgement;
  const fs::path site = work / "hugo-site";
  // Clears the copy of an earlier run in the same `work`; `source` must not be that folder.
  fs::remove_all(site);
  fs::copy(source, site, fs::copy_options::recursive);
  drop_theme(site);
  // The site's own templates may need its theme too: the run has only the page list.
  fs::remove_all(site / "layouts");
  // Without the theme, the shortcodes the posts use are empty ones, so that the site builds;
  // one that is closed somewhere gives what it encloses.
  static const std::regex kShortcode(R"(\{\{[<%]\s*(/?)\s*([A-Za-z0-9_-]+))");
  // Hugo brings these itself; a stub of the same name would take their place.
  static const std::set<std::string> kBuiltIn{"figure", "gist",   "highlight", "instagram",
                                              "param",  "ref",    "relref",    "tweet",
                                              "vimeo",  "youtube"};
  // Maps a shortcode's name to whether a closing tag was seen anywhere. `{{< note >}}` sets false,
  // a later `{{< /note >}}` turns it true for good, and the stub then uses `.Inner`, without which
  // Hugo rejects a closing tag.
  std::map<std::string, bool> shortcodes;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".md" && ext != ".markdown")) continue;
    const std::string text = read_all(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), kShortcode), end; it != end; ++it)
      if (!kBuiltIn.contains((*it)[2].str())) shortcodes[(*it)[2].str()] |= (*it)[1].length() > 0;
  }
  fs::create_directories(site / "layouts/shortcodes");
  for (const auto& [name, closed] : shortcodes)
    std::ofstream(site / "layouts/shortcodes" / (name + ".html")) << (closed ? "{{ .Inner }}" : "");
  fs::copy_file(fs::path(QUILLMOOR_SITE_JUDGES) / "hugo_pages.html", site / "layouts/index.html",
                fs::copy_options::overwrite_existing);

  // The variable overrides the site's own setting, so the run needs no git history for the copy.
  const auto [listed, listed_status] =
      run(fmt::format("HUGO_ENABLEGITINFO=false hugo list all -s {}", quoted(site)));
  const fs::path out = work / "hugo-out";
  // Drafts and future pages are built too, or the queued posts would be missing from `by_file` and
  // dropped from the result.
  const auto [built, built_status] = run(
      fmt::format("HUGO_ENABLEGITINFO=false hugo --quiet --buildDrafts --buildFuture -s {} -d {}",
                  quoted(site), quoted(out)));
  if (listed_status != 0 || built_status != 0) {
    judgement.error = listed + built;
    return judgement;
  }
  // The page template runs for each language's home page; every one lists all pages.
  // The default language's home page says the site's main sections.
  std::string pages = read_all(out / "index.html");
  // The root page may lack the `main|` line, for instance when it only redirects to a language's
  // folder. The test comes before the next read, so a page that has the line is not replaced.
  for (const auto& entry : fs::recursive_directory_iterator(out)) {
    if (pages.find("main|") != std::string::npos) break;
    if (entry.path().filename() == "index.html") pages = read_all(entry.path());
  }
  struct Page {
    std::string lang;
    std::string section;
    std::vector<std::string> translations;
  };
  std::map<std::string, Page> by_file;
  std::istringstream page_lines(pages);
  for (std::string line; std::getline(page_lines, line);) {
    // A page line reads `page|file|language|section|translations`, which makes five parts.
    const std::vector<std::string> parts = [&] {
      std::vector<std::string> split(1);
      for (char c : line) {
        if (c == '|')
          split.emplace_back();
        else
          split.back().push_back(c);
      }
      return split;
    }();
    // Of `main|posts,news` only `posts` is kept; without a comma, `find` gives `npos` and the
    // whole text stays.
    if (parts[0] == "main" && parts.size() > 1)
      judgement.section = parts[1].substr(0, parts[1].find(','));
    if (parts[0] != "page" || parts.size() < 5) continue;
    Page page{.lang = list_language(parts[2]), .section = parts[3]};
    std::string rest = parts[4];
    // Each path must end with a semicolon: `a;b;` gives two translations, and text after the last
    // semicolon is ignored.
    for (size_t at; (at = rest.find(';')) != std::string::npos; rest.erase(0, at + 1))
      page.translations.push_back(relative_to(site, rest.substr(0, at)));
    by_file[relative_to(site, parts[1])] = std::move(page);
  }

  // Taken once, so that all rows are held against the same moment.
  const auto now = std::chrono::system_clock::now();
  std::istringstream rows(listed);
  std::string header;
  std::getline(rows, header);
  for (std::string row; std::getline(rows, row);) {
    const std::vector<std::string> f = csv_fields(row);
    // Columns 0, 2, 3, 5, 6 and 7 are read below: file, title, date, publish date, draft and
    // address. Shorter lines, such as warnings, are passed over.
    if (f.size() < 8) continue;
    const std::string& file = f[0];
    // A page that is never rendered has no address: the site does not publish it.
    if (f[7].empty()) continue;
    const std::string ext = fs::path(file).extension().string();
    if (ext != ".md" && ext != ".markdown" && ext != ".mdown") continue;
    const auto page = by_file.find(file);
    if (page == by_file.end() || page->second.section != judgement.section) continue;
    if (!is_list_language(page->second.lang)) continue;
    const auto publish = date_value_time(f[5]);
    // A draft is queued, and so is a page whose publish date is still to come: dated 2024-03-12
    // with a publish date in 2099, it is queued under 2024-03-12. Hugo prints year 0001 for a
    // missing date, which becomes an empty one.
    JudgedPost post{.file = file,
                    .lang = page->second.lang,
                    .queued = f[6] == "true" ||
                              (publish && *publish > std::chrono::floor<std::chrono::seconds>(now)),
                    .title = f[2],
                    .date = f[3].starts_with("0001-") ? "" : f[3].substr(0, 10)};
    judgement.posts.push_back(post);
  }
  // Needs the complete list, since a translation counts only if it is listed itself. Two regional
  // versions that share a list language are not a pair.
  for (JudgedPost& post : judgement.posts)
    for (const std::string& other : by_file[post.file].translations)
      for (const JudgedPost& listed_post : judgement.posts)
        if (listed_post.file == other && listed_post.lang != post.lang) post.pair = other;
  // Puts the records in the order of their fields, file first, so that comparing two vectors does
  // not depend on who listed what first.
  std::ranges::sort(judgement.posts);
  return judgement;
}

Judgement jekyll_judgement(const fs::path& site) {
  Judgement judgement;
  const auto [out, status] = run(fmt::format(
      "ruby {} {}", quoted(fs::path(QUILLMOOR_SITE_JUDGES) / "jekyll_posts.rb"), quoted(site)));
  if (status != 0) {
    judgement.error = out;
    return judgement;
  }
  // The key that ties translations together has no place in `JudgedPost`, so it travels beside the
  // post until the pairs are made.
  std::vector<std::pair<JudgedPost, std::string>> keyed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Skips whatever else Ruby printed; a line that starts with a brace must be valid JSON, or
    // `parse` throws.
    if (!line.starts_with('{')) continue;
    const auto json = nlohmann::json::parse(line);
    JudgedPost post{.file = json["file"],
                    .lang = list_language(json["lang"].get<std::string>()),
                    .queued = json["queued"],
                    .title = json["title"],
                    .date = json["date"]};
    if (is_list_language(post.lang)) keyed.emplace_back(std::move(post), json["key"]);
  }
  for (auto& [post, key] : keyed)
    for (const auto& [other, other_key] : keyed)
      if (other_key == key && other.lang != post.lang) post.pair = other.file;
  // Moves the posts out only after the pairing, which reads the file of each one.
  for (auto& entry : keyed) judgement.posts.push_back(std::move(entry.first));
  std::ranges::sort(judgement.posts);
  return judgement;
}

Judgement quillmoor_judgement(const fs::path& site) {
  Judgement judgement;
  const ProjectPosts posts = test::open_project(site.string());
  const PairIndex& pairs = pairs_of(posts);
  const auto file_of = [&](const Post& post) {
    return relative_to(site, (fs::path(post.folder) / post.file_name).string());
  };
  for (const char* lang : kListLanguages)
    for (const Section section : {Section::Queue, Section::Published})
      for (const Post& post : posts.blog(lang, section)) {
        // A Hugo post without a title in its front matter is recorded with an empty one, as in
        // Hugo's listing, whatever title the program shows for it. For Jekyll the title is kept
        // either way.
        JudgedPost judged{
            .file = file_of(post),
            .lang = lang,
            .queued = section == Section::Queue,
            .title = post.titled || posts.site == SiteGenerator::Jekyll ? post.title : "",
            .date = post.date.substr(0, 10)};
        // The pair stays empty unless the counterpart is also found among the loaded posts.
        if (const auto pair = pairs.counterpart(post))
          if (const auto other = find_post(posts, *pair)) judged.pair = file_of(*other);
        judgement.posts.push_back(std::move(judged));
      }
  // The first configured language speaks for the site: a blog path of `content/fr/posts`, after
  // any subfolder suffix is cut, gives `posts`. Without content paths the section stays empty.
  if (posts.config.content_paths && !posts.config.content_paths->langs.empty()) {
    std::string blog = posts.config.content_paths->langs.begin()->second.blog;
    if (blog.ends_with(kSubfolders)) blog.resize(blog.size() - kSubfolders.size());
    judgement.section = fs::path(blog).filename().string();
  }
  std::ranges::sort(judgement.posts);
  return judgement;
}

}  // namespace quillmoor::test
