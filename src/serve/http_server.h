// A small HTTP server over libmicrohttpd for serve: GET and HEAD alone,
// bounded requests, connections, time and memory, and the security headers
// on every answer it makes. A few threads of libmicrohttpd's each poll
// their connections, so a slow client holds up no other, and give the
// answers that take next to no work at once; the pages are worked out in
// turn on a few threads of the server's own, so that however many are
// asked for, the cheap answers (the live pages' poll) never wait for them.
// The pages that take much work (the sums read from the records) take no
// more than a share of those threads, and the other pages pass them by
// while it is full, so that the pages read from the sums never wait
// behind them, nor they behind a stream of those. Work whose request is
// cut off or whose client has gone is stopped; a page past its work limit
// is answered 503, to be asked again later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serve/http_message.h"

namespace airtally::serve {

// Where the server listens: a numeric IPv4 or IPv6 address and a port (0:
// any free one).
struct ListenAddress {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;
  bool ipv6 = false;
};

// Reads ADDR:PORT (127.0.0.1:8080, [::1]:8080) into `address`; the reason
// it is not one, or empty.
std::string read_listen_address(std::string_view text, ListenAddress& address);

// The server's bounds.
struct ServerLimits {
  unsigned idle_seconds = 10;     // a connection that sends and reads nothing for this long is closed
  unsigned request_seconds = 30;  // the longest a request may take from its first byte to its answer's last
  unsigned head_seconds = 5;      // the longest its request line and headers may take to come in whole
  unsigned connections = 1024;    // connections open at once
  unsigned per_address = 256;     // of them from one client address
  std::size_t head = 16 * 1024;   // the request line and headers, in bytes
  unsigned parameters = 256;      // query parameters in a request
  unsigned headers = 100;         // header lines in a request
  unsigned threads = 4;           // libmicrohttpd's, which poll the connections
  unsigned workers = 4;           // the server's, which work out the pages
  unsigned heavy_workers = 3;     // of them, at most this many at once on the heavy pages (one is kept for the others)
  unsigned work_milliseconds = 10'000;  // the longest a page may take, its wait included, from its request's first byte
  unsigned retry_after = 5;             // the seconds a page past that limit is told to wait (503, Retry-After)
  std::size_t answers_held = 64 * 1024 * 1024;  // bytes of answers made and not yet read, at most
};

// The headers that every answer carries: what the pages may load (nothing
// but their own inline style, the server's own images (the charts) and
// scripts, what its live script fetches from it (the change mark and the
// page again) and where their forms may go (the server itself: the range
// form), no guessing of content types, no referrer.
inline constexpr const char* content_security_policy =
    "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; script-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

// Answers a request; called on the server's threads at once.
using Handler = std::function<Response(const Request&)>;
// Whether the answer to a request for a path takes next to no work, and
// is given at once on the thread that read it.
using QuickPath = std::function<bool(std::string_view path)>;
// Whether the answer to a request for a path may take much work (reads the
// archive's records), and is worked out on the heavy pages' share of the
// workers.
using HeavyPath = std::function<bool(std::string_view path)>;

class HttpServer {
 public:
  HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();  // stops it

  // Starts listening at `address` and answering with `handler`; the
  // reason it could not, or empty. No `heavy`: no page is heavy.
  std::string start(const ListenAddress& address, const ServerLimits& limits, Handler handler, QuickPath quick,
                    HeavyPath heavy = nullptr);
  // The address it listens at, its port as bound (127.0.0.1:41234).
  std::string address() const;
  // Stops the work in hand, closes every connection and stops; waits for
  // the threads.
  void stop();

  // What a running server holds (http_server.cpp).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace airtally::serve
