#include "screens/list_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillmoor::test {
namespace {

TEST(ParseListScroll, ReadsOffsetHeightAndRowHeightsOverWhatWasKnown) {
  const ListScroll base{.top = 5, .height = 600, .label = 20, .queue_row = 70};
  struct Case {
    std::string where;
    std::optional<ListScroll> read;
  };
  const Case cases[] = {
      {"120 800 label:27.5 queue:81 label-published:44 published:57.2",
       ListScroll{120, 800, 27.5, 81, 44, 57.2}},
      // Rows not rendered now keep the heights measured before; unknown names are skipped.
      {"0 640 published:60 other:3", ListScroll{0, 640, 20, 70, 0, 60}},
      {"  10   20  ", ListScroll{10, 20, 20, 70, 0, 0}},
      // Heights no row can have are no measure.
      {"1 2 queue:0 published:-4 label:1e9 label-published:nan", ListScroll{1, 2, 20, 70, 0, 0}},
      {"", std::nullopt},
      {"12", std::nullopt},
      {"-1 600", std::nullopt},
      {"1 inf", std::nullopt},
      {"x 600", std::nullopt},
      {"1 2 queue", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_list_scroll(c.where, base), c.read) << c.where;
}

// Rows of 10 px under labels of 10 px, in a view of 100 px.
ListScroll measured(double top) {
  return {.top = top, .height = 100, .label = 10, .queue_row = 10, .published_label = 10,
          .published_row = 10};
}

TEST(ListLayout, RendersTheViewAndOneViewAboveAndBelowWithSpacersForTheRest) {
  struct Case {
    const char* what;
    double top;
    std::size_t queued, published;
    ListWindow window;
  };
  const Case cases[] = {
      // The queue's rows start under its label, at 10 px; the view and the view below end
      // at 200 px.
      {"at the top", 0, 1000, 1000, {{0, 19, 0, 9810}, {0, 0, 0, 10000}}},
      // The published rows start at 10020 px, after the queue and their label.
      {"in the published rows", 15'020, 1000, 1000, {{1000, 1000, 10000, 0}, {490, 520, 4900, 4800}}},
      {"past the end, which counts as the end", 50'000, 1000, 1000,
       {{1000, 1000, 10000, 0}, {980, 1000, 9800, 0}}},
      {"a short list", 200, 10, 10, {{1, 10, 10, 0}, {0, 10, 0, 0}}},
      {"no rows", 0, 0, 0, {{}, {}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListLayout(measured(c.top), c.queued, c.published).window(), c.window) << c.what;
}

TEST(ListLayout, UsesTypicalHeightsUntilThePageMeasures) {
  const ListWindow window = ListLayout(ListScroll{}, 100'000, 100'000).window();
  EXPECT_GT(window.queue.last, 10u);
  EXPECT_LT(window.queue.last, 100u);
  EXPECT_EQ(window.published.last, 0u);
}

TEST(ListLayout, BringsARowIntoViewAsLittleAsNeeded) {
  const ListLayout layout(measured(1000), 1000, 1000);
  EXPECT_EQ(layout.row_top(0), 10);
  EXPECT_EQ(layout.row_top(1000), 10020);  // after the queue and the published label
  EXPECT_EQ(layout.top_revealing(100), 1000);   // in view: stays
  EXPECT_EQ(layout.top_revealing(50), 510);     // above: its top at the view's top
  EXPECT_EQ(layout.top_revealing(200), 1920);   // below: its bottom at the view's bottom
  EXPECT_EQ(layout.top_revealing(1999), 19920);
  EXPECT_EQ(ListLayout(measured(0), 3, 0).top_revealing(1), 0);
}

TEST(NeedsNewWindow, OnlyAMoveOfHalfAViewOrANewMeasureRendersAgain) {
  const ListScroll rendered = measured(1000);
  auto with = [&](auto change) {
    ListScroll now = rendered;
    change(now);
    return needs_new_window(rendered, now);
  };
  EXPECT_FALSE(with([](ListScroll& s) { s.top = 1049; }));
  EXPECT_TRUE(with([](ListScroll& s) { s.top = 1051; }));
  EXPECT_TRUE(with([](ListScroll& s) { s.top = 949; }));
  EXPECT_FALSE(with([](ListScroll& s) { s.queue_row = 10.4; }));
  EXPECT_TRUE(with([](ListScroll& s) { s.queue_row = 12; }));
  EXPECT_TRUE(with([](ListScroll& s) { s.height = 300; }));
}

}  // namespace
}  // namespace quillmoor::test
