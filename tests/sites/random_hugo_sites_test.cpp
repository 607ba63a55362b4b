// Random Hugo sites (sections, leaf, branch and headless bundles, language parts in names,
// content folders per language, drafts and future dates, front matter in YAML, TOML and
// JSON), each listed by Hugo and by the program: both must list the same posts. A short run
// here; QUILLMOOR_SITE_TREES sets how many sites (`make fuzz-long` runs many more).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "site_judge.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

namespace fs = std::filesystem;

// All draws come from one seeded generator, so a site depends on the seed and on the order of the
// calls: adding, removing or moving a `pick` or `chance` changes what the later draws of the same
// seed give.
class RandomSite {
 public:
  RandomSite(unsigned seed, fs::path root) : m_random(seed), m_root(std::move(root)) {}

  // Settles the site-wide choices before any page exists: `write_config` and `add_page` both read
  // `m_default`, and both must get the same `folders`, or the pages would land outside the content
  // folders the configuration names.
  void build() {
    const bool folders = chance(2);
    m_default = chance(2) ? "fr" : "en";
    const int format = pick(3);
    const char* sections[] = {"posts", "blog", "news", "it", "notes"};
    const int section_count = 1 + pick(3);
    // Holds for about one site in three; the others pass an empty name, which `write_config` takes
    // as no `mainSections` at all.
    const bool main_sections = chance(3) != 0;
    // Drawn from the sections in use, 1 to 3 from the front of the list, so the configuration
    // never names a section the loop below does not visit; that section may still get no page.
    const std::string main = sections[pick(section_count)];
    write_config(format, folders, main_sections ? main : "");
    for (int s = 0; s < section_count; ++s) {
      const std::string section = sections[s];
      // Without `mainSections`, the first section holds the most pages in every language.
      const int pages = !main_sections && s == 0 ? 9 + pick(3) : pick(5);
      for (int p = 0; p < pages; ++p) add_page(section, p, folders);
    }
  }

 private:
  // True once in `one_in` draws on average: `chance(2)` is a coin toss, `chance(5)` holds for a
  // fifth.
  bool chance(int one_in) { return pick(one_in) == 0; }
  // The distribution includes both its bounds, hence `n - 1`: `pick(3)` gives 0, 1 or 2. `n` must
  // be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  // Replaces a file already at that path, which `add_page` relies on when several pages share a
  // branch. The stream is a temporary, so the file is closed before the call returns.
  void write(const std::string& rel, const std::string& text) {
    const fs::path path = m_root / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  void write_config(int format, bool folders, const std::string& main) {
    // Must give the same folders as `base` in `add_page`.
    const auto dir = [&](const char* lang) {
      return folders ? std::string("content/") + lang : std::string();
    };
    if (format == 0) {
      std::string toml =
          "baseURL = 'https://x.example/'\ndefaultContentLanguage = '" + m_default + "'\n";
      // In TOML a key belongs to the table above it, so the top-level keys are written before
      // `[params]` and the language tables.
      if (!main.empty()) toml += "[params]\nmainSections = ['" + main + "']\n";
      for (const char* lang : {"fr", "en"}) {
        toml += std::string("[languages.") + lang +
                "]\nweight = " + (lang == m_default ? "1" : "2") + "\n";
        if (folders) toml += "contentDir = '" + dir(lang) + "'\n";
      }
      write("hugo.toml", toml);
    } else if (format == 1) {
      std::string yaml = "baseURL: https://x.example/\ndefaultContentLanguage: " + m_default + "\n";
      if (!main.empty()) yaml += "params:\n  mainSections: [" + main + "]\n";
      yaml += "languages:\n";
      for (const char* lang : {"fr", "en"}) {
        yaml +=
            std::string("  ") + lang + ":\n    weight: " + (lang == m_default ? "1" : "2") + "\n";
        if (folders) yaml += "    contentDir: " + dir(lang) + "\n";
      }
      // Hugo reads its configuration from the site's root or from `config/_default`; the YAML
      // sites try both places.
      write(chance(2) ? "config.yml" : "config/_default/hugo.yaml", yaml);
    } else {
      std::string json = "{\"baseURL\": \"https://x.example/\", \"defaultContentLanguage\": \"" +
                         m_default + "\",";
      if (!main.empty()) json += "\"params\": {\"mainSections\": [\"" + main + "\"]},";
      json += "\"languages\": {";
      for (const char* lang : {"fr", "en"}) {
        json += std::string("\"") + lang + "\": {\"weight\": " + (lang == m_default ? "1" : "2");
        if (folders) json += ", \"contentDir\": \"" + dir(lang) + "\"";
        // JSON allows no comma after the last language. The `string_view` makes this a comparison
        // of text, where two `const char*` would compare addresses.
        json += std::string("}") + (std::string_view(lang) == "fr" ? "," : "");
      }
      write("hugo.json", json + "}}");
    }
  }

  // A translation key names the page, so that no two pages of one language share one.
  std::string front_matter(const std::string& title, const std::string& key = "") {
    // The keys are drawn before the format, so each format can carry any mix of present and
    // missing keys.
    std::vector<std::pair<std::string, std::string>> keys;
    if (!chance(5)) keys.emplace_back("title", title);
    // Months run from 01 to 09 and days from 10 to 18, so each date is valid without padding:
    // draws of 4 and 2 give 2024-05-12.
    if (!chance(4))
      keys.emplace_back("date",
                        "2024-0" + std::to_string(1 + pick(9)) + "-1" + std::to_string(pick(9)));
    if (chance(4)) keys.emplace_back("draft", "true");
    // Puts the page in the future while its `date` stays in 2024, so that the two sides must tell
    // the two keys apart.
    if (chance(6)) keys.emplace_back("publishDate", "2099-01-01");
    if (!key.empty() && chance(4)) keys.emplace_back("translationKey", key);
    const int format = pick(3);
    std::string text;
    if (format == 0) {
      text = "---\n";
      for (const auto& [k, v] : keys)
        text += k + ": " + (k == "title" ? "\"" + v + "\"" : v) + "\n";
      text += "---\n";
    } else if (format == 1) {
      // TOML has booleans and dates of its own, so those stay bare and only the other values are
      // quoted; in the JSON below, which has no date type, only `draft` is bare.
      text = "+++\n";
      for (const auto& [k, v] : keys)
        text += k + " = " +
                (k == "draft" || k == "date" || k == "publishDate" ? v : "\"" + v + "\"") + "\n";
      text += "+++\n";
    } else {
      text = "{\n";
      for (size_t i = 0; i < keys.size(); ++i)
        text += "\"" + keys[i].first + "\": " +
                (keys[i].first == "draft" ? keys[i].second : "\"" + keys[i].second + "\"") +
                (i + 1 < keys.size() ? ",\n" : "\n");
      text += "}\n";
    }
    return text + "Body.\n";
  }

  // A page of `section` in one language or both: a file, a leaf bundle, a page in a branch,
  // or a headless bundle.
  void add_page(const std::string& section, int n, bool folders) {
    const std::string name = "p" + std::to_string(n);
    // Drawn once, outside the language loop, so that both versions of a page take the same form.
    // Plain files have two of the six numbers.
    const int kind = pick(6);
    for (const char* lang : {"fr", "en"}) {
      // The default language is always written. The other one follows a third of the time, and
      // always for kind 5.
      if (!chance(3) && lang != m_default && kind != 5) continue;
      // Without content folders, the name alone tells the languages apart, so the other language
      // must carry its code, or it would overwrite the default's file. With `fr` as default, page
      // 2 of `posts` may be `p2.md` or `p2.fr.md`, beside `p2.en.md`.
      const bool named = folders ? chance(5) : lang != m_default || chance(3);
      const std::string suffix = named ? std::string(".") + lang : "";
      const std::string base =
          folders ? std::string("content/") + lang + "/" + section : "content/" + section;
      const std::string title = name + " " + lang;
      const std::string key = section + "-" + name;
      switch (kind) {
        case 0:
        case 1:
          write(base + "/" + name + suffix + ".md", front_matter(title, key));
          break;
        case 2:
          write(base + "/" + name + "/index" + suffix + ".md", front_matter(title, key));
          // Beside an `index` file, Hugo takes this as a resource of the bundle and not as a page:
          // neither side may list it.
          write(base + "/" + name + "/resource.md", front_matter("resource"));
          break;
        case 3:
          // The `_index` file makes the folder a branch, whose other files are pages of their own.
          // Pages share two branches by parity: pages 1 and 3 both go to `sub1`.
          write(base + "/sub" + std::to_string(n % 2) + "/_index" + suffix + ".md",
                front_matter("branch"));
          write(base + "/sub" + std::to_string(n % 2) + "/" + name + suffix + ".md",
                front_matter(title, key));
          break;
        case 4:
          // A headless bundle gets no address, so neither it nor its widget may be listed.
          write(base + "/" + name + "/index" + suffix + ".md", "---\nheadless: true\n---\n");
          write(base + "/" + name + "/widget.md", front_matter("widget"));
          break;
        default:
          write(base + "/" + name + suffix + ".markdown", front_matter(title, key));
          break;
      }
    }
  }

  std::mt19937 m_random;
  fs::path m_root;
  std::string m_default;
};

TEST(RandomHugoSites, AreListedAsHugoListsThem) {
  const char* count = std::getenv("QUILLMOOR_SITE_TREES");
  const unsigned trees = count ? static_cast<unsigned>(std::atoi(count)) : 6;
  // Seeds run from 1 without gaps, so a failure reported for seed 40 comes back with any count of
  // 40 or more.
  for (unsigned seed = 1; seed <= trees; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    TempDir work;
    RandomSite(seed, work.path() / "site").build();
    // Hugo goes first and works on a copy under `work`, so the program then reads the site as it
    // was built.
    const Judgement judge = hugo_judgement(work.path() / "site", work.path());
    ASSERT_EQ(judge.error, "");
    const Judgement ours = quillmoor_judgement(work.path() / "site");
    EXPECT_EQ(ours.posts, judge.posts);
    EXPECT_EQ(ours.section, judge.section);
    // The expectations above do not end the test; stopping here keeps the report to the first site
    // that differs.
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace quillmoor::test
