// libmicrohttpd, loaded when serve starts rather than when kxtool does: the
// library and the TLS libraries it brings cost every other command about
// 3 ms of start-up, for a server only serve runs.
#pragma once

#include <microhttpd.h>

#include <string>

namespace airtally::serve {

// The functions of libmicrohttpd that the server calls.
struct Microhttpd {
  decltype(&MHD_start_daemon) start_daemon = nullptr;
  decltype(&MHD_stop_daemon) stop_daemon = nullptr;
  decltype(&MHD_get_daemon_info) get_daemon_info = nullptr;
  decltype(&MHD_create_response_from_callback) create_response_from_callback = nullptr;
  decltype(&MHD_add_response_header) add_response_header = nullptr;
  decltype(&MHD_queue_response) queue_response = nullptr;
  decltype(&MHD_destroy_response) destroy_response = nullptr;
  decltype(&MHD_lookup_connection_value) lookup_connection_value = nullptr;
  decltype(&MHD_get_connection_values_n) get_connection_values_n = nullptr;
  decltype(&MHD_get_connection_info) get_connection_info = nullptr;
  decltype(&MHD_http_unescape) http_unescape = nullptr;
  decltype(&MHD_suspend_connection) suspend_connection = nullptr;
  decltype(&MHD_resume_connection) resume_connection = nullptr;
};

// The library's functions, loaded once; null, with the reason in `error`,
// when the library or one of them cannot be had.
const Microhttpd* load_microhttpd(std::string& error);

// The library loaded, for the server's callbacks, which run only after
// load_microhttpd succeeded.
const Microhttpd& microhttpd();

}  // namespace airtally::serve
