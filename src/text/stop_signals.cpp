// The stop signals: a handler that notes the signal and writes a byte to a
// pipe, kept errno and all. POSIX only.
#include "text/stop_signals.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace airtally {
namespace {

// The signal that came (0: none yet), the pipe its handler writes a byte
// to, and the handlers that were there before.
volatile std::sig_atomic_t stop_signal = 0;
std::array<int, 2> stop_pipe = {-1, -1};
struct sigaction old_interrupt {};
struct sigaction old_terminate {};

extern "C" void on_stop_signal(int signal_number) {
  const int saved = errno;
  stop_signal = signal_number;
  const char byte = 1;
  // Non-blocking: with the pipe full, a wait is woken already.
  [[maybe_unused]] const ssize_t written = ::write(stop_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  stop_signal = 0;
  if (::pipe(stop_pipe.data()) == 0) {
    for (const int fd : stop_pipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    error_ = std::string("cannot wait for signals: ") + std::strerror(errno);
    stop_pipe = {-1, -1};
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // a read or write in hand goes on: the stop is taken where it is looked for
  sigaction(SIGINT, &action, &old_interrupt);
  sigaction(SIGTERM, &action, &old_terminate);
}

StopSignals::~StopSignals() {
  // The handlers first: none may write to the pipe once it is closed.
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGTERM, &old_terminate, nullptr);
  for (int& fd : stop_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

bool StopSignals::requested() const {
  return stop_signal != 0;
}

const char* StopSignals::signal_name() const {
  return stop_signal == SIGINT ? "SIGINT" : stop_signal == SIGTERM ? "SIGTERM" : "a signal";
}

int StopSignals::wake_fd() const {
  return stop_pipe[0];
}

void StopSignals::wait() const {
  // Without the pipe, a signal to this thread still ends the poll (EINTR).
  while (!requested()) {
    pollfd look{stop_pipe[0], POLLIN, 0};
    if (::poll(&look, 1, -1) < 0 && errno != EINTR) return;
  }
}

}  // namespace airtally
#endif
