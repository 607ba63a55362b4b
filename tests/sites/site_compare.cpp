// Compares, for each site folder named on the command line, what its generator lists with
// what the program lists: posts per list language, pairs, and the posts on which they
// differ. A tool for trying real sites; no test runs it.

#include <cstdio>
#include <iostream>
#include <set>

#include "site_judge.h"
#include "state/site/site_generator.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  using namespace quillmoor;
  using namespace quillmoor::test;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path site = argv[i];
    TempDir work;
    const bool hugo = detect_site_generator(site.string()).generator == SiteGenerator::Hugo;
    const Judgement judge = hugo ? hugo_judgement(site, work.path()) : jekyll_judgement(site);
    // The program may write its project file: it reads a copy.
    const auto copy = work.path() / "ours";
    std::filesystem::copy(site, copy, std::filesystem::copy_options::recursive);
    const Judgement ours = quillmoor_judgement(copy);
    const auto count = [](const Judgement& j, const char* lang) {
      size_t n = 0;
      for (const JudgedPost& post : j.posts) n += post.lang == lang;
      return n;
    };
    const auto pairs = [](const Judgement& j) {
      size_t n = 0;
      for (const JudgedPost& post : j.posts) n += !post.pair.empty();
      return n / 2;
    };
    const std::set<JudgedPost> a(judge.posts.begin(), judge.posts.end());
    const std::set<JudgedPost> b(ours.posts.begin(), ours.posts.end());
    size_t differ = 0;
    for (const JudgedPost& post : a) differ += !b.contains(post);
    for (const JudgedPost& post : b) differ += !a.contains(post);
    std::printf(
        "%s\t%s\tsection %s/%s\tgenerator fr %zu en %zu pairs %zu\tours fr %zu en %zu "
        "pairs %zu\tdiffering %zu%s\n",
        site.filename().c_str(), hugo ? "hugo" : "jekyll", judge.section.c_str(),
        ours.section.c_str(), count(judge, "fr"), count(judge, "en"), pairs(judge),
        count(ours, "fr"), count(ours, "en"), pairs(ours), differ,
        judge.error.empty() ? "" : "\tgenerator failed");
    if (std::getenv("SITE_COMPARE_VERBOSE")) {
      for (const JudgedPost& post : a)
        if (!b.contains(post)) std::cerr << "  generator only: " << post << "\n";
      for (const JudgedPost& post : b)
        if (!a.contains(post)) std::cerr << "  ours only: " << post << "\n";
      if (!judge.error.empty())
        std::fprintf(
            stderr, "%s\n",
            judge.error.substr(judge.error.size() > 600 ? judge.error.size() - 600 : 0).c_str());
    }
  }
}
