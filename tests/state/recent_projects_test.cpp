/*
 * Checks the list of recently opened folders, both when it is parsed from stored JSON and when a
 * newly opened folder is put at its head; each way it holds at most five.
 */
#include "state/user/recent_projects.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::test {
namespace {

using Folders = std::vector<std::string>;

TEST(RecentProjects, AStoredListIsReadLeniently) {
  struct Case {
    std::string_view json;
    Folders read;
  };
  // Relative, empty, repeated and non-string entries are dropped one by one, while a wrong shape
  // or broken JSON gives an empty list.
  const Case cases[] = {
      {R"({"projects": ["/b", "/a"]})", {"/b", "/a"}},
      {R"({"projects": ["/a", "relative", 7, null, "/a", "", "/b"]})", {"/a", "/b"}},
      {R"({"projects": ["/1", "/2", "/3", "/4", "/5", "/6"]})", {"/1", "/2", "/3", "/4", "/5"}},
      {R"({"projects": "/a"})", {}},
      {R"(["/a"])", {}},
      {"{not json", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json));
    EXPECT_EQ(parse_recent_projects(c.json), c.read);
  }
}

TEST(RecentProjects, AFolderOpenedAgainMovesToTheHeadAndTheOldestGoes) {
  struct Case {
    Folders before;
    std::string opened;
    Folders after;
  };
  // Opening "/6" pushes out "/5", but opening "/5" again only moves it, so nothing is lost.
  const Case cases[] = {
      {{}, "/a", {"/a"}},
      {{"/b", "/a"}, "/a", {"/a", "/b"}},
      {{"/1", "/2", "/3", "/4", "/5"}, "/6", {"/6", "/1", "/2", "/3", "/4"}},
      {{"/1", "/2", "/3", "/4", "/5"}, "/5", {"/5", "/1", "/2", "/3", "/4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened);
    EXPECT_EQ(with_recent_project(c.before, c.opened), c.after);
  }
}

}  // namespace
}  // namespace quillmoor::test
