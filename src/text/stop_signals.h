// SIGINT and SIGTERM caught for the life of an object, so that a command
// that runs until it is told to stop (a follow, serve) ends after the work
// in hand rather than in the middle of it. POSIX only: the Windows build
// follows and serves nothing.
#pragma once

#include <string>

namespace airtally {

#ifndef _WIN32

// Catches SIGINT and SIGTERM from its making to its end, when the handlers
// that were there before are put back. A signal raises a flag and makes a
// wake fd readable, so that a wait in poll() ends at once; the handler
// keeps errno, and a read or write in hand when it comes goes on
// (SA_RESTART): the stop is taken where the caller looks for it. One at a
// time.
class StopSignals {
 public:
  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

  // Why a signal cannot wake a wait ("cannot wait for signals: ..."), or
  // empty when it can.
  const std::string& error() const { return error_; }
  // Whether one of the signals came.
  bool requested() const;
  // The signal's name ("SIGTERM"), once one came.
  const char* signal_name() const;
  // Readable once a signal came: what a wait watches to end at once.
  int wake_fd() const;
  // Returns once one of the signals has come, however early.
  void wait() const;

 private:
  std::string error_;
};

#endif

}  // namespace airtally
