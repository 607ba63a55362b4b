#include "state/text/slug.h"

#include <gtest/gtest.h>

namespace quillmoor::test {
namespace {

TEST(Slugify, TurnsTitlesIntoFileNames) {
  struct Case {
    const char* title;
    const char* slug;
  };
  const Case cases[] = {
      {"Votre carrière est-elle un carré dans un rond ?",
       "votre-carriere-est-elle-un-carre-dans-un-rond"},
      {"L'été 2024: 10 idées!", "lete-2024-10-idees"},
      {"Mergelo — automated PR review", "mergelo-automated-pr-review"},
      {"snake_case and  double  spaces", "snake-case-and-double-spaces"},
      {"--leading and trailing--", "leading-and-trailing"},
      {"ÀÂÄ ÇÈÉÊË ÎÏ ÔÖ ÙÛÜ", "aaa-ceeee-ii-oo-uuu"},
      // Other accented letters and other scripts are kept as they are.
      {"Señor Ábaco", "señor-ábaco"},
      {"Ελληνικά Кириллица 日本語", "ελληνικά-кириллица-日本語"},
      // Numbers of every kind count as digits: superscripts, Roman numerals, fractions.
      {"x² Ⅻ ½", "x²-ⅻ-½"},
      // Full lower-casing, not byte-wise.
      {"ÉCOLE STRASSE", "ecole-strasse"},
      // Other white space and dashes are dropped, not turned into hyphens.
      {"tab\there\u00a0nbsp \u2013 dash", "tabherenbsp-dash"},
      {"emoji 🚀 rocket", "emoji-rocket"},
      {"?!… «»", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(slugify(c.title), c.slug) << c.title;
}

TEST(Slugify, SurvivesInvalidUtf8) {
  EXPECT_EQ(slugify("caf\xE9 au lait"), "caf-au-lait");
}

}  // namespace
}  // namespace quillmoor::test
