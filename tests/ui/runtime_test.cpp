/*
 * Drives the view runtime on a headless host and checks what it renders, how often, and which
 * patches it sends. A test mounts a lambda as the root view, keeps the cell handles the lambda
 * creates, changes them directly or through simulated events, and lets the host run its posted
 * work before it looks at the page or the newest batch. The root lambda runs again at each of its
 * renders, which assigns the handles anew but leaves them on the same cells. Render counts and a
 * log live in a probe that the views reach through a global pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <random>

#include "ui/headless_host.h"
#include "ui/protocol.h"
#include "ui/timer.h"
#include "ui/view.h"

namespace quillmoor::test {
namespace {

// Views are plain functions, so what a test wants to observe about them lives here.
struct Probe {
  std::map<std::string, int> renders;
  std::vector<std::string> log;
  std::function<Element(Scope&)> root;
};
// Set by the fixture's constructor and null again after its destructor, so the views below can
// only render while a fixture is alive.
Probe* probe = nullptr;

// The lambda of a test captures its locals and so cannot be a plain function. This function stands
// in for it and looks the lambda up in the probe at each render.
Element ProbeRoot(Scope& cx) {
  return probe->root(cx);
}

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() { probe = &m_probe; }
  ~RuntimeTest() override { probe = nullptr; }

  // Mounts `root` and loads the page.
  void mount(std::function<Element(Scope&)> root) {
    m_probe.root = std::move(root);
    runtime.mount(ProbeRoot);
    host.run_until_idle();
  }

  // A name that was not counted gives 0, because the map's index operator creates the entry.
  int renders(const std::string& name) { return m_probe.renders[name]; }
  std::vector<std::string>& log() { return m_probe.log; }

  // Needs at least one batch to have been sent, since it takes the last of the list. A batch that
  // does not decode fails the test and then counts as empty.
  std::vector<Patch> last_batch() {
    auto batch = decode_batch(host.batches().back());
    EXPECT_TRUE(batch.has_value());
    return batch.value_or(std::vector<Patch>{});
  }
  template <class Kind>
  static int count_kind(const std::vector<Patch>& batch) {
    return static_cast<int>(std::count_if(batch.begin(), batch.end(), [](const Patch& p) {
      return std::holds_alternative<Kind>(p);
    }));
  }

  // The order of these three matters: members are destroyed in reverse, so the runtime goes first,
  // while the host it refers to and the root lambda still exist.
  Probe m_probe;
  HeadlessHost host;
  Runtime runtime{host};
};

// ----- cells and batching

Element Label(Scope&, Cell<std::string> text) {
  // Counted by the view's name and not by instance, so two labels that render once each add 2.
  ++probe->renders["Label"];
  return span(".label", text.get());
}

// The handler writes three times, twice to the same cell. The writes are gathered until the
// handler has ended, so each label renders once with the final value: 2 renders rather than 3, in
// a single batch.
TEST_F(RuntimeTest, OneEventGivesOneBatchAndEachReaderRendersOnce) {
  Cell<std::string> a, b;
  mount([&](Scope& cx) {
    a = cx.cell(std::string("a"));
    b = cx.cell(std::string("b"));
    return div(".root", {view(Label, a), view(Label, b), button(".go", "go").on_click([&] {
                           a.set("A1");
                           a.set("A2");
                           b.set("B");
                         })});
  });
  EXPECT_EQ(host.texts(".label"), (std::vector<std::string>{"a", "b"}));
  auto batches = host.batches().size();
  // Mounting has already counted one render for each label; from here on only the click counts.
  m_probe.renders.clear();

  host.click(".go");

  EXPECT_EQ(host.texts(".label"), (std::vector<std::string>{"A2", "B"}));
  EXPECT_EQ(host.batches().size(), batches + 1);
  EXPECT_EQ(renders("Label"), 2);
}

// A write is compared with the value the cell holds, and an equal one marks no reader. Without a
// reader to render there is no batch either, not even an empty one.
TEST_F(RuntimeTest, WritingAnEqualValueNotifiesNobody) {
  Cell<std::string> a;
  int root_renders = 0;
  mount([&](Scope& cx) {
    ++root_renders;
    a = cx.cell(std::string("same"));
    return div(".root", {view(Label, a), button(".go", "go").on_click([&] { a.set("same"); })});
  });
  auto batches = host.batches().size();
  m_probe.renders.clear();
  root_renders = 0;

  host.click(".go");

  EXPECT_EQ(renders("Label"), 0);
  EXPECT_EQ(root_renders, 0);
  EXPECT_EQ(host.batches().size(), batches);
}

TEST_F(RuntimeTest, UpdateChangesInPlaceAndNotifies) {
  Cell<std::vector<int>> numbers;
  mount([&](Scope& cx) {
    numbers = cx.cell(std::vector<int>{1, 2});
    return div(".root",
               {span(".n", std::to_string(numbers.get().size())), button(".go", "go").on_click([&] {
                  // The function edits the vector inside the cell, with no copy to set back. The
                  // span reads the size, which goes from 2 to 3.
                  numbers.update([](auto& v) { v.push_back(3); });
                })});
  });
  host.click(".go");
  EXPECT_EQ(host.text(".n"), "3");
}

// ----- views: identity, own cells, skipping

Element Counter(Scope& cx) {
  ++probe->renders["Counter"];
  auto count = cx.cell(0);
  // The handler captures the cell handle by value. A reference to the local would dangle, since
  // the handler runs after this function has returned.
  return div(".counter", {span(".count", std::to_string(count.get())),
                          button(".inc", "+").on_click([count] { count.set(count.peek() + 1); })});
}

Element Other(Scope&) {
  return div(".other", "other");
}

// Switching to another view at the same place ends the counter together with its cells. Two clicks
// bring it to 2, and after it has left and come back it shows 0 again.
TEST_F(RuntimeTest, AViewCreatedAgainStartsWithFreshCells) {
  Cell<bool> show_counter;
  Cell<int> escaped;
  mount([&](Scope& cx) {
    show_counter = cx.cell(true);
    return div(".root",
               {show_counter.get() ? view(Counter) : view(Other),
                button(".toggle", "t").on_click([&] { show_counter.set(!show_counter.peek()); })});
  });
  host.click(".inc");
  host.click(".inc");
  EXPECT_EQ(host.text(".count"), "2");

  host.click(".toggle");
  EXPECT_FALSE(host.exists(".counter"));
  host.click(".toggle");
  EXPECT_EQ(host.text(".count"), "0");
}

TEST_F(RuntimeTest, ShortcutsAndCloseGuardsBelongToTheLastRenderThatDeclaredThem) {
  Cell<bool> active;
  Cell<int> renders;
  mount([&](Scope& cx) {
    active = cx.cell(true);
    renders = cx.cell(0);
    if (active.get()) {
      // The handler reads the number when the key is pressed and not when it is declared, so the
      // log tells which value was current at each press.
      cx.on_key("Ctrl+S", [&] { log().push_back("save " + std::to_string(renders.peek())); });
      cx.guard_close({.reason = [] { return std::optional<std::string>("busy"); },
                      .on_answer =
                          [&](CloseChoice c) {
                            log().push_back(c == CloseChoice::Cancel ? "stay" : "close");
                            return true;
                          }});
    }
    return span(".n", std::to_string(renders.get()));
  });
  // Nothing declares this key, so it must leave no entry in the log.
  host.key("Ctrl+N");
  host.key("Ctrl+S");
  renders.set(1);  // a render declares them again, in place of the earlier ones
  host.run_until_idle();
  host.key("Ctrl+S");
  // Two presses give two entries. Had the first render's handler stayed beside the second one, the
  // last press would have logged twice.
  EXPECT_EQ(log(), (std::vector<std::string>{"save 0", "save 1"}));

  // The guard gives a reason, so the host asks instead of closing, and the answer Cancel keeps the
  // window open.
  host.request_close();
  EXPECT_EQ(host.close_questions(), (std::vector<std::vector<std::string>>{{"busy"}}));
  host.answer_close(CloseChoice::Cancel);
  EXPECT_FALSE(host.window_closed());
  EXPECT_EQ(log().back(), "stay");

  // A render that declares none ends them.
  active.set(false);
  host.run_until_idle();
  host.key("Ctrl+S");
  host.request_close();
  EXPECT_TRUE(host.window_closed());
  // The three entries are the two saves and the "stay"; neither the key nor the close request
  // added one after the declarations had ended.
  EXPECT_EQ(log().size(), 3u);
}

// Hands its cell out through the pointer, so that a test can hold the handle after the view has
// left.
Element Keeper(Scope& cx, Cell<int>* out) {
  *out = cx.cell(7);
  return span(".kept", std::to_string(out->get()));
}

TEST_F(RuntimeTest, OwnCellsKeepTheirFirstValueAcrossRenders) {
  int loads = 0;
  Cell<int> rerender;
  Cell<std::string> lang;
  Cell<int> loaded;
  mount([&](Scope& cx) {
    rerender = cx.cell(0);
    lang = cx.cell("fr");
    // Takes a function instead of a value, so that the first value is computed only when the cell
    // is made. The second render below leaves the count of loads at 1.
    loaded = cx.cell_from([&] { return ++loads; });
    return span(".x", lang.get() + std::to_string(rerender.get()));
  });
  rerender.set(1);
  host.run_until_idle();
  // A string literal must give a cell of `std::string`; a cell of a character pointer would
  // compare addresses instead of text.
  static_assert(std::is_same_v<decltype(std::declval<Scope&>().cell("fr")), Cell<std::string>>);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loaded.peek(), 1);
  EXPECT_EQ(host.text(".x"), "fr1");
}

TEST_F(RuntimeTest, ACellHandleOutlivingItsViewIsHarmless) {
  Cell<int> kept;
  Cell<bool> show;
  mount([&](Scope& cx) {
    show = cx.cell(true);
    return div(".root", {show.get() ? view(Keeper, &kept) : nothing(),
                         button(".hide", "h").on_click([&] { show.set(false); })});
  });
  host.click(".hide");
  // Both writes come too late, since the cell's view has left. They are dropped, and the handle
  // still reads 7, the last value from when the view was there.
  kept.set(8);
  kept.update([](int& v) { ++v; });
  host.run_until_idle();
  EXPECT_EQ(kept.peek(), 7);
  EXPECT_FALSE(host.exists(".kept"));

  // A handle that was never given a cell ignores writes and reads as the default value of its
  // type.
  Cell<std::string> none;
  none.set("ignored");
  EXPECT_EQ(none.get(), "");
}

// A value holding a handler, like a notice's actions.
struct Handlers {
  std::function<void()> run;
  // Functions cannot be compared, so no two values count as equal and a write is not mistaken for
  // one that changes nothing.
  bool operator==(const Handlers&) const { return false; }
};

}  // namespace
}  // namespace quillmoor::test

namespace quillmoor {
// An ordinary cell keeps its last value readable after its view has left, as the 7 above shows.
// For handlers that would keep alive whatever they capture, so this type asks to be released
// instead. The specialization has to be in the namespace of the template and come before the first
// use of a cell of this type, which is why the test namespaces are closed and opened again around
// it.
template <>
inline constexpr bool detail::kReleasedWithItsView<test::Handlers> = true;
}  // namespace quillmoor

namespace quillmoor::test {
namespace {

// The lambda does nothing but hold a copy of the token, so the token's use count shows whether the
// cell still keeps the lambda.
Element HandlerKeeper(Scope& cx, std::shared_ptr<int> token, Cell<Handlers>* out) {
  *out = cx.cell(Handlers{[token] {}});
  return span(".handlers", "");
}

TEST_F(RuntimeTest, ACellOfHandlersLetsThemGoWhenItsViewLeaves) {
  auto token = std::make_shared<int>(0);
  Cell<Handlers> handlers;
  Cell<bool> show;
  mount([&](Scope& cx) {
    show = cx.cell(true);
    return div(".root", {show.get() ? view(HandlerKeeper, token, &handlers) : nothing()});
  });
  // How many copies exist depends on how the props are passed along, so the test compares with
  // this count and asks only for a fall, not for an exact number.
  const long held = token.use_count();
  show.set(false);
  host.run_until_idle();
  EXPECT_FALSE(handlers.peek().run) << "the captured handles are freed with the view";
  EXPECT_LT(token.use_count(), held);
}

Element Row(Scope&, int index, bool selected) {
  ++probe->renders["Row"];
  return div(selected ? ".row.selected" : ".row", std::to_string(index));
}

// A render of the root describes all 100 rows anew, but a row whose index and flag equal the
// previous ones is skipped. Moving the selection from 0 to 42 changes the flag of just these two
// rows, so only they render.
TEST_F(RuntimeTest, ChildrenWithEqualPropsAreNotRenderedAgain) {
  Cell<int> selected;
  Cell<std::string> unrelated;
  mount([&](Scope& cx) {
    selected = cx.cell(0);
    unrelated = cx.cell(std::string());
    std::vector<Element> rows;
    for (int i = 0; i < 100; ++i) rows.push_back(view(Row, i, i == selected.get()));
    return div(".root", {span(".typed", unrelated.get()), div(".list", std::move(rows))});
  });
  EXPECT_EQ(renders("Row"), 100);

  m_probe.renders.clear();
  unrelated.set("x");
  host.run_until_idle();
  EXPECT_EQ(renders("Row"), 0);
  EXPECT_EQ(host.text(".typed"), "x");

  selected.set(42);
  host.run_until_idle();
  EXPECT_EQ(renders("Row"), 2);
  EXPECT_EQ(host.classes(".row", 42), "row selected");
  EXPECT_EQ(host.classes(".row", 0), "row");
  // Two rows change their class: two patches, nothing else.
  auto batch = last_batch();
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_EQ(count_kind<patch::SetAttr>(batch), 2);
}

Element ReadsCell(Scope&, Cell<int> c) {
  ++probe->renders["ReadsCell"];
  return span(".reads", std::to_string(c.get()));
}

// The write marks both the root and the child, since both read the cell. If the child rendered
// once for itself and once more under its parent, its count would be 2.
TEST_F(RuntimeTest, AParentAndChildDirtyTogetherRenderOnceEach) {
  Cell<int> c;
  int root_renders = 0;
  mount([&](Scope& cx) {
    ++root_renders;
    c = cx.cell(1);
    return div(".root", {span(".top", std::to_string(c.get())), view(ReadsCell, c)});
  });
  root_renders = 0;
  m_probe.renders.clear();
  c.set(2);
  host.run_until_idle();
  EXPECT_EQ(root_renders, 1);
  EXPECT_EQ(renders("ReadsCell"), 1);
  EXPECT_EQ(host.text(".reads"), "2");
}

// ----- keyed lists

Element Item(Scope& cx, std::string name) {
  ++probe->renders["Item"];
  // State of the row's own, which shows whether a row was kept or made again: a new one starts at
  // 0.
  auto clicks = cx.cell(0);
  return div(".item",
             {span(".name", name), span(".clicks", std::to_string(clicks.get())),
              button(".hit", "hit").on_click([clicks] { clicks.set(clicks.peek() + 1); })});
}

// Shows a list of rows, each keyed by its name, so that a change of the list matches rows by name
// and not by position. The tests here keep the names in a list distinct.
class KeyedListTest : public RuntimeTest {
 protected:
  void mount_list(std::vector<std::string> initial) {
    // The list is captured by value because the lambda stays in the probe and runs at later
    // renders, when the parameter of `mount_list` is gone.
    mount([this, initial](Scope& cx) {
      names = cx.cell(initial);
      std::vector<Element> items;
      for (const auto& n : names.get()) items.push_back(view(Item, n).key(n));
      return div(".list", std::move(items));
    });
  }
  // The counts are cleared before the write, so they cover this change alone.
  void show(std::vector<std::string> next) {
    m_probe.renders.clear();
    names.set(std::move(next));
    host.run_until_idle();
  }
  Cell<std::vector<std::string>> names;
};

TEST_F(KeyedListTest, ChangesTouchOnlyTheRowsThatChanged) {
  struct Case {
    const char* what;
    std::vector<std::string> next;
    int inserts, removes, creates;
  };
  // The numbers are the fewest that can do the job. A move is an insert of a node that already
  // exists, without a remove. To reverse four rows, one can stay and the other 3 move around it;
  // to swap two neighbours, one move is enough.
  const Case cases[] = {
      {"move the last row first", {"d", "a", "b", "c"}, 1, 0, 0},
      {"swap two rows", {"a", "c", "b", "d"}, 1, 0, 0},
      {"reverse", {"d", "c", "b", "a"}, 3, 0, 0},
      {"remove one row", {"a", "c", "d"}, 0, 1, 0},
      {"insert one row", {"a", "b", "x", "c", "d"}, 1, 0, 1},
      {"same rows", {"a", "b", "c", "d"}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case mounts again and row "b" must begin at 0 clicks; a count left from the case before
    // would make the expected 1 a 2.
    mount_list({"a", "b", "c", "d"});
    host.click(".hit", 1);  // row "b" gets own state that must survive moves
    auto before = host.batches().size();
    show(c.next);

    EXPECT_EQ(host.texts(".name"), c.next);
    // With nothing to change there must be no batch, so there is none to take apart below.
    if (c.inserts + c.removes + c.creates == 0) {
      EXPECT_EQ(host.batches().size(), before);
      continue;
    }
    auto batch = last_batch();
    auto list = host.id(".list");
    // Only inserts into the list itself count, because the parts of a new row are inserted too,
    // with another parent.
    EXPECT_EQ(std::count_if(batch.begin(), batch.end(),
                            [&](const Patch& p) {
                              const auto* insert = std::get_if<patch::Insert>(&p);
                              return insert && insert->parent == list;
                            }),
              c.inserts);
    EXPECT_EQ(count_kind<patch::Remove>(batch), c.removes);
    EXPECT_EQ(count_kind<patch::CreateElement>(batch), c.creates * 4);  // div, 2 spans, button
    // Only created rows render; a moved row keeps its props and is not called again.
    EXPECT_EQ(renders("Item"), c.creates);
    auto names_now = host.texts(".name");
    auto b = std::find(names_now.begin(), names_now.end(), "b");
    // The case that removes a row removes "b", so its clicks are looked at only where it is still
    // shown.
    if (b != names_now.end()) {
      EXPECT_EQ(host.text(".clicks", static_cast<std::size_t>(b - names_now.begin())), "1");
    }
  }
}

TEST_F(KeyedListTest, RandomChangesKeepOrderAndReuseRows) {
  // The fixed seed makes a failing step come back at the same number when the test runs again.
  std::mt19937 rng(42);
  std::vector<std::string> current;
  for (int i = 0; i < 12; ++i) current.push_back("k" + std::to_string(i));
  mount_list(current);
  // Added rows are named from k100 on, away from k0 to k11, so a new row does not take the key of
  // one that is shown or was removed.
  int next_name = 100;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    auto next = current;
    switch (rng() % 4) {
      case 0:
        std::shuffle(next.begin(), next.end(), rng);
        break;
      case 1:
        if (!next.empty())
          next.erase(next.begin() + static_cast<std::ptrdiff_t>(rng() % next.size()));
        break;
      case 2:
        // The position may equal the size, so rows are also added at the end and into an empty
        // list.
        next.insert(next.begin() + static_cast<std::ptrdiff_t>(rng() % (next.size() + 1)),
                    "k" + std::to_string(next_name++));
        break;
      case 3:
        // Both positions can be the same, which leaves the list unchanged; that is a valid step
        // too.
        if (next.size() > 1) std::swap(next[rng() % next.size()], next[rng() % next.size()]);
        break;
    }
    // Remembers which node showed each name before the change. A name that is still there
    // afterwards must sit on the same node.
    std::map<std::string, NodeId> ids;
    for (std::size_t i = 0; i < current.size(); ++i)
      ids[host.text(".name", i)] = host.id(".item", i);
    show(next);
    // Fatal, because the loop below looks rows up by their position in `next`.
    ASSERT_EQ(host.texts(".name"), next);
    for (std::size_t i = 0; i < next.size(); ++i) {
      auto was = ids.find(next[i]);
      if (was != ids.end()) {
        EXPECT_EQ(host.id(".item", i), was->second) << next[i] << " was made again";
      }
    }
    current = next;
  }
}

// ----- effects

TEST_F(RuntimeTest, EffectsRunAfterTheFirstRenderAndWhenTheirCellsChange) {
  Cell<int> watched, other, derived;
  int runs = 0;
  mount([&](Scope& cx) {
    watched = cx.cell(1);
    other = cx.cell(0);
    derived = cx.cell(0);
    // Reads `watched` and writes `derived`, so a change of `watched` runs it again and the root
    // then shows ten times the value. It does not read `other`, so the last write of the test must
    // leave the count of runs at 2.
    cx.effect([&] {
      ++runs;
      derived.set(watched.get() * 10);
    });
    return div(".root", {span(".derived", std::to_string(derived.get())),
                         span(".other", std::to_string(other.get()))});
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(host.text(".derived"), "10");

  auto batches = host.batches().size();
  watched.set(2);
  host.run_until_idle();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(host.text(".derived"), "20");
  EXPECT_EQ(host.batches().size(), batches + 1);  // the effect's write joined the same batch

  other.set(5);
  host.run_until_idle();
  EXPECT_EQ(runs, 2);
}

TEST_F(RuntimeTest, AnEffectThatFeedsItselfIsStopped) {
  Cell<int> n;
  mount([&](Scope& cx) {
    n = cx.cell(0);
    // The effect reads the cell it writes, so each run asks for another. The runtime has to cut
    // the chain.
    cx.effect([&] { n.set(n.get() + 1); });
    return span(".n", std::to_string(n.get()));
  });
  // It stopped; the program is still responsive.
  EXPECT_GT(n.peek(), 1);
  // The exact limit is left open: the bounds say only that the effect ran more than once and that
  // it ended.
  EXPECT_LT(n.peek(), 1000);
}

// Here the write happens during the render itself and makes the same view due again. That `mount`
// returns at all is the main point; the node must also be in the page.
TEST_F(RuntimeTest, AViewThatFeedsItselfIsStopped) {
  mount([](Scope& cx) {
    auto n = cx.cell(0);
    n.set(n.get() + 1);
    return span(".n", std::to_string(n.get()));
  });
  EXPECT_TRUE(host.exists(".n"));
}

// ----- tasks

Element Picker(Scope& cx, Cell<std::string> chosen) {
  return button(".pick", "pick").on_click([&cx, chosen] {
    // The coroutine is a lambda without captures that is called at once with arguments. Parameters
    // live in the coroutine's frame, whereas captures would belong to the lambda object, which is
    // gone after this statement while the task still waits. The scope is passed by reference,
    // which holds because the task ends with its view.
    cx.spawn([](Scope& cx, Cell<std::string> chosen) -> Task<void> {
      probe->log.push_back("start");
      auto folder = co_await Pending<std::optional<std::string>>(
          [&](auto done) { return cx.host().pick_folder("Select", std::move(done)); });
      probe->log.push_back("after await");
      // An answer without a folder is shown as text, so a cancelled dialog differs from one that
      // is still open.
      chosen.set(folder.value_or("(cancelled)"));
    }(cx, chosen));
  });
}

TEST_F(RuntimeTest, ATaskRunsUntilItsFirstAwaitAndItsWritesShow) {
  Cell<std::string> chosen;
  mount([&](Scope& cx) {
    chosen = cx.cell(std::string());
    return div(".root", {view(Picker, chosen), span(".chosen", chosen.get())});
  });
  host.click(".pick");
  // The click has run the task up to its wait: the first entry is there, the second needs the
  // host's answer.
  EXPECT_EQ(log(), (std::vector<std::string>{"start"}));
  ASSERT_EQ(host.folder_requests().size(), 1u);
  EXPECT_EQ(host.folder_requests()[0].argument, "Select");

  host.answer_pick_folder("/home/me/blog");
  EXPECT_EQ(host.text(".chosen"), "/home/me/blog");
}

// The view leaves while the dialog is open. That ends the task where it waits and cancels the
// host's request, so the code after the wait does not run.
TEST_F(RuntimeTest, ATaskDiesAtItsAwaitWhenItsViewLeaves) {
  Cell<std::string> chosen;
  Cell<bool> show;
  mount([&](Scope& cx) {
    chosen = cx.cell(std::string());
    show = cx.cell(true);
    return div(".root",
               {show.get() ? view(Picker, chosen) : nothing(), span(".chosen", chosen.get())});
  });
  host.click(".pick");
  show.set(false);
  host.run_until_idle();

  ASSERT_EQ(host.folder_requests().size(), 1u);
  EXPECT_TRUE(host.folder_requests()[0].cancelled);
  host.complete_pick_folder(0, "/too/late");  // a late answer is dropped
  EXPECT_EQ(log(), (std::vector<std::string>{"start"}));
  EXPECT_EQ(host.text(".chosen"), "");
}

Element Sleeper(Scope& cx, int ms) {
  // An effect runs after the first render and again only when a cell it read changes. This one
  // reads none, so each sleeper starts a single task however often its parent renders.
  cx.effect([&cx, ms] {
    cx.spawn([](Host& host, int ms) -> Task<void> {
      co_await sleep_for(host, std::chrono::milliseconds(ms));
      probe->log.push_back("woke " + std::to_string(ms));
    }(cx.host(), ms));
  });
  return span(".sleeper", "");
}

// The timers are set for 300, 100 and 200 ms, not in the order in which they are due. The clock
// moves only with `advance`, so the test can stop at 99 ms, where nothing has fired, and at 100
// ms, where just the first has.
TEST_F(RuntimeTest, TimersFireInTimeOrderOnTheHostsClock) {
  Cell<bool> show;
  mount([&](Scope& cx) {
    show = cx.cell(true);
    return div(".root", {view(Sleeper, 300), view(Sleeper, 100),
                         show.get() ? view(Sleeper, 200) : nothing()});
  });
  host.advance(std::chrono::milliseconds(99));
  EXPECT_TRUE(log().empty());
  host.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(log(), (std::vector<std::string>{"woke 100"}));

  // A view that leaves stops its task's timer.
  show.set(false);
  host.run_until_idle();
  // Of the timers for 200 and 300 ms, the first went with its view and the other is left.
  EXPECT_EQ(host.pending_timers(), 1u);
  host.advance(std::chrono::seconds(1));
  EXPECT_EQ(log(), (std::vector<std::string>{"woke 100", "woke 300"}));
  EXPECT_EQ(host.pending_timers(), 0u);
}

// ----- events

Element ClickRow(Scope&) {
  return div(".row", {span(".label", "row"),
                      button(".inner", "inner").on_click([] { probe->log.push_back("inner"); }),
                      button(".stop", "stop").on_click_stop([] { probe->log.push_back("stop"); })})
      .on_click([] { probe->log.push_back("row"); });
}

// A click runs the handler of the element it hit, then those of its ancestors from the inside out.
// The outermost handler is outside the view, so this also shows that clicks cross the border
// between a view and its parent.
TEST_F(RuntimeTest, ClicksBubbleToAncestorsUntilOneStopsThem) {
  struct Case {
    const char* selector;
    std::vector<std::string> handlers;
  };
  const Case cases[] = {
      {".label", {"row"}},
      {".inner", {"inner", "row"}},
      {".stop", {"stop"}},
  };
  mount([](Scope&) {
    return div(".outer", {view(ClickRow)}).on_click([] { probe->log.push_back("outer"); });
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selector);
    log().clear();
    host.click(c.selector);
    auto expected = c.handlers;
    // The handler outside the row comes last, except when the inner button has stopped the click.
    if (expected.back() != "stop") expected.push_back("outer");
    EXPECT_EQ(log(), expected);
  }
}

TEST_F(RuntimeTest, EventsTheTreeCannotTakeAreIgnored) {
  Cell<std::string> typed;
  mount([&](Scope& cx) {
    typed = cx.cell(std::string("-"));
    return div(".root", {span(".plain", "no handlers"),
                         button(".b", "b").on_click([] { probe->log.push_back("b"); }),
                         span(".typed", typed.get())});
  });
  const PageMessage messages[] = {
      PageMessage::click(99999),                  // no such node
      PageMessage::click(host.id(".plain")),      // no handler
      PageMessage::input(host.id(".b"), "x", 1),  // the button takes no input
      PageMessage::click(0),                      // the body
  };
  // Sent as text, the way a page would send them. The click on node 0 already fails in the
  // decoder, while the others decode and find nothing to call.
  for (const auto& m : messages) host.on_page_message(encode_page_message(m));
  // A scroll event without its value does not decode, so it is dropped before the tree is asked.
  host.on_page_message(R"({"type":"event","node":1,"event":"scroll"})");
  host.run_until_idle();
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(host.text(".typed"), "-");
}

// The click is swallowed as a whole: the handler of the root around the button does not run
// either.
TEST_F(RuntimeTest, ADisabledButtonTakesNoClick) {
  mount([](Scope&) {
    return div(".root",
               {button(".b", "b").disabled(true).on_click([] { probe->log.push_back("b"); })})
        .on_click([] { probe->log.push_back("root"); });
  });
  host.click(".b");
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(host.disabled(".b"));
}

// ----- inputs

std::string upper(std::string s) {
  // The cast is needed because `toupper` is undefined for negative values other than EOF, and a
  // plain `char` outside ASCII may be negative.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(RuntimeTest, TypedTextIsNeverOverwrittenByAnOlderValue) {
  Cell<std::string> text;
  mount([&](Scope& cx) {
    text = cx.cell(std::string());
    // The handler stores something other than what was typed, so the program and the page differ
    // and a value has to be sent back.
    return div(
        ".root",
        {el("input").value(text.get()).on_input([&](const std::string& v) { text.set(upper(v)); }),
         button(".clear", "clear").on_click([&] { text.set(""); })});
  });
  host.input_queued("input", "a");
  host.run_one();  // the program sees "a" and answers "A"; the page is told later
  host.input_queued("input", "ab");
  host.run_one();  // the answer "A" arrives after "ab" was typed: the page keeps "ab"
  EXPECT_EQ(host.value("input"), "ab");

  host.run_until_idle();  // the program catches up with "ab"
  EXPECT_EQ(host.value("input"), "AB");
  EXPECT_EQ(text.peek(), "AB");

  host.click(".clear");  // a change of the program's own applies
  EXPECT_EQ(host.value("input"), "");
}

// The cell ends up with just the text the page already shows, so no value needs to be sent. The
// length next to it does change, which guarantees that there is a batch to look at.
TEST_F(RuntimeTest, TypingIntoABoundInputSendsNoEcho) {
  Cell<std::string> text;
  mount([&](Scope& cx) {
    text = cx.cell(std::string());
    return div(
        ".root",
        {el("textarea").value(text.get()).on_input([&](const std::string& v) { text.set(v); }),
         span(".len", std::to_string(text.get().size()))});
  });
  host.input("textarea", "hello");
  auto batch = last_batch();
  EXPECT_EQ(count_kind<patch::SetValue>(batch), 0);
  EXPECT_EQ(host.text(".len"), "5");
}

// ----- the page

TEST_F(RuntimeTest, NothingIsSentBeforeThePageIsReady) {
  // Keeps the host from loading the page on its own, so that the tree is rendered while no page is
  // there to take it.
  host.load_page_when_idle = false;
  m_probe.root = [](Scope&) { return div(".root", "hi"); };
  runtime.mount(ProbeRoot);
  host.run_until_idle();
  // The mount has run and the host is idle, yet nothing was sent; the load below brings the tree.
  EXPECT_TRUE(host.batches().empty());
  host.load();
  EXPECT_EQ(host.text(".root"), "hi");
}

TEST_F(RuntimeTest, EveryReadySendsTheWholeTreeAgain) {
  mount([](Scope& cx) {
    auto n = cx.cell(0);
    return div(".root", {el("input").value("kept"), span(".n", std::to_string(n.get())),
                         button(".inc", "+").on_click([n] { n.set(n.peek() + 1); })});
  });
  host.click(".inc");
  host.load();  // the web process died and the page was loaded again
  auto batch = last_batch();
  ASSERT_FALSE(batch.empty());
  // The reset comes first, so that the tree that follows is not added to what the page showed
  // before.
  EXPECT_TRUE(std::holds_alternative<patch::Reset>(batch.front()));
  EXPECT_EQ(host.text(".n"), "1");  // state lives in the program, not the page
  EXPECT_EQ(host.value("input"), "kept");
  // The button must still reach its handler after the reload, counting on from 1 and not from 0.
  host.click(".inc");
  EXPECT_EQ(host.text(".n"), "2");
}

TEST_F(RuntimeTest, FirstPaintIsReportedOnce) {
  int painted = 0;
  // Must be set before `mount`, which already loads the page.
  runtime.on_first_paint = [&] { ++painted; };
  mount([](Scope&) { return div(".root", "hi"); });
  // A second load and another message by hand follow; neither may call the function again.
  host.load();
  host.on_page_message(R"({"type":"painted"})");
  EXPECT_EQ(painted, 1);
}

// The same string goes into a text and into markup. The first shows the tags as characters; the
// second reads them as an element, so its text is just "one".
TEST_F(RuntimeTest, TextStaysTextAndOnlyHtmlSetsMarkup) {
  Cell<std::string> md;
  mount([&](Scope& cx) {
    md = cx.cell(std::string("<b>one</b>"));
    return fragment(
        {el("style", "body { color: red; }"), div(".text", md.get()), div(".html").html(md.get())});
  });
  EXPECT_EQ(host.text(".text"), "<b>one</b>");
  EXPECT_EQ(host.html(".html"), "<b>one</b>");
  EXPECT_EQ(host.text(".html"), "one");
  EXPECT_EQ(host.count("style"), 1u);
  md.set("<i>two</i>");
  host.run_until_idle();
  EXPECT_EQ(host.html(".html"), "<i>two</i>");
}

TEST_F(RuntimeTest, HandlerChangesListenAndUnlistenOnlyWhatChanged) {
  // Hides the struct of the same name within this test.
  enum class Handlers { None, Click, ClickStop, Input, Key };
  struct Case {
    Handlers from, to;
    std::vector<Patch> patches;  // for the button, whose id is `id` below
  };
  const auto with = [](Element e, Handlers h) {
    switch (h) {
      case Handlers::None:
        return e;
      case Handlers::Click:
        return std::move(e).on_click([] {});
      case Handlers::ClickStop:
        return std::move(e).on_click_stop([] {});
      case Handlers::Input:
        return std::move(e).on_input([](const std::string&) {});
      case Handlers::Key:
        return std::move(e).on_key([](const std::string&) {});
    }
    // Every enumerator returns inside the switch; this line covers the path after it, which the
    // compiler may still consider reachable.
    return e;
  };
  const NodeId id = 2;  // the root div is 1
  // Whole batches are compared, so the order counts: going from input to click listens to the new
  // event before it lets go of the old one. Changing only whether a click stops takes one new
  // listen with the other flag and no unlisten.
  const Case cases[] = {
      {Handlers::None, Handlers::Click, {patch::Listen{id, PageEvent::Click, false}}},
      {Handlers::Click, Handlers::ClickStop, {patch::Listen{id, PageEvent::Click, true}}},
      {Handlers::ClickStop, Handlers::None, {patch::Unlisten{id, PageEvent::Click}}},
      {Handlers::None, Handlers::Input, {patch::Listen{id, PageEvent::Input, false}}},
      {Handlers::Input,
       Handlers::Click,
       {patch::Listen{id, PageEvent::Click, false}, patch::Unlisten{id, PageEvent::Input}}},
      {Handlers::None, Handlers::Key, {patch::Listen{id, PageEvent::Key, false}}},
      {Handlers::Key, Handlers::None, {patch::Unlisten{id, PageEvent::Key}}},
  };
  for (const auto& c : cases) {
    // The distance from the start of the array is the index of the case, which names it in a
    // failure.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    // A host and a runtime of its own for each case make the node ids start over, so the button is
    // node 2 each time.
    HeadlessHost page;
    Runtime rt(page);
    Cell<Handlers> handlers;
    m_probe.root = [&](Scope& cx) {
      handlers = cx.cell(c.from);
      return div(".root", {with(button(".b", "b"), handlers.get())});
    };
    rt.mount(ProbeRoot);
    page.run_until_idle();
    ASSERT_EQ(page.id(".b"), id);
    handlers.set(c.to);
    page.run_until_idle();
    EXPECT_EQ(decode_batch(page.batches().back()), c.patches);
  }
}

TEST_F(RuntimeTest, AKeyPressedInAnElementReachesItsKeyHandlerOnly) {
  mount([](Scope&) {
    return div(".root", {el("input.field").on_key([](const std::string& key) {
                           probe->log.push_back("field " + key);
                         }),
                         button(".plain", "no keys")})
        .on_key([](const std::string& key) { probe->log.push_back("root " + key); });
  });
  host.press(".field", "Escape");
  // The button has no key handler, and the key must not go on to the root's, so this press logs
  // nothing.
  host.press(".plain", "Enter");
  host.press(".root", "ArrowDown");
  EXPECT_EQ(log(), (std::vector<std::string>{"field Escape", "root ArrowDown"}))
      << "a key goes to the element that has the focus, not to its ancestors";
  EXPECT_TRUE(host.focused(".root"));
}

TEST_F(RuntimeTest, FocusAndRevealAreAskedOnceEachAfterTheNodeIsInThePage) {
  Cell<std::uint64_t> focus;
  Cell<bool> reveal;
  Cell<int> other;
  mount([&](Scope& cx) {
    focus = cx.cell(std::uint64_t{1});
    reveal = cx.cell(false);
    other = cx.cell(0);
    return div(".root", {el("input.field").focus(focus.get()),
                         div(".row", std::to_string(other.get())).reveal(reveal.get())});
  });
  auto batch = last_batch();
  ASSERT_EQ(count_kind<patch::Focus>(batch), 1);
  EXPECT_TRUE(std::holds_alternative<patch::Focus>(batch.back()))
      << "after the insert that puts the new field in the page";
  EXPECT_TRUE(host.focused(".field"));

  struct Step {
    std::function<void()> change;
    int focuses;
    int reveals;
  };
  // A focus is asked for when its number changes to another one that is not 0: going from 1 to 2
  // asks, going to 0 does not. A reveal is asked for when it turns from false to true, so it is
  // silent while it stays true and asks again once it has been false in between.
  const Step steps[] = {
      {[&] { other.set(1); }, 0, 0},
      {[&] { reveal.set(true); }, 0, 1},
      {[&] { other.set(2); }, 0, 0},
      {[&] { focus.set(2); }, 1, 0},
      // Each step changes the text too, so that it sends a batch.
      {[&] {
         focus.set(0);
         other.set(3);
       },
       0, 0},
      {[&] {
         reveal.set(false);
         other.set(4);
       },
       0, 0},
      {[&] { reveal.set(true); }, 0, 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(static_cast<int>(&step - steps));
    step.change();
    host.run_until_idle();
    // Takes the newest batch whatever sent it; a step without one would be judged by the batch of
    // the step before.
    batch = last_batch();
    EXPECT_EQ(count_kind<patch::Focus>(batch), step.focuses);
    EXPECT_EQ(count_kind<patch::Reveal>(batch), step.reveals);
  }
  EXPECT_TRUE(host.revealed(".row"));
}

TEST_F(RuntimeTest, TheBodyClassFollowsTheTreeAndComesBackAfterAReload) {
  // Where the class is declared: nowhere, inside a nested element, or in a view.
  Cell<int> where;
  Cell<std::string> theme;
  mount([&](Scope& cx) {
    where = cx.cell(0);
    theme = cx.cell(std::string("dark"));
    const std::string t = theme.get();
    // The class moves between two places while the spans around it stay, so that a node rendered
    // by mistake would show between them. The unary plus turns the lambda into a plain function
    // pointer, as views are plain functions.
    return div(".root",
               {
                   span(".first", "first"),
                   where.get() == 1 ? div(".box", {body_class(t)}) : nothing(),
                   where.get() == 2 ? view(
                                          +[](Scope&, std::string c) { return body_class(c); }, t)
                                    : nothing(),
                   span(".last", "last"),
               });
  });
  EXPECT_EQ(host.body_class(), std::nullopt);
  EXPECT_EQ(host.text(".root"), "firstlast");

  where.set(1);
  host.run_until_idle();
  EXPECT_EQ(host.body_class(), "dark");
  EXPECT_EQ(host.text(".root"), "firstlast") << "it renders no node";
  // The element that declares the class stays and only the name changes, which must reach the page
  // too.
  theme.set("light");
  host.run_until_idle();
  EXPECT_EQ(host.body_class(), "light");

  where.set(2);  // its element leaves the page, the view's class arrives
  host.run_until_idle();
  // One declaration leaves and another arrives in the same render. The departure must not clear
  // the class that the arrival has set.
  EXPECT_EQ(host.body_class(), "light");
  host.load();  // the web process died and the page was loaded again
  EXPECT_EQ(host.body_class(), "light");
  EXPECT_EQ(host.texts(".root span"), (std::vector<std::string>{"first", "last"}));

  where.set(0);
  host.run_until_idle();
  // With no declaration left the page has no class of the program's, as at the start.
  EXPECT_EQ(host.body_class(), std::nullopt);
}

TEST_F(RuntimeTest, AViewMayRenderSeveralOrNoTopLevelNodes) {
  Cell<int> shape;
  mount([&](Scope& cx) {
    shape = cx.cell(0);
    // The view sits between two fixed spans and renders none, one or two nodes, depending on its
    // prop.
    return div(".root", {span(".first", "first"),
                         view(
                             +[](Scope&, int s) -> Element {
                               if (s == 0) return nothing();
                               if (s == 1) return div(".a", "a");
                               return fragment({div(".b", "b"), div(".a", "a")});
                             },
                             shape.get()),
                         span(".last", "last")});
  });
  EXPECT_EQ(host.texts(".root span"), (std::vector<std::string>{"first", "last"}));
  // The view had no node that could mark its place, yet the two new ones must land between the
  // spans and in their own order.
  shape.set(2);
  host.run_until_idle();
  EXPECT_EQ(host.texts(".root div"), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(host.text(".root"), "firstbalast");
  // From two nodes to one: "b" goes and "a" stays between the spans.
  shape.set(1);
  host.run_until_idle();
  EXPECT_EQ(host.text(".root"), "firstalast");
  // Back to no node at all, which must take the last one out and leave the spans alone.
  shape.set(0);
  host.run_until_idle();
  EXPECT_EQ(host.text(".root"), "firstlast");
}

}  // namespace
}  // namespace quillmoor::test
