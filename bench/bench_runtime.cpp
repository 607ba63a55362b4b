// Cost of one update of a 10,000-row list: the write of a cell, the render pass, the diff
// and the encoding of the batch, as the UI thread pays it.
//
//   UnrelatedCell   a cell that only a sibling of the list reads changes: the list and its
//                   rows must not be visited at all.
//   ListRerender    the list itself renders again (its parent passed a new prop) while no
//                   row's props change: every row is compared and skipped.
//   SelectionChange the selected row changes: two rows render again, two class patches.

#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "ui/view.h"

namespace quillmoor {
namespace {

constexpr int kRows = 10'000;

class BenchHost final : public Host {
 public:
  void post(std::function<void()> work) override { m_queue.push_back(std::move(work)); }
  void send_to_page(std::string batch) override { bytes += batch.size(); }
  void copy_text(std::string) override {}
  Cancel prefers_light_scheme(std::function<void(std::optional<bool>)>) override { return {}; }
  Cancel pick_folder(std::string, std::function<void(std::optional<std::string>)>) override {
    return {};
  }
  Cancel start_timer(std::chrono::milliseconds, std::function<void()>) override { return {}; }

  void run_until_idle() {
    while (!m_queue.empty()) {
      auto work = std::move(m_queue.front());
      m_queue.pop_front();
      work();
    }
  }
  std::size_t bytes = 0;

 private:
  std::deque<std::function<void()>> m_queue;
};

struct RowData {
  std::string file_name;
  std::string title;
  std::string date;
  bool operator==(const RowData&) const = default;
};

struct Cells {
  Cell<std::vector<RowData>> rows;
  Cell<int> selected;
  Cell<int> unrelated;
  Cell<int> list_prop;
} cells;

Element Row(Scope&, RowData row, bool is_selected) {
  return div(is_selected ? ".post-item.selected" : ".post-item",
             {div(".post-item-title", row.title), div(".post-item-date", row.date)})
      .on_click([] {});
}

Element List(Scope&, Cell<std::vector<RowData>> rows, Cell<int> selected, int /*prop*/) {
  std::vector<Element> items;
  items.reserve(rows.get().size());
  int i = 0;
  for (const auto& row : rows.get()) {
    items.push_back(view(Row, row, i == selected.get()).key(row.file_name));
    ++i;
  }
  return div(".panel.panel-left", std::move(items));
}

Element Sidebar(Scope&, Cell<int> unrelated) {
  return span(".status-msg", std::to_string(unrelated.get()));
}

Element Root(Scope& cx) {
  std::vector<RowData> rows;
  for (int i = 0; i < kRows; ++i)
    rows.push_back(
        {"post-" + std::to_string(i) + ".md", "Post number " + std::to_string(i), "2026-01-01"});
  cells.rows = cx.cell(std::move(rows));
  cells.selected = cx.cell(0);
  cells.unrelated = cx.cell(0);
  cells.list_prop = cx.cell(0);
  return div(".layout", {view(Sidebar, cells.unrelated),
                         view(List, cells.rows, cells.selected, cells.list_prop.get())});
}

template <class Change>
void run(benchmark::State& state, Change change) {
  BenchHost host;
  Runtime runtime(host);
  runtime.mount(Root);
  host.on_page_message(R"({"type":"ready"})");
  host.run_until_idle();
  auto before = runtime.stats();
  int i = 0;
  for (auto _ : state) {
    change(++i);
    host.run_until_idle();
  }
  auto after = runtime.stats();
  auto n = static_cast<double>(state.iterations());
  state.counters["renders/op"] = static_cast<double>(after.renders - before.renders) / n;
  state.counters["patches/op"] = static_cast<double>(after.patches - before.patches) / n;
}

void UnrelatedCell(benchmark::State& state) {
  run(state, [](int i) { cells.unrelated.set(i); });
}

void ListRerender(benchmark::State& state) {
  run(state, [](int i) { cells.list_prop.set(i); });
}

void SelectionChange(benchmark::State& state) {
  run(state, [](int i) { cells.selected.set(i % kRows); });
}

BENCHMARK(UnrelatedCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(ListRerender)->Unit(benchmark::kMicrosecond);
BENCHMARK(SelectionChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmoor

BENCHMARK_MAIN();
