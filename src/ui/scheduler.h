#pragma once

// The runtime's scheduling: who read which cell, which views and effects are due, and the
// flush that renders the due views (parents first) and runs the due effects until nothing
// is left, once per posted turn of the UI loop. Also the life of a mounted view: its own
// cells, effects and tasks. What a render does to the tree is the reconciler's business.

#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/executor.h"
#include "core/task.h"
#include "ui/view.h"

namespace quillmoor::detail {

// Logs a problem of the runtime or of a view it runs.
void log_problem(std::string_view what);

// Runs `f`; an exception it throws is logged as a failure of `what` and goes no further.
template <class F>
void guarded(std::string_view what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log_problem(std::string(what) + " failed: " + e.what());
  } catch (...) {
    log_problem(std::string(what) + " failed");
  }
}

class Scheduler;
struct Node;

// Something that re-runs when a cell it read changes: a view or an effect.
class Observer {
 public:
  Observer() = default;
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  virtual ~Observer() { forget_reads(); }

  virtual void invalidate() = 0;

  void read(const std::shared_ptr<CellBase>& slot) {
    if (slot->readers.insert(this).second) m_reads.push_back(slot);
  }
  void forget_reads() {
    for (auto& slot : m_reads) slot->readers.erase(this);
    m_reads.clear();
  }

  bool dirty = false;
  bool disposed = false;

 private:
  std::vector<std::shared_ptr<CellBase>> m_reads;
};

class EffectState final : public Observer, public std::enable_shared_from_this<EffectState> {
 public:
  EffectState(Scheduler& scheduler, std::function<void()> f)
      : fn(std::move(f)), m_scheduler(scheduler) {}
  void invalidate() override;

  std::function<void()> fn;  // the latest one the view declared

 private:
  Scheduler& m_scheduler;
};

// A mounted view: its place in the tree, its props, and what lives as long as it does.
class ViewState final : public Observer, public std::enable_shared_from_this<ViewState> {
 public:
  ViewState(Scheduler& scheduler, Node& n, std::shared_ptr<ViewDesc> d, int view_depth)
      : node(&n), desc(std::move(d)), depth(view_depth), m_scheduler(scheduler) {}
  ~ViewState() override { dispose(); }

  void invalidate() override;
  // Gives the view the Scope its renders, handlers and tasks use.
  void open_scope(RuntimeImpl* runtime) { scope.emplace(Scope(runtime, weak_from_this())); }
  void start_task(Task<void> task);
  // Ends the view's life: its tasks are destroyed at their awaits, its effects stop and its
  // cells die (handles elsewhere still read them; writes are ignored).
  void dispose();

  struct TaskSlot {
    Task<void> task;
    bool starting = true;  // inside Task::start: the slot must outlive that call
    bool finished = false;
  };

  Node* node;
  std::shared_ptr<ViewDesc> desc;
  int depth;
  std::optional<Scope> scope;
  std::vector<std::shared_ptr<CellBase>> cells;        // own cells, by call order
  std::vector<std::shared_ptr<CellBase>> loose_cells;  // made outside a render
  std::vector<std::shared_ptr<EffectState>> effects;   // by call order
  std::list<TaskSlot> tasks;
  // The shortcut handlers and close guards of the last render; the runtime holds weak
  // references to them.
  std::vector<std::shared_ptr<void>> page_hooks;
  std::size_t cell_cursor = 0;
  std::size_t effect_cursor = 0;
  bool rendering = false;

 private:
  Scheduler& m_scheduler;
};

class Scheduler {
 public:
  // `rerender` renders a due view on its own; `flushed` runs after every posted flush.
  Scheduler(Executor& executor, std::function<void(ViewState&)> rerender,
            std::function<void()> flushed)
      : m_executor(executor), m_rerender(std::move(rerender)), m_flushed(std::move(flushed)) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // The view or effect whose reads subscribe it, if any.
  Observer* current() const { return m_current; }

  void queue_view(std::weak_ptr<ViewState> v);
  void queue_effect(std::weak_ptr<EffectState> e);

  // Renders every dirty view and runs every due effect until nothing is left to do.
  void flush();

  // Runs `f` as part of a flush: the writes it makes are done by the flush that follows,
  // not by one posted for them.
  template <class F>
  void within_flush(F&& f) {
    const bool was = m_flushing;
    m_flushing = true;
    f();
    m_flushing = was;
  }

  // Sets the observer that reads subscribe, for the life of the guard.
  class CurrentGuard {
   public:
    CurrentGuard(Scheduler& s, Observer* o) : m_scheduler(s), m_saved(s.m_current) {
      s.m_current = o;
    }
    ~CurrentGuard() { m_scheduler.m_current = m_saved; }
    CurrentGuard(const CurrentGuard&) = delete;
    CurrentGuard& operator=(const CurrentGuard&) = delete;

   private:
    Scheduler& m_scheduler;
    Observer* m_saved;
  };

 private:
  void schedule();
  void render_dirty_views();
  void run_dirty_effects();

  Executor& m_executor;
  std::function<void(ViewState&)> m_rerender;
  std::function<void()> m_flushed;
  std::shared_ptr<char> m_alive = std::make_shared<char>();
  Observer* m_current = nullptr;
  std::vector<std::weak_ptr<ViewState>> m_dirty_views;
  std::vector<std::weak_ptr<EffectState>> m_dirty_effects;
  bool m_flush_posted = false;
  bool m_flushing = false;
};

}  // namespace quillmoor::detail
