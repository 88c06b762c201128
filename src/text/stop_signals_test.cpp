// The stop signals, raised in this process: the flag and the wake fd once
// one comes, errno kept by the handler, the handlers of before put back.
#include "text/stop_signals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace airtally {
namespace {

// Whether `fd` can be read from now.
bool readable(int fd) {
  pollfd look{fd, POLLIN, 0};
  return ::poll(&look, 1, 0) == 1 && (look.revents & POLLIN) != 0;
}

// The handler in place for `signal_number`.
struct sigaction action_of(int signal_number) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now;
}

// A handler of the test's own, in place around a case so that a signal
// that got past the module does not end the test program.
volatile std::sig_atomic_t caught_outside = 0;
extern "C" void outside_handler(int) {
  caught_outside = 1;
}

class StopSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    caught_outside = 0;
    struct sigaction action {};
    action.sa_handler = outside_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &saved_interrupt_);
    sigaction(SIGTERM, &action, &saved_terminate_);
  }
  void TearDown() override {
    sigaction(SIGINT, &saved_interrupt_, nullptr);
    sigaction(SIGTERM, &saved_terminate_, nullptr);
  }

 private:
  struct sigaction saved_interrupt_ {};
  struct sigaction saved_terminate_ {};
};

TEST_F(StopSignalsTest, EachSignalRaisesTheFlagAndWakesTheFd) {
  struct Case {
    int signal_number;
    std::string name;
  };
  for (const Case& c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}}) {
    SCOPED_TRACE(c.name);
    const StopSignals stop;
    ASSERT_EQ(stop.error(), "");
    EXPECT_FALSE(stop.requested());
    EXPECT_FALSE(readable(stop.wake_fd()));
    ASSERT_EQ(std::raise(c.signal_number), 0);
    EXPECT_TRUE(stop.requested());
    EXPECT_EQ(stop.signal_name(), c.name);
    EXPECT_TRUE(readable(stop.wake_fd()));
    stop.wait();  // the signal came before the wait: it returns at once
    EXPECT_EQ(caught_outside, 0);
  }
}

TEST_F(StopSignalsTest, AnotherObjectStartsWithNoSignal) {
  {
    const StopSignals first;
    std::raise(SIGTERM);
    ASSERT_TRUE(first.requested());
  }
  const StopSignals second;
  EXPECT_FALSE(second.requested());
  EXPECT_FALSE(readable(second.wake_fd()));
}

TEST_F(StopSignalsTest, TheHandlersOfBeforeArePutBack) {
  {
    const StopSignals stop;
    for (const int signal_number : {SIGINT, SIGTERM}) {
      const struct sigaction caught = action_of(signal_number);
      EXPECT_NE(caught.sa_handler, outside_handler);
      // A read or write that the signal comes in the middle of goes on.
      EXPECT_NE(caught.sa_flags & SA_RESTART, 0);
    }
  }
  // Asserted: with another handler back, the raise below could end the test program.
  for (const int signal_number : {SIGINT, SIGTERM}) ASSERT_EQ(action_of(signal_number).sa_handler, outside_handler);
  std::raise(SIGTERM);
  EXPECT_EQ(caught_outside, 1);
}

#ifdef F_SETPIPE_SZ
TEST_F(StopSignalsTest, TheHandlerKeepsErrnoWhenItsWriteFails) {
  const StopSignals stop;
  // The pipe at its smallest, then filled: the handler's next write fails
  // (EAGAIN), which must not show in the errno of the code it came into.
  const long page = ::sysconf(_SC_PAGESIZE);
  ASSERT_GT(::fcntl(stop.wake_fd(), F_SETPIPE_SZ, static_cast<int>(page)), 0);
  const int capacity = ::fcntl(stop.wake_fd(), F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  for (int i = 0; i < capacity; ++i) std::raise(SIGINT);
  errno = EDOM;
  std::raise(SIGINT);
  EXPECT_EQ(errno, EDOM);
  EXPECT_TRUE(stop.requested());
}
#endif

}  // namespace
}  // namespace airtally
#endif
