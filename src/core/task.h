#pragma once

// Coroutines for the UI thread.
//
// `Task<T>` is a lazy coroutine: it starts when it is awaited (or started by its owner)
// and hands its result to whoever awaits it. Destroying a `Task` that has not finished
// destroys its frame at the point where it is suspended; every awaiter in that frame is
// destroyed with it, and `Pending` below cancels its operation in its destructor. This is
// how a view's tasks die with the view: nothing after the current await runs, and the
// late result of the abandoned operation is dropped.
//
// `Pending<T>` adapts a callback-style operation (an HTTP request, a dialog, a script
// evaluation) to `co_await`. The operation must call its completion callback on the UI
// thread, at most once.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quillmoor {

template <class T>
class Task;

namespace detail {

struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::function<void()> on_done;
  std::exception_ptr exception;

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto& p = h.promise();
      if (p.continuation) return p.continuation;
      if (p.on_done) {
        // The owner may destroy this (now suspended) frame from inside on_done.
        auto done = std::move(p.on_done);
        done();
      }
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { exception = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  T take() {
    if (exception) std::rethrow_exception(exception);
    return std::move(*value);
  }
};

template <>
struct Promise<void> : PromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    if (exception) std::rethrow_exception(exception);
  }
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::Promise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) noexcept : m_handle(h) {}
  Task(Task&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(m_handle); }
  bool done() const { return m_handle && m_handle.done(); }

  // Awaiting a task runs it and yields its result.
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
    m_handle.promise().continuation = awaiting;
    return m_handle;
  }
  T await_resume() { return m_handle.promise().take(); }

  // Starts a task that nobody awaits. `on_done` runs on the thread that finishes the
  // task, after its last step; it may destroy this Task. An exception that escaped the
  // task is available through `rethrow_if_failed`.
  void start(std::function<void()> on_done = {}) {
    m_handle.promise().on_done = std::move(on_done);
    m_handle.resume();
  }

  void rethrow_if_failed() const {
    if (m_handle && m_handle.promise().exception) std::rethrow_exception(m_handle.promise().exception);
  }

  // Only for a finished task: its result.
  T result() { return m_handle.promise().take(); }

 private:
  void reset() {
    if (m_handle) std::exchange(m_handle, {}).destroy();
  }
  Handle m_handle;
};

namespace detail {
template <class T>
Task<T> Promise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline Task<void> Promise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
}  // namespace detail

// Cancels an operation that has not completed. After it returns, the operation's
// completion callback must not be called (or, if it still is, its result is dropped).
using Cancel = std::function<void()>;

// Awaitable for an operation that completes through a callback.
//   co_await Pending<bool>([&](auto complete) { start_op(complete); return cancel_fn; });
// `start` receives the completion callback and returns a Cancel (may be empty).
template <class T>
class [[nodiscard]] Pending {
 public:
  using Complete = std::function<void(T)>;
  using Start = std::function<Cancel(Complete)>;

  explicit Pending(Start start) : m_start(std::move(start)) {}
  Pending(Pending&&) noexcept = default;
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
  Pending& operator=(Pending&&) = delete;

  ~Pending() {
    if (m_state && m_state->waiting) {
      // Abandoned while the operation runs: forget the waiter, then cancel.
      m_state->waiting = {};
      m_state->abandoned = true;
      if (m_cancel) m_cancel();
    }
  }

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> h) {
    m_state = std::make_shared<State>();
    m_state->starting = true;
    std::weak_ptr<State> weak = m_state;
    m_cancel = m_start([weak](T value) {
      auto state = weak.lock();
      if (!state || state->abandoned || state->result) return;
      state->result.emplace(std::move(value));
      if (state->starting) return;  // completed inside start: await_suspend resumes
      if (auto waiter = std::exchange(state->waiting, {})) waiter.resume();
    });
    m_state->starting = false;
    if (m_state->result) return false;
    m_state->waiting = h;
    return true;
  }

  T await_resume() { return std::move(*m_state->result); }

 private:
  struct State {
    std::optional<T> result;
    std::coroutine_handle<> waiting;
    bool starting = false;
    bool abandoned = false;
  };
  Start m_start;
  Cancel m_cancel;
  std::shared_ptr<State> m_state;
};

}  // namespace quillmoor
