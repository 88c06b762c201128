#include "serve/http_server.h"

#include "serve/microhttpd_library.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_set>

namespace airtally::serve {
namespace {

using Clock = std::chrono::steady_clock;

// A connection open now: its socket, and when its request began (its first
// byte, or the end of the request before on a kept-alive connection).
struct Connection {
  MHD_socket socket = MHD_INVALID_SOCKET;
  Clock::time_point began;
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

// What a running server holds: the daemon, its handler and limits, and the
// connections open, which the watchdog cuts off once a request has taken
// longer than it may.
struct HttpServer::State {
  MHD_Daemon* daemon = nullptr;
  Handler handler;
  ServerLimits limits;
  std::string address;

  std::mutex mutex;  // guards what follows
  std::unordered_set<Connection*> open;
  bool stopping = false;
  std::condition_variable changed;
  std::thread watchdog;

  // Shuts down, every fifth of a second, the sockets of the requests that
  // have taken too long: libmicrohttpd's timeout is reset by every byte, so
  // a client sending one a second would keep its connection for ever.
  // shutdown() leaves the socket open, to be closed by libmicrohttpd once
  // it reads the end; the entry is taken out (under the mutex) before the
  // socket is closed, so no socket number is ever reused under it.
  void watch() {
    std::unique_lock lock(mutex);
    const auto longest = std::chrono::seconds(limits.request_seconds);
    while (!stopping) {
      changed.wait_for(lock, std::chrono::milliseconds(200));
      const Clock::time_point now = Clock::now();
      for (Connection* connection : open)
        if (now - connection->began > longest && connection->socket != MHD_INVALID_SOCKET) {
          shutdown(connection->socket, SHUT_RDWR);
          connection->socket = MHD_INVALID_SOCKET;  // shut once
        }
    }
  }
};

namespace {

// Adds `name: value` to `response`; false when it could not.
bool add_header(MHD_Response* response, const char* name, const char* value) {
  return microhttpd().add_response_header(response, name, value) == MHD_YES;
}

// Queues `answer` with the headers that every answer carries.
MHD_Result send(MHD_Connection* connection, const Response& answer, const char* allow = nullptr) {
  MHD_Response* response = microhttpd().create_response_from_buffer(
      answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  const bool headed = add_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.content_type.c_str()) &&
                      add_header(response, "Content-Security-Policy", content_security_policy) &&
                      add_header(response, "X-Content-Type-Options", "nosniff") &&
                      add_header(response, "Referrer-Policy", "no-referrer") &&
                      add_header(response, "Cache-Control", "no-store") &&
                      (allow == nullptr || add_header(response, MHD_HTTP_HEADER_ALLOW, allow));
  const MHD_Result queued =
      headed ? microhttpd().queue_response(connection, static_cast<unsigned>(answer.status), response) : MHD_NO;
  microhttpd().destroy_response(response);
  return queued;
}

// A plain-text answer of the server's own.
Response plain(int status, std::string_view text) {
  return {status, "text/plain; charset=utf-8", std::string(text) + "\n"};
}

// Collects the query's parameters, NUL bytes and all.
MHD_Result add_parameter(void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
                         std::size_t value_size) {
  auto& query = static_cast<Request*>(cls)->query;
  query.emplace_back(std::string(key, key_size),
                     value == nullptr ? std::nullopt : std::optional<std::string>(std::string(value, value_size)));
  return MHD_YES;
}

// Whether a request says it carries a body: GET and HEAD take none.
bool has_body(MHD_Connection* connection) {
  const char* length =
      microhttpd().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  const char* chunked =
      microhttpd().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
  return chunked != nullptr || (length != nullptr && std::strcmp(length, "0") != 0);
}

// libmicrohttpd calls this once the headers are in, then once for each
// piece of the body and once at its end. A refusal is sent at once, which
// leaves the body unread and closes the connection; an answer waits for
// the end of the request, so that a kept-alive connection can take the
// next one.
MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char*, std::size_t* upload_size, void** seen) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  if (*seen == nullptr) {
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
      return send(connection, plain(405, "only GET and HEAD are answered"), "GET, HEAD");
    if (has_body(connection)) return send(connection, plain(413, "a GET or HEAD request carries no body"));
    *seen = &state;
    return MHD_YES;
  }
  if (*upload_size != 0) return MHD_NO;  // a body where none was announced
  Request request;
  request.path = url;
  // The archive's work for the answer stops when the request's time is up.
  request.bound.deadline = Clock::now() + std::chrono::seconds(state.limits.request_seconds);
  microhttpd().get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, add_parameter, &request);
  // libmicrohttpd leaves out the body of a HEAD answer itself, keeping its
  // length and headers.
  return send(connection, state.handler(request));
}

// Decodes %XX in the path and in the query's names and values with
// libmicrohttpd's own decoder, except in text that holds an encoded NUL,
// which is left as it came: a path cut short at its NUL would name
// another page, and left whole it names none.
std::size_t unescape(void*, MHD_Connection*, char* text) {
  if (std::strstr(text, "%00") != nullptr) return std::strlen(text);
  return microhttpd().http_unescape(text);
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

// A request answered: the next one on the connection has its own time.
void on_completed(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  const MHD_ConnectionInfo* info = microhttpd().get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  if (info == nullptr || info->socket_context == nullptr) return;
  const std::lock_guard lock(state.mutex);
  static_cast<Connection*>(info->socket_context)->began = Clock::now();
}

// The address and port the daemon's socket is bound to.
std::string bound_address(MHD_Daemon* daemon, const ListenAddress& asked) {
  std::uint16_t port = asked.port;
  if (const MHD_DaemonInfo* info = microhttpd().get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT); info != nullptr)
    port = info->port;
  const std::string host = asked.ipv6 ? "[" + asked.host + "]" : asked.host;
  return host + ":" + std::to_string(port);
}

}  // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
  stop();
}

std::string HttpServer::start(const ListenAddress& address, const ServerLimits& limits, Handler handler) {
  if (std::string error; load_microhttpd(error) == nullptr) return error;
  state_ = std::make_unique<State>();
  state_->handler = std::move(handler);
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
  unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
  if (address.ipv6) flags |= MHD_USE_IPv6;
  errno = 0;
  state_->daemon = microhttpd().start_daemon(flags, 0, nullptr, nullptr, on_request, state_.get(),  //
                                             MHD_OPTION_SOCK_ADDR, &socket_address,                 //
                                             MHD_OPTION_THREAD_POOL_SIZE, limits.threads,           //
                                             MHD_OPTION_CONNECTION_TIMEOUT, limits.idle_seconds,    //
                                             MHD_OPTION_CONNECTION_LIMIT, limits.connections,       //
                                             MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.per_address,
                                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memory,  //
                                             MHD_OPTION_UNESCAPE_CALLBACK, unescape, nullptr,    //
                                             MHD_OPTION_NOTIFY_CONNECTION, on_connection, state_.get(),
                                             MHD_OPTION_NOTIFY_COMPLETED, on_completed, state_.get(), MHD_OPTION_END);
  if (state_->daemon == nullptr) {
    const int error = errno;
    state_.reset();
    return "cannot listen" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string());
  }
  state_->address = bound_address(state_->daemon, address);
  state_->watchdog = std::thread([state = state_.get()] { state->watch(); });
  return {};
}

std::string HttpServer::address() const {
  return state_ ? state_->address : std::string();
}

void HttpServer::stop() {
  if (!state_) return;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->changed.notify_all();
  state_->watchdog.join();
  microhttpd().stop_daemon(state_->daemon);
  state_.reset();
}

namespace {

// The write end of the pipe that the end signals wake wait_for_end_signal
// through.
int signal_pipe = -1;

void on_end_signal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(signal_pipe, &byte, 1);
}

}  // namespace

EndSignals::EndSignals() {
  if (pipe(ends_) != 0) {
    error_ = std::string("cannot wait for signals: ") + std::strerror(errno);
    return;
  }
  signal_pipe = ends_[1];
  struct sigaction action {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

EndSignals::~EndSignals() {
  if (ends_[0] < 0) return;
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal_pipe = -1;
  close(ends_[0]);
  close(ends_[1]);
}

void EndSignals::wait() {
  if (ends_[0] < 0) return;
  char byte = 0;
  while (read(ends_[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace airtally::serve
