/*
 * Opens libmicrohttpd at run time and gathers the functions the server calls into one table of
 * pointers. load_microhttpd makes the single attempt and keeps its outcome, the table or the
 * reason for failure, in the state below. microhttpd then hands out that same table without a
 * check, so its callers must come after a successful load.
 */
#include "serve/microhttpd_library.h"

#include <dlfcn.h>

namespace airtally::serve {
namespace {

// The library's file name, as its package installs it.
#ifndef MICROHTTPD_SONAME
#define MICROHTTPD_SONAME "libmicrohttpd.so.12"
#endif

// Assigned only once every symbol is found, so a null start_daemon stands for "not loaded".
Microhttpd loaded;
bool tried = false;
std::string failure;

// Sets `into` to the symbol `name` of `library`; false when it has none.
template <typename Function>
bool take(void* library, const char* name, Function& into) {
  void* symbol = ::dlsym(library, name);
  into = reinterpret_cast<Function>(symbol);  // NOLINT: dlsym gives functions as void*
  return symbol != nullptr;
}

void load() {
  void* library = ::dlopen(MICROHTTPD_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Read once into a variable, since dlerror clears its message as it returns it.
    const char* reason = ::dlerror();
    failure = std::string("cannot load ") + MICROHTTPD_SONAME + (reason != nullptr ? std::string(": ") + reason : "");
    return;
  }
  // Filled apart from `loaded`: a symbol missing halfway ends the chain, and `loaded` stays wholly
  // null.
  Microhttpd m;
  const bool all = take(library, "MHD_start_daemon", m.start_daemon) &&
                   take(library, "MHD_stop_daemon", m.stop_daemon) &&
                   take(library, "MHD_get_daemon_info", m.get_daemon_info) &&
                   take(library, "MHD_create_response_from_callback", m.create_response_from_callback) &&
                   take(library, "MHD_add_response_header", m.add_response_header) &&
                   take(library, "MHD_queue_response", m.queue_response) &&
                   take(library, "MHD_destroy_response", m.destroy_response) &&
                   take(library, "MHD_lookup_connection_value", m.lookup_connection_value) &&
                   take(library, "MHD_get_connection_values_n", m.get_connection_values_n) &&
                   take(library, "MHD_get_connection_info", m.get_connection_info) &&
                   take(library, "MHD_http_unescape", m.http_unescape) &&
                   take(library, "MHD_suspend_connection", m.suspend_connection) &&
                   take(library, "MHD_resume_connection", m.resume_connection);
  if (!all) {
    failure = std::string(MICROHTTPD_SONAME) + " lacks a function serve needs";
    return;
  }
  loaded = m;
}

}  // namespace

const Microhttpd* load_microhttpd(std::string& error) {
  if (!tried) {
    // Set before the attempt, so that a failure is kept too: later calls give the same reason
    // without trying again.
    tried = true;
    load();
  }
  if (loaded.start_daemon == nullptr) {
    error = failure;
    return nullptr;
  }
  return &loaded;
}

const Microhttpd& microhttpd() {
  return loaded;
}

}  // namespace airtally::serve
