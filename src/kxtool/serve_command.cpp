// kxtool serve: the archive's pages over HTTP, read from the archive as it
// is at each request, until SIGTERM or SIGINT. The archive is opened
// read-only; no file is served from disk.
#include "kxtool/command.h"
#include "kxtool/time_option.h"

#if KXTOOL_SERVE
#include <malloc.h>

#include "serve/archive_view.h"
#include "serve/dashboard.h"
#include "serve/http_server.h"
#include "store/query_bound.h"
#include "text/stop_signals.h"
#endif

namespace airtally::kxtool {
namespace {

class ServeCommand final : public Command {
 public:
  void declare(CLI::App& command) override {
    command.add_option("DB", db_, "the kxtool archive to serve (made by kxtool import); opened read-only")->required();
    command
        .add_option("--listen", listen_,
                    "listen at ADDR:PORT, a numeric IPv4 address or [IPv6] address (default 127.0.0.1:8080); port "
                    "0 takes a free one. The address listened at is the first line of standard output")
        ->type_name("ADDR:PORT");
    zone_.declare(command);
    // For the tests: how long a connection may idle, and a request take.
    command.add_option("--idle-timeout", idle_seconds_)->group("");
    command.add_option("--request-timeout", request_seconds_)->group("");
  }

  const std::vector<std::string>& logs() const override { return no_logs_; }

  CommandResult run(TextBuffer& out) override;

  // Whether the address line only tells where the pages are: the server
  // runs whether or not anyone reads it.
  bool lines_only_tell() const override { return true; }

 private:
  std::string db_;
  std::string listen_ = "127.0.0.1:8080";
  unsigned idle_seconds_ = 10;
  unsigned request_seconds_ = 30;
  std::vector<std::string> no_logs_;
  ZoneOption zone_;  // the pages' zone where their query names none
};

// Serves until SIGTERM or SIGINT; prints the address listened at first.
CommandResult ServeCommand::run([[maybe_unused]] TextBuffer& out) {
  CommandResult result;
#if KXTOOL_SERVE
  serve::ListenAddress address;
  if (std::string why = serve::read_listen_address(listen_, address); !why.empty())
    return option_error("--listen: '" + listen_ + "' " + why);
  if (idle_seconds_ == 0 || request_seconds_ == 0)
    return option_error("--idle-timeout and --request-timeout take a number of seconds above 0");
  serve::PageZone pages_zone;
  if (std::string why = zone_.read(pages_zone.zone); !why.empty()) return option_error(why);
  serve::ArchiveView archive;
  if (std::string why = archive.open(db_); !why.empty()) return failed_with(output_fault(db_, 0, why));
  // Without --tz or KXTOOL_TZ, UTC, which the pages' links leave unsaid.
  pages_zone.name = zone_.given();
  if (!pages_zone.name.empty()) archive.set_default_zone(std::move(pages_zone));
  // Caught from now on, so that a signal sent as soon as the address is
  // read ends the server cleanly.
  StopSignals signals;
  if (!signals.error().empty()) return failed_with(refusal(signals.error()));
  // Blocks of 128 KiB and more (an answer's rows) mapped for themselves
  // and given back to the system once freed: glibc otherwise raises the
  // bound as large blocks are freed, and serves them from its heaps, which
  // keep the memory of answers long sent.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  serve::ServerLimits limits;
  limits.idle_seconds = idle_seconds_;
  limits.request_seconds = request_seconds_;
  serve::HttpServer server;
  const std::string failed = server.start(
      address, limits, [&archive](const serve::Request& request) { return serve::answer_from(archive, request); },
      serve::answered_at_once, serve::heavy_page);
  if (!failed.empty()) return failed_with(output_fault(listen_, 0, failed));
  out.append(server.address() + "\n");
  out.flush();
  signals.wait();
  server.stop();
#else
  result.fault = usage_fault("this kxtool is built without serve (the Linux builds have it)");
#endif
  return result;
}

// The command, added to kxtool's list.
const CommandRegistrar registrar({70, "serve", "Serve the archive's pages over HTTP, read-only, until stopped",
                                  "the archive's pages over HTTP", nullptr, "could not catch SIGTERM and SIGINT",
                                  [] { return std::unique_ptr<Command>(std::make_unique<ServeCommand>()); }});

}  // namespace

}  // namespace airtally::kxtool
