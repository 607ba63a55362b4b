// Small sites laid out as real public bilingual Hugo and Jekyll sites are, each listed by its
// generator and by the program: the same posts, each in the same language, equally queued
// or published, with the same title, date, file and translation.

#include <gtest/gtest.h>

#include "site_judge.h"
#include "support/temp_dir.h"

namespace quillmoor::test {
namespace {

struct Site {
  const char* fixture;
  bool hugo;
  // How many posts each list language holds at least, so that a judge that lists nothing
  // cannot pass.
  size_t fr;
  size_t en;
};

const Site kSites[] = {
    {"hugo-content-dirs", true, 4, 3},        {"hugo-file-names", true, 3, 3},
    {"hugo-config-folder", true, 1, 2},       {"hugo-bundles", true, 4, 2},
    {"hugo-regional-codes", true, 3, 2},      {"hugo-one-language", true, 0, 3},
    {"hugo-language-folders", true, 2, 4},    {"jekyll-polyglot", false, 3, 4},
    {"jekyll-scoped-defaults", false, 3, 3},  {"jekyll-i18n", false, 2, 2},
    {"jekyll-lang-per-post", false, 2, 2},    {"jekyll-year-folders", false, 2, 3},
    {"jekyll-language-folders", false, 3, 2},
};

class GeneratorJudge : public ::testing::TestWithParam<Site> {};

TEST_P(GeneratorJudge, ListsWhatTheGeneratorLists) {
  const Site& site = GetParam();
  TempDir work;
  const auto folder = work.path() / "site";
  copy_fixture(site.fixture, folder);
  const Judgement judge =
      site.hugo ? hugo_judgement(folder, work.path()) : jekyll_judgement(folder);
  ASSERT_EQ(judge.error, "");
  const Judgement ours = quillmoor_judgement(folder);
  EXPECT_EQ(ours.posts, judge.posts);
  if (site.hugo) EXPECT_EQ(ours.section, judge.section);
  size_t fr = 0;
  size_t en = 0;
  for (const JudgedPost& post : judge.posts) ++(post.lang == "fr" ? fr : en);
  EXPECT_GE(fr, site.fr);
  EXPECT_GE(en, site.en);
}

INSTANTIATE_TEST_SUITE_P(Sites, GeneratorJudge, ::testing::ValuesIn(kSites), [](const auto& info) {
  std::string name = info.param.fixture;
  std::erase(name, '-');
  return name;
});

}  // namespace
}  // namespace quillmoor::test
