/*
 * Small site folders are written to disk and the detector is asked which generator each belongs
 * to, judging by the configuration file's name alone, since the content is just "x".
 */
#include "state/site/site_generator.h"

#include "support/store_test.h"

namespace quillmoor::test {
namespace {

class SiteGeneratorTest : public StoreTest {};

TEST_F(SiteGeneratorTest, TellsTheGeneratorByItsConfiguration) {
  struct Case {
    const char* file;
    SiteGenerator generator;
  };
  const Case cases[] = {
      {"hugo.toml", SiteGenerator::Hugo},     {"hugo.yaml", SiteGenerator::Hugo},
      {"config.toml", SiteGenerator::Hugo},   {"config.json", SiteGenerator::Hugo},
      {"_config.yml", SiteGenerator::Jekyll}, {"_config.yaml", SiteGenerator::Jekyll},
      {"readme.md", SiteGenerator::None},
  };
  for (const Case& c : cases) {
    // A folder per case, such as site-hugo.toml/hugo.toml, keeps one case's file from deciding the
    // next.
    const std::string site = std::string("site-") + c.file;
    write(site + "/" + c.file, "x");
    const SiteKind kind = detect_site_generator(path(site));
    EXPECT_EQ(kind.generator, c.generator) << c.file;
    // The path of the file found is checked only where there is one to find.
    if (c.generator != SiteGenerator::None) EXPECT_EQ(kind.config, path(site + "/" + c.file));
  }
  // Hugo may also split its configuration, so a file under config/_default counts too.
  write("split/config/_default/hugo.toml", "x");
  EXPECT_EQ(detect_site_generator(path("split")).generator, SiteGenerator::Hugo);
  // A folder named like a configuration file is not one.
  write("odd/_config.yml/x", "x");
  EXPECT_EQ(detect_site_generator(path("odd")).generator, SiteGenerator::None);
}

}  // namespace
}  // namespace quillmoor::test
