#include "screens/generation_run.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "screens/notice.h"
#include "screens/widgets.h"
#include "ui/timer.h"

namespace quillmoor {

namespace {

using namespace std::chrono_literals;

// Lives in the frame of the task that runs a generation, so it also sees the end of a
// generation whose task was destroyed at an await.
class Running {
 public:
  Running(AppState state, std::shared_ptr<Generation> generation)
      : m_state(std::move(state)), m_generation(std::move(generation)) {
    m_state.generating.set(true);
  }
  ~Running() {
    m_state.generating.set(false);
    // Destroyed before its end without a Cancel: the panel that ran it has gone.
    if (!m_generation->ended && !m_generation->cancelled)
      show_notice(m_state, Notice{.text = "Generation cancelled.", .actions = {}});
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  AppState m_state;
  std::shared_ptr<Generation> m_generation;
};

Task<void> run_generation(AppState state, GenerationCells cells,
                          std::shared_ptr<Generation> generation) {
  const Running running(state, generation);
  Task<void> flow = std::move(generation->flow);
  co_await flow;
  generation->ended = true;
  cells.running.set(nullptr);
}

Task<void> count_seconds(Host& host, Cell<int> seconds) {
  for (;;) {
    co_await sleep_for(host, 1s);
    seconds.set(seconds.peek() + 1);
  }
}

Element GenerationProgress(Scope& cx, AppState state, GenerationCells cells,
                           std::shared_ptr<Generation> generation) {
  auto seconds = cx.cell(0);
  // Reads no cell, so it runs once: the generation and its clock live as long as this view.
  cx.effect([&cx, state, cells, generation, seconds] {
    cx.spawn(run_generation(state, cells, generation));
    cx.spawn(count_seconds(cx.host(), seconds));
  });
  return div(".generation-progress",
             {
                 span(".generation-elapsed", fmt::format("{} s", seconds.get())),
                 button(".btn-small.btn-cancel", "Cancel").on_click([cells, generation] {
                   // Nothing is written from here on: the task goes with this view.
                   generation->cancelled = true;
                   cells.status_msg.set("Cancelled.");
                   cells.generating.set(false);
                   cells.running.set(nullptr);
                 }),
             });
}

}  // namespace

void start_generation(const GenerationCells& cells, Task<void> flow) {
  auto generation = std::make_shared<Generation>();
  generation->flow = std::move(flow);
  cells.running.set(std::move(generation));
}

Element generation_progress(const AppState& state, const GenerationCells& cells) {
  const std::shared_ptr<Generation>& generation = cells.running.get();
  if (!generation) return nothing();
  return view(GenerationProgress, state, cells, generation)
      .key(fmt::format("{}", fmt::ptr(generation.get())));
}

void explain_failure(const AppState& state, Provider provider, const RequestError& error) {
  if (error.failure == RequestFailure::KeyRejected) {
    show_notice(state, Notice{.text = "The provider rejected the API key.",
                              .actions = {{.label = "Open Settings",
                                           .run = [state] { state.show_settings.set(true); }}}});
  } else if (error.failure == RequestFailure::Unreachable) {
    show_notice(state, Notice{.text = fmt::format("Could not reach {}: {}", provider_name(provider),
                                                  error.reason),
                              .actions = {}});
  }
}

void report_failed_request(const AppState& state, Provider provider, Notifier& notifier,
                           const Cell<std::string>& status_msg, const RequestError& error) {
  status_msg.set("Error: " + error.text);
  explain_failure(state, provider, error);
  notifier.notify_unfocused(kGenerationFailed);
}

}  // namespace quillmoor
