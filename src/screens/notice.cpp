#include "screens/notice.h"

#include <utility>

#include "ui/timer.h"

namespace quillmoor {
namespace {

Task<void> expire(Host& host, Cell<std::optional<Notice>> notice, std::uint64_t serial) {
  co_await sleep_for(host, kNoticeLifetime);
  const auto& current = notice.peek();
  if (current && current->serial == serial) notice.set(std::nullopt);
}

}  // namespace

void show_notice(const AppState& state, Notice notice) {
  // Serials only need to differ between notices of one run: compare by them, so that the
  // same text shown again is a new notice with a fresh lifetime.
  static std::uint64_t last_serial = 0;
  notice.serial = ++last_serial;
  if (notice.actions.size() > 2) notice.actions.resize(2);
  state.notice.set(std::move(notice));
}

void clear_notice(const AppState& state) {
  state.notice.set(std::nullopt);
}

Element NoticeArea(Scope& cx, Cell<std::optional<Notice>> notice) {
  cx.effect([&cx, notice] {
    const auto& current = notice.get();
    if (current && !current->sticky) cx.spawn(expire(cx.host(), notice, current->serial));
  });

  const auto& current = notice.get();
  if (!current) return nothing();

  std::vector<Element> kids;
  kids.push_back(span(".notice-text", current->text));
  for (const NoticeAction& action : current->actions)
    kids.push_back(button(".notice-action", action.label).on_click([notice, run = action.run] {
      notice.set(std::nullopt);
      if (run) run();
    }));
  kids.push_back(button(".notice-close", "✕").attr("title", "Dismiss").on_click([notice] {
    notice.set(std::nullopt);
  }));
  return div(".notice", std::move(kids)).attr("role", "status");
}

}  // namespace quillmoor
