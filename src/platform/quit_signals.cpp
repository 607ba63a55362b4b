/*
 * Turns the first termination signal into one run of the quit callback on the main loop. The
 * constructor adds a GLib source for each signal not already ignored. When one fires, `on_signal`
 * records it, removes every source and restores the defaults, and only then runs the callback.
 */
#include "platform/quit_signals.h"

#include <glib-unix.h>
#include <glib.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <utility>

#include "platform/guarded_call.h"

namespace quillmoor {

// Owned by its GLib source, whose destroy notify deletes it; `m_watches` only borrows the pointer.
struct QuitSignals::Watch {
  QuitSignals* owner;
  int signal;
  const char* name;
  guint source = 0;
};

namespace {

struct Watched {
  int signal;
  const char* name;
};
constexpr Watched kWatched[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// With a null new action `sigaction` only queries; a failed query counts as not ignored.
bool ignored(int signal) {
  struct sigaction current {};
  return ::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void restore_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> quit) : m_quit(std::move(quit)) {
  for (const Watched& watched : kWatched) {
    if (ignored(watched.signal)) continue;
    auto* watch = new Watch{.owner = this, .signal = watched.signal, .name = watched.name};
    watch->source =
        g_unix_signal_add_full(G_PRIORITY_HIGH, watched.signal, &QuitSignals::on_signal, watch,
                               [](gpointer data) { delete static_cast<Watch*>(data); });
    m_watches.push_back(watch);
  }
}

QuitSignals::~QuitSignals() {
  stop_watching();
}

void QuitSignals::stop_watching() {
  // Removing a source frees its Watch, so the signals are taken first.
  std::vector<std::pair<int, guint>> sources;
  // Emptying `m_watches` first makes a second call, as from the destructor after a signal, do
  // nothing instead of removing stale source ids.
  for (const Watch* watch : std::exchange(m_watches, {}))
    sources.emplace_back(watch->signal, watch->source);
  for (const auto& [signal, source] : sources) {
    g_source_remove(source);
    // GLib leaves the signal to its default once no source watches it; said here too, so
    // that this holds whatever GLib does.
    restore_default(signal);
  }
}

int QuitSignals::on_signal(void* data) {
  auto* watch = static_cast<Watch*>(data);
  QuitSignals& self = *watch->owner;
  self.m_received = watch->signal;
  spdlog::info("Quitting on {}", watch->name);
  self.stop_watching();
  guarded_call("Quitting", self.m_quit);
  // `stop_watching` has already removed this source, so the value cannot keep it going.
  return G_SOURCE_CONTINUE;
}

}  // namespace quillmoor
