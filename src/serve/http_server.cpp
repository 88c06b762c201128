#include "serve/http_server.h"

#include "serve/microhttpd_library.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "serve/work_limit.h"

namespace airtally::serve {
namespace {

using Clock = std::chrono::steady_clock;

struct Exchange;

// A connection open now: its socket, when its request began (its first
// byte, or the end of the request before on a kept-alive connection),
// whether that request's line and headers are in, and the request of its
// that is being worked out, if any.
struct Connection {
  MHD_socket socket = MHD_INVALID_SOCKET;
  Clock::time_point began;
  bool head_in = false;
  Exchange* working = nullptr;
};

// Where a request is: its head being read, its head read (its body's end
// awaited), in turn or being worked out, or answered.
enum class Step { head, body, working, answered };

// One request, from its first line to its end: what the worker that
// answers it needs, and its answer.
struct Exchange {
  std::size_t target_size = 0;  // the request target as it came, in bytes
  Step step = Step::head;
  Request request;
  MHD_Connection* connection = nullptr;
  Connection* entry = nullptr;
  WorkLimit limit;
  bool heavy = false;      // worked out on the heavy pages' share of the workers
  std::uint64_t turn = 0;  // its place in the order the requests came in for a worker
  Response answer;
  std::size_t reserved = 0;  // bytes of the answers' allowance it holds
};

// A decimal port; false unless the whole text is one from 0 to 65535.
bool read_port(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

// A plain-text answer of the server's own.
Response plain(int status, std::string_view text) {
  return {status, "text/plain; charset=utf-8", std::string(text) + "\n", nullptr};
}

// Milliseconds as seconds in words: "10 s", "0.25 s".
std::string seconds_text(unsigned milliseconds) {
  std::string text = std::to_string(milliseconds / 1000);
  if (const unsigned part = milliseconds % 1000; part != 0) {
    std::string digits = std::to_string(1000 + part).substr(1);
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + " s";
}

// The answer to a page whose work, or its wait for a worker, went past the
// server's limit (the work limit, or the request's if that is shorter):
// ask again later, or for less.
Response past_work_limit(const ServerLimits& limits) {
  const unsigned limit = std::min<unsigned>(limits.work_milliseconds, limits.request_seconds * 1000);
  Response answer = plain(503, "the request needs more work than the server gives one (" + seconds_text(limit) +
                                   "); ask again later, or for a shorter range");
  answer.retry_after = limits.retry_after;
  return answer;
}

}  // namespace

std::string read_listen_address(std::string_view text, ListenAddress& address) {
  std::string wanted = "is not ADDR:PORT (a numeric IPv4 address or [IPv6] address, and a port from 0 to 65535)";
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return wanted;
  std::string_view host = text.substr(0, colon);
  ListenAddress read;
  if (!read_port(text.substr(colon + 1), read.port)) return wanted;
  read.ipv6 = host.size() >= 2 && host.front() == '[' && host.back() == ']';
  if (read.ipv6) host = host.substr(1, host.size() - 2);
  read.host = std::string(host);
  unsigned char bytes[sizeof(in6_addr)];
  if (inet_pton(read.ipv6 ? AF_INET6 : AF_INET, read.host.c_str(), bytes) != 1) return wanted;
  address = read;
  return {};
}

// What a running server holds: the daemon, its handler and limits, the
// connections open, which the watchdog cuts off once a request has taken
// longer than it may, and the requests waiting for a worker.
struct HttpServer::State {
  MHD_Daemon* daemon = nullptr;
  Handler handler;
  QuickPath quick;
  HeavyPath heavy;
  ServerLimits limits;
  std::string address;

  std::mutex mutex;  // guards what follows
  std::unordered_set<Connection*> open;
  bool stopping = false;
  std::condition_variable changed;
  std::thread watchdog;
  std::deque<Exchange*> waiting;        // in turn for a worker, their connections suspended
  std::deque<Exchange*> waiting_heavy;  // the same, of the heavy pages
  unsigned heavy_in_hand = 0;           // heavy pages being worked out
  std::uint64_t turns = 0;              // requests given a turn so far
  std::condition_variable work_waits;
  std::vector<std::thread> workers;
  std::size_t held = 0;  // bytes of answers made and not yet sent whole

  // Every fifth of a second: shuts down the sockets of the requests that
  // have taken too long (libmicrohttpd's timeout is reset by every byte,
  // so a client sending one a second would keep its connection for ever)
  // or whose line and headers are not in after their time, and stops the
  // work of those cut off or whose client has gone. shutdown() leaves the
  // socket open, to be closed by libmicrohttpd once it reads the end; the
  // entry is taken out (under the mutex) before the socket is closed, so no
  // socket number is ever reused under it.
  void watch() {
    std::unique_lock lock(mutex);
    const auto longest = std::chrono::seconds(limits.request_seconds);
    const auto head_longest = std::chrono::seconds(std::min(limits.head_seconds, limits.request_seconds));
    while (!stopping) {
      changed.wait_for(lock, std::chrono::milliseconds(200));
      const Clock::time_point now = Clock::now();
      for (Connection* connection : open) {
        if (connection->socket == MHD_INVALID_SOCKET) continue;
        const bool late =
            now - connection->began > longest || (!connection->head_in && now - connection->began > head_longest);
        if (connection->working != nullptr && (late || client_gone(connection->socket)))
          connection->working->limit.stop = true;
        if (late) {
          shutdown(connection->socket, SHUT_RDWR);
          connection->socket = MHD_INVALID_SOCKET;  // shut once
        }
      }
    }
  }

  // Whether the client of a connection whose request is being worked out
  // has closed it (libmicrohttpd reads nothing from it meanwhile).
  static bool client_gone(MHD_socket socket) {
    pollfd look{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&look, 1, 0) != 1) return false;
    if ((look.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0) return true;
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }

  // How many heavy pages may be worked out at once: the share given them,
  // leaving a worker to the other pages where there are two or more.
  unsigned heavy_share() const {
    const unsigned threads = std::max(limits.workers, 1u);
    return std::clamp(limits.heavy_workers, 1u, std::max(threads - 1, 1u));
  }

  // The next request to work out, under the mutex: the one that has waited
  // longest, but that a heavy one is passed by while the heavy pages hold
  // their share (not once the server stops, to answer them all), so that
  // neither kind starves the other; none when none may be taken.
  Exchange* next_in_turn() {
    std::deque<Exchange*>* from = waiting.empty() ? nullptr : &waiting;
    if (!waiting_heavy.empty() && (stopping || heavy_in_hand < heavy_share()) &&
        (from == nullptr || waiting_heavy.front()->turn < waiting.front()->turn))
      from = &waiting_heavy;
    if (from == nullptr) return nullptr;
    Exchange* exchange = from->front();
    from->pop_front();
    if (exchange->heavy) ++heavy_in_hand;
    return exchange;
  }

  // Takes requests in turn and works out their answers, each within its
  // limit, until the server stops and none waits.
  void work() {
    std::unique_lock lock(mutex);
    for (;;) {
      Exchange* exchange = nullptr;
      work_waits.wait(lock, [&] { return (exchange = next_in_turn()) != nullptr || stopping; });
      if (exchange == nullptr) return;
      lock.unlock();
      Response answer;
      if (!exchange->limit.over()) answer = handler(exchange->request);
      // A page cut short is no answer: its client is gone, or is cut off,
      // or it went past its work limit.
      if (exchange->limit.stop)
        answer = plain(503, "the request took longer than it may, or was stopped");
      else if (exchange->limit.over())
        answer = past_work_limit(limits);
      lock.lock();
      if (exchange->heavy && --heavy_in_hand < heavy_share() && !waiting_heavy.empty()) work_waits.notify_one();
      const std::size_t size = answer.stream ? answer.stream->held() : answer.body.size();
      if (held > 0 && held + size > limits.answers_held) {
        answer = plain(503, "the server holds as many answers not yet read as it may; try again");
      } else {
        held += size;
        exchange->reserved = size;
      }
      exchange->answer = std::move(answer);
      exchange->step = Step::answered;
      exchange->entry->working = nullptr;
      lock.unlock();
      microhttpd().resume_connection(exchange->connection);
      lock.lock();
    }
  }

  // Gives back the allowance an answer held once it is sent or dropped.
  void release(std::size_t size) {
    const std::lock_guard lock(mutex);
    held -= size;
  }
};

namespace {

// An answer queued with libmicrohttpd, read from as the client takes it,
// and the part of the server's allowance it holds until it is freed.
struct Sending {
  Response answer;
  HttpServer::State* state = nullptr;
  std::size_t reserved = 0;
};

// Gives libmicrohttpd the answer's next bytes.
ssize_t read_answer(void* cls, std::uint64_t position, char* into, std::size_t room) {
  auto& sending = *static_cast<Sending*>(cls);
  std::size_t given = 0;
  if (sending.answer.stream) {
    given = sending.answer.stream->read(into, room);
  } else if (position < sending.answer.body.size()) {
    given = std::min(room, sending.answer.body.size() - static_cast<std::size_t>(position));
    std::memcpy(into, sending.answer.body.data() + position, given);
  }
  return given == 0 ? MHD_CONTENT_READER_END_OF_STREAM : static_cast<ssize_t>(given);
}

// Frees an answer once libmicrohttpd is done with it.
void free_answer(void* cls) {
  auto* sending = static_cast<Sending*>(cls);
  if (sending->state != nullptr) sending->state->release(sending->reserved);
  delete sending;
}

// Adds `name: value` to `response`; false when it could not.
bool add_header(MHD_Response* response, const char* name, const char* value) {
  return microhttpd().add_response_header(response, name, value) == MHD_YES;
}

// The block an answer is handed to libmicrohttpd in.
constexpr std::size_t send_block = 32 * 1024;

// Queues `answer` with the headers that every answer carries; `state` and
// `reserved`: the allowance it holds, given back when it is freed.
MHD_Result send(MHD_Connection* connection, Response answer, const char* allow = nullptr,
                HttpServer::State* state = nullptr, std::size_t reserved = 0) {
  const std::uint64_t size = answer.stream ? answer.stream->size() : answer.body.size();
  auto* sending = new Sending{std::move(answer), state, reserved};
  MHD_Response* response =
      microhttpd().create_response_from_callback(size, send_block, read_answer, sending, free_answer);
  if (response == nullptr) {
    free_answer(sending);
    return MHD_NO;
  }
  // A refusal for now says when to ask again.
  if (sending->answer.retry_after != 0 &&
      !add_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(sending->answer.retry_after).c_str())) {
    microhttpd().destroy_response(response);
    return MHD_NO;
  }
  const bool headed = add_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, sending->answer.content_type.c_str()) &&
                      add_header(response, "Content-Security-Policy", content_security_policy) &&
                      add_header(response, "X-Content-Type-Options", "nosniff") &&
                      add_header(response, "Referrer-Policy", "no-referrer") &&
                      add_header(response, "Cache-Control", "no-store") &&
                      (allow == nullptr || add_header(response, MHD_HTTP_HEADER_ALLOW, allow));
  const MHD_Result queued =
      headed ? microhttpd().queue_response(connection, static_cast<unsigned>(sending->answer.status), response)
             : MHD_NO;
  microhttpd().destroy_response(response);
  return queued;
}

// Collects the query's parameters, NUL bytes and all.
MHD_Result add_parameter(void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
                         std::size_t value_size) {
  auto& query = static_cast<Request*>(cls)->query;
  query.emplace_back(std::string(key, key_size),
                     value == nullptr ? std::nullopt : std::optional<std::string>(std::string(value, value_size)));
  return MHD_YES;
}

// What a request's headers say of its size and body: the bytes of its
// header lines, and its Content-Length and Transfer-Encoding headers.
struct HeadLook {
  std::size_t bytes = 0;
  unsigned lines = 0;
  unsigned lengths = 0;     // Content-Length headers
  std::string_view length;  // the first one's value
  bool lengths_differ = false;
  bool chunked = false;  // a Transfer-Encoding header
};

MHD_Result look_at_header(void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
                          std::size_t value_size) {
  auto& look = *static_cast<HeadLook*>(cls);
  look.bytes += key_size + value_size + 4;  // "NAME: VALUE\r\n"
  ++look.lines;
  const std::string_view name(key, key_size), text(value == nullptr ? "" : value, value == nullptr ? 0 : value_size);
  const auto named = [&](std::string_view wanted) {
    return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  if (named(MHD_HTTP_HEADER_CONTENT_LENGTH)) {
    if (look.lengths++ == 0)
      look.length = text;
    else if (text != look.length)
      look.lengths_differ = true;
  } else if (named(MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
    look.chunked = true;
  }
  return MHD_YES;
}

// Whether a Content-Length's value is a number of no bytes ("0", "00").
bool says_no_bytes(std::string_view length) {
  return !length.empty() && length.find_first_not_of('0') == std::string_view::npos;
}

// The answer a request's head is refused with, once it is in; none when
// it is taken. GET and HEAD alone, a head within the limit, and no body.
std::optional<std::pair<Response, const char*>> refusal(MHD_Connection* connection, const char* method,
                                                        const char* version, const Exchange& exchange,
                                                        const ServerLimits& limits) {
  if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
    return std::pair{plain(405, "only GET and HEAD are answered"), "GET, HEAD"};
  HeadLook look;
  microhttpd().get_connection_values_n(connection, MHD_HEADER_KIND, look_at_header, &look);
  // "METHOD TARGET VERSION\r\n", the header lines and the empty line.
  const std::size_t line = std::strlen(method) + exchange.target_size + std::strlen(version) + 4;
  if (line > limits.head) return std::pair{plain(414, "the request target is longer than the server takes"), nullptr};
  if (line + look.bytes + 2 > limits.head || look.lines > limits.headers)
    return std::pair{plain(431, "the request's headers are longer than the server takes"), nullptr};
  const int parameters = microhttpd().get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, nullptr, nullptr);
  if (parameters < 0 || static_cast<unsigned>(parameters) > limits.parameters)
    return std::pair{plain(414, "the request has more query parameters than the server takes"), nullptr};
  if (look.lengths_differ) return std::pair{plain(400, "the request gives two different lengths"), nullptr};
  if (look.chunked || (look.lengths > 0 && !says_no_bytes(look.length)))
    return std::pair{plain(413, "a GET or HEAD request carries no body"), nullptr};
  return std::nullopt;
}

// libmicrohttpd calls this once the headers are in, then once for each
// piece of the body and once at its end, and once more when a suspended
// connection is resumed with its answer. A refusal is sent at once, which
// leaves the body unread and closes the connection; an answer waits for
// the end of the request, so that a kept-alive connection can take the
// next one. A page is worked out by a worker, its connection suspended
// meanwhile; what takes next to no work is answered here.
MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                      const char*, std::size_t* upload_size, void** seen) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  auto* exchange = static_cast<Exchange*>(*seen);
  if (exchange == nullptr) return MHD_NO;  // made by on_target, always
  switch (exchange->step) {
    case Step::head: {
      if (exchange->entry != nullptr) {
        const std::lock_guard lock(state.mutex);
        exchange->entry->head_in = true;
      }
      if (auto refused = refusal(connection, method, version, *exchange, state.limits))
        return send(connection, std::move(refused->first), refused->second);
      exchange->step = Step::body;
      return MHD_YES;
    }
    case Step::body: {
      if (*upload_size != 0) return MHD_NO;  // a body where none was announced
      exchange->request.path = url;
      microhttpd().get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, add_parameter, &exchange->request);
      // libmicrohttpd leaves out the body of a HEAD answer itself, keeping
      // its length and headers.
      if (state.quick(exchange->request.path)) return send(connection, state.handler(exchange->request));
      const std::lock_guard lock(state.mutex);
      if (state.stopping || exchange->entry == nullptr) return send(connection, plain(503, "the server is stopping"));
      exchange->step = Step::working;
      exchange->connection = connection;
      // The page's work, and the archive's queries for it, stop with the
      // request's, or at the work limit if that comes first.
      exchange->limit.deadline =
          std::min(exchange->entry->began + std::chrono::seconds(state.limits.request_seconds),
                   exchange->entry->began + std::chrono::milliseconds(state.limits.work_milliseconds));
      exchange->request.stop = exchange->limit.page_stop();
      exchange->heavy = state.heavy && state.heavy(exchange->request.path);
      exchange->turn = state.turns++;
      exchange->entry->working = exchange;
      microhttpd().suspend_connection(connection);
      (exchange->heavy ? state.waiting_heavy : state.waiting).push_back(exchange);
      state.work_waits.notify_one();
      return MHD_YES;
    }
    case Step::working:
      return MHD_YES;  // not resumed before its answer is made
    case Step::answered: {
      const std::size_t reserved = std::exchange(exchange->reserved, 0);
      return send(connection, std::move(exchange->answer), nullptr, &state, reserved);
    }
  }
  return MHD_NO;
}

// Decodes %XX in the path and in the query's names and values with
// libmicrohttpd's own decoder, except in text that holds an encoded NUL,
// which is left as it came: a path cut short at its NUL would name
// another page, and left whole it names none.
std::size_t unescape(void*, MHD_Connection*, char* text) {
  if (std::strstr(text, "%00") != nullptr) return std::strlen(text);
  return microhttpd().http_unescape(text);
}

// A request's line is in: its exchange begins, with the size of its
// target as it came (before its query is taken apart and decoded).
void* on_target(void* cls, const char* target, MHD_Connection* connection) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  auto* exchange = new Exchange;
  exchange->target_size = std::strlen(target);
  const MHD_ConnectionInfo* info = microhttpd().get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info != nullptr) exchange->entry = static_cast<Connection*>(info->socket_context);
  (void)state;
  return exchange;
}

void on_connection(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    const MHD_ConnectionInfo* info = microhttpd().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    auto* entry = new Connection{info != nullptr ? info->connect_fd : MHD_INVALID_SOCKET, Clock::now()};
    const std::lock_guard lock(state.mutex);
    state.open.insert(entry);
    *context = entry;
  } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *context != nullptr) {
    auto* entry = static_cast<Connection*>(*context);
    {
      const std::lock_guard lock(state.mutex);
      state.open.erase(entry);
    }
    delete entry;
    *context = nullptr;
  }
}

// A request answered (or given up): the next one on the connection has
// its own time, and its exchange ends.
void on_completed(void* cls, MHD_Connection* connection, void** seen, MHD_RequestTerminationCode) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  auto* exchange = static_cast<Exchange*>(*seen);
  *seen = nullptr;
  if (exchange != nullptr) {
    if (exchange->reserved != 0) state.release(exchange->reserved);
    delete exchange;
  }
  const MHD_ConnectionInfo* info = microhttpd().get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info == nullptr || info->socket_context == nullptr) return;
  const std::lock_guard lock(state.mutex);
  auto* entry = static_cast<Connection*>(info->socket_context);
  entry->began = Clock::now();
  entry->head_in = false;
}

// The address and port the daemon's socket is bound to.
std::string bound_address(MHD_Daemon* daemon, const ListenAddress& asked) {
  std::uint16_t port = asked.port;
  if (const MHD_DaemonInfo* info = microhttpd().get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT); info != nullptr)
    port = info->port;
  const std::string host = asked.ipv6 ? "[" + asked.host + "]" : asked.host;
  return host + ":" + std::to_string(port);
}

// Each connection's memory in libmicrohttpd, which holds the request line
// and headers as they came, a record of some 56 bytes for each header and
// query parameter parsed from them, and the answer's headers. Held to the
// head limit alone, a request near it, or with a few hundred parameters,
// leaves no room for the answer, and the connection is closed with no
// byte; sized for a head at the limit with the most headers and
// parameters taken, every request within the limits is answered (and one
// beyond them refused in words). Not larger: libmicrohttpd clears the
// whole of it between the requests of a kept-alive connection, so each
// such connection keeps all of it resident.
std::size_t connection_memory(const ServerLimits& limits) {
  constexpr std::size_t record = 64, answer_headers = 4 * 1024;
  return limits.head + (limits.parameters + limits.headers) * record + answer_headers;
}

}  // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
  stop();
}

std::string HttpServer::start(const ListenAddress& address, const ServerLimits& limits, Handler handler,
                              QuickPath quick, HeavyPath heavy) {
  if (std::string error; load_microhttpd(error) == nullptr) return error;
  state_ = std::make_unique<State>();
  state_->handler = std::move(handler);
  state_->quick = std::move(quick);
  state_->heavy = std::move(heavy);
  state_->limits = limits;

  sockaddr_storage socket_address{};
  if (address.ipv6) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(socket_address);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.host.c_str(), &in6.sin6_addr);
  } else {
    auto& in4 = reinterpret_cast<sockaddr_in&>(socket_address);
    in4.sin_family = AF_INET;
    in4.sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &in4.sin_addr);
  }
  unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (address.ipv6) flags |= MHD_USE_IPv6;
  errno = 0;
  state_->daemon = microhttpd().start_daemon(flags, 0, nullptr, nullptr, on_request, state_.get(),           //
                                             MHD_OPTION_SOCK_ADDR, &socket_address,                          //
                                             MHD_OPTION_THREAD_POOL_SIZE, limits.threads,                    //
                                             MHD_OPTION_CONNECTION_TIMEOUT, limits.idle_seconds,             //
                                             MHD_OPTION_CONNECTION_LIMIT, limits.connections,                //
                                             MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.per_address,         //
                                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory(limits),  //
                                             MHD_OPTION_UNESCAPE_CALLBACK, unescape, nullptr,                //
                                             MHD_OPTION_URI_LOG_CALLBACK, on_target, state_.get(),           //
                                             MHD_OPTION_NOTIFY_CONNECTION, on_connection, state_.get(),      //
                                             MHD_OPTION_NOTIFY_COMPLETED, on_completed, state_.get(), MHD_OPTION_END);
  if (state_->daemon == nullptr) {
    const int error = errno;
    state_.reset();
    return "cannot listen" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string());
  }
  state_->address = bound_address(state_->daemon, address);
  state_->watchdog = std::thread([state = state_.get()] { state->watch(); });
  for (unsigned i = 0; i < std::max(limits.workers, 1u); ++i)
    state_->workers.emplace_back([state = state_.get()] { state->work(); });
  return {};
}

std::string HttpServer::address() const {
  return state_ ? state_->address : std::string();
}

void HttpServer::stop() {
  if (!state_) return;
  {
    // The work in hand and in turn is stopped, so that every suspended
    // connection is resumed before the daemon stops.
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (Exchange* exchange : state_->waiting) exchange->limit.stop = true;
    for (Exchange* exchange : state_->waiting_heavy) exchange->limit.stop = true;
    for (Connection* connection : state_->open)
      if (connection->working != nullptr) connection->working->limit.stop = true;
  }
  state_->changed.notify_all();
  state_->work_waits.notify_all();
  state_->watchdog.join();
  for (std::thread& worker : state_->workers) worker.join();
  microhttpd().stop_daemon(state_->daemon);
  state_.reset();
}

}  // namespace airtally::serve
