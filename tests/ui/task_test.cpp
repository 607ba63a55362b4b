/*
 * Drives coroutine tasks by hand, without an event loop, to pin down how they start, suspend,
 * finish, cancel and fail. An operation hands its completion callback to the test, which calls it
 * to resume the coroutine chain waiting on it. Tasks are lazy, so start() has to come before the
 * completion is called.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/task.h"

namespace quillmoor::test {
namespace {

// A callback operation the test completes by hand.
struct Operation {
  std::function<void(int)> complete;
  int starts = 0;
  int cancels = 0;
  // When set, cancelling also calls the completion, as some dialogs do when closed.
  bool complete_on_cancel = false;

  Pending<int> run() {
    // The lambdas capture this, so the Operation must outlive the tasks that await it. Until the
    // task starts, complete is empty and calling it would throw.
    return Pending<int>([this](Pending<int>::Complete done) -> Cancel {
      ++starts;
      complete = std::move(done);
      return [this] {
        ++cancels;
        if (complete_on_cancel) complete(-1);
      };
    });
  }
};

Task<int> add_one(Operation& op) {
  // co_await binds tighter than +, so completing with 41 returns 42.
  co_return co_await op.run() + 1;
}

Task<void> record(Operation& op, std::vector<std::string>& log) {
  log.push_back("before");
  int v = co_await add_one(op);
  log.push_back("got " + std::to_string(v));
}

TEST(Task, RunsToItsFirstAwaitThenResumesWithTheResult) {
  Operation op;
  std::vector<std::string> log;
  bool done = false;
  auto task = record(op, log);
  EXPECT_TRUE(log.empty());  // lazy until started
  task.start([&] { done = true; });
  EXPECT_EQ(log, (std::vector<std::string>{"before"}));
  EXPECT_FALSE(done);

  op.complete(41);
  EXPECT_EQ(log, (std::vector<std::string>{"before", "got 42"}));
  EXPECT_TRUE(done);
  EXPECT_TRUE(task.done());
}

TEST(Task, DestroyedAtItsAwaitCancelsTheOperationAndDropsALateResult) {
  for (bool complete_on_cancel : {false, true}) {
    SCOPED_TRACE(complete_on_cancel);
    Operation op;
    op.complete_on_cancel = complete_on_cancel;
    std::vector<std::string> log;
    {
      // Leaving this block destroys record while it is suspended inside add_one, so cancellation
      // has to reach the nested await. With complete_on_cancel, the -1 arrives during that
      // destruction and must not log "got 0".
      auto task = record(op, log);
      task.start();
    }
    EXPECT_EQ(op.cancels, 1);
    op.complete(1);  // late: nobody is waiting any more
    EXPECT_EQ(log, (std::vector<std::string>{"before"}));
  }
}

TEST(Task, AnOperationThatCompletesAtOnceDoesNotSuspend) {
  auto task = []() -> Task<int> {
    co_return co_await Pending<int>([](auto done) -> Cancel {
      done(7);
      return {};
    });
  }();
  task.start();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), 7);
}

TEST(Task, ASecondCompletionIsIgnored) {
  Operation op;
  int results = 0;
  // State comes in as reference parameters because captures would die with the temporary lambda,
  // before the coroutine resumes.
  auto task = [](Operation& op, int& results) -> Task<void> {
    co_await op.run();
    ++results;
  }(op, results);
  task.start();
  auto complete = op.complete;
  complete(1);
  complete(2);
  EXPECT_EQ(results, 1);
  EXPECT_EQ(op.cancels, 0);  // a finished operation is not cancelled
}

Task<int> failing() {
  throw std::runtime_error("boom");
  // Unreachable, but it makes this a coroutine; otherwise the exception would escape from the call
  // itself.
  co_return 0;
}

TEST(Task, AnExceptionReachesTheAwaiterOrTheOwner) {
  auto outer = []() -> Task<std::string> {
    try {
      co_await failing();
    } catch (const std::runtime_error& e) {
      co_return std::string("caught ") + e.what();
    }
    co_return "no";
  }();
  outer.start();
  EXPECT_EQ(outer.result(), "caught boom");

  auto unawaited = failing();
  unawaited.start();
  EXPECT_THROW(unawaited.rethrow_if_failed(), std::runtime_error);
}

TEST(Task, TheOwnerMayDropTheTaskWhenItIsDone) {
  Operation op;
  std::vector<std::string> log;
  auto task = std::make_unique<Task<void>>(record(op, log));
  // The callback destroys the task from within op.complete(1), so nothing may touch the task after
  // the callback runs.
  task->start([&] { task.reset(); });
  op.complete(1);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(log.back(), "got 2");
}

}  // namespace
}  // namespace quillmoor::test
