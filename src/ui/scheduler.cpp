#include "ui/scheduler.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <string>
#include <utility>

namespace quillmoor::detail {

namespace {

// Render and effect rounds of one flush. Views or effects that keep writing cells they read
// would otherwise loop for ever; past this the remaining work is dropped and logged.
constexpr int kMaxRounds = 100;

}  // namespace

void log_problem(std::string_view what) {
  spdlog::error("The view runtime: {}", what);
}

// ----- views and effects

void EffectState::invalidate() {
  if (dirty || disposed) return;
  dirty = true;
  m_scheduler.queue_effect(weak_from_this());
}

void ViewState::invalidate() {
  if (dirty || disposed) return;
  dirty = true;
  m_scheduler.queue_view(weak_from_this());
}

void ViewState::start_task(Task<void> task) {
  auto it = tasks.insert(tasks.end(), TaskSlot{std::move(task)});
  Scheduler::CurrentGuard guard(m_scheduler, nullptr);
  it->task.start([this, it] {
    guarded("a task", [&] { it->task.rethrow_if_failed(); });
    it->finished = true;
    // Dropping the finished task destroys its frame, which is suspended at its end.
    if (!it->starting) tasks.erase(it);
  });
  it->starting = false;
  if (it->finished) tasks.erase(it);
}

void ViewState::dispose() {
  if (disposed) return;
  disposed = true;
  dirty = false;
  forget_reads();
  tasks.clear();
  page_hooks.clear();
  for (auto& e : effects) {
    e->disposed = true;
    e->forget_reads();
  }
  effects.clear();
  for (auto& c : cells)
    if (c) {
      c->runtime = nullptr;
      c->release();
    }
  for (auto& c : loose_cells) {
    c->runtime = nullptr;
    c->release();
  }
  cells.clear();
  loose_cells.clear();
}

// ----- the scheduler

void Scheduler::queue_view(std::weak_ptr<ViewState> v) {
  m_dirty_views.push_back(std::move(v));
  schedule();
}

void Scheduler::queue_effect(std::weak_ptr<EffectState> e) {
  m_dirty_effects.push_back(std::move(e));
  schedule();
}

void Scheduler::schedule() {
  if (m_flushing || m_flush_posted) return;
  m_flush_posted = true;
  m_executor.post([this, alive = std::weak_ptr<char>(m_alive)] {
    if (alive.expired()) return;
    m_flush_posted = false;
    flush();
    m_flushed();
  });
}

// Each round renders the views dirty at its start (parents first) or, when none are, runs
// the due effects; their writes feed the next round.
void Scheduler::flush() {
  if (m_flushing) return;
  m_flushing = true;
  for (int round = 0; !m_dirty_views.empty() || !m_dirty_effects.empty(); ++round) {
    if (round == kMaxRounds) {
      log_problem(
          "views or effects keep changing the cells they read; the rest of this update is "
          "dropped");
      m_dirty_views.clear();
      m_dirty_effects.clear();
      break;
    }
    if (!m_dirty_views.empty()) {
      render_dirty_views();
    } else {
      run_dirty_effects();
    }
  }
  m_flushing = false;
}

void Scheduler::render_dirty_views() {
  std::vector<std::shared_ptr<ViewState>> due;
  for (auto& weak : std::exchange(m_dirty_views, {}))
    if (auto v = weak.lock(); v && v->dirty && !v->disposed) due.push_back(std::move(v));
  // Parents first: a parent's render that re-renders a child clears the child's mark.
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a->depth < b->depth; });
  for (auto& v : due)
    if (v->dirty && !v->disposed) m_rerender(*v);
}

void Scheduler::run_dirty_effects() {
  for (auto& weak : std::exchange(m_dirty_effects, {})) {
    auto e = weak.lock();
    if (!e || !e->dirty || e->disposed) continue;
    e->dirty = false;
    e->forget_reads();
    CurrentGuard guard(*this, e.get());
    guarded("an effect", [&] { e->fn(); });
  }
}

}  // namespace quillmoor::detail
