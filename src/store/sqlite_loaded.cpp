// kxtool's SQLite, loaded the first time a command opens an archive rather
// than when kxtool starts: the library binds some 1,500 of its own symbols
// as it loads, a million instructions that every other command would pay.
// Each function the store calls is defined here and passes its arguments
// to the library's own; a function the store comes to call that is not
// here leaves kxtool unlinked, with its name. The tests link SQLite itself.
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// The library's file name, as its package installs it.
constexpr const char* library_name = "libsqlite3.so.0";

// The function `name` of the library. A library that cannot be had ends
// the run as the dynamic loader ends one whose libraries are missing.
void* find(const char* name) {
  static void* const library = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
  void* found = library != nullptr ? ::dlsym(library, name) : nullptr;
  if (found == nullptr) {
    const char* reason = ::dlerror();
    std::fprintf(stderr, "kxtool: cannot load %s of %s: %s\n", name, library_name,
                 reason != nullptr ? reason : "no such function");
    std::_Exit(127);
  }
  return found;
}

// The library's function of the same type as `Stub`, its stand-in here.
template <auto Stub>
decltype(Stub) real(const char* name) {
  static const auto function = reinterpret_cast<decltype(Stub)>(find(name));  // NOLINT: dlsym gives functions as void*
  return function;
}

}  // namespace

#define KX_SQLITE(name) real<&::name>(#name)

extern "C" {

int sqlite3_bind_int(sqlite3_stmt* s, int i, int v) {
  return KX_SQLITE(sqlite3_bind_int)(s, i, v);
}
int sqlite3_bind_int64(sqlite3_stmt* s, int i, sqlite3_int64 v) {
  return KX_SQLITE(sqlite3_bind_int64)(s, i, v);
}
int sqlite3_bind_null(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_bind_null)(s, i);
}
int sqlite3_bind_text(sqlite3_stmt* s, int i, const char* text, int n, void (*destructor)(void*)) {
  return KX_SQLITE(sqlite3_bind_text)(s, i, text, n, destructor);
}
int sqlite3_busy_timeout(sqlite3* db, int ms) {
  return KX_SQLITE(sqlite3_busy_timeout)(db, ms);
}
sqlite3_int64 sqlite3_changes64(sqlite3* db) {
  return KX_SQLITE(sqlite3_changes64)(db);
}
int sqlite3_close(sqlite3* db) {
  return KX_SQLITE(sqlite3_close)(db);
}
int sqlite3_close_v2(sqlite3* db) {
  return KX_SQLITE(sqlite3_close_v2)(db);
}
const void* sqlite3_column_blob(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_blob)(s, i);
}
int sqlite3_column_bytes(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_bytes)(s, i);
}
int sqlite3_column_count(sqlite3_stmt* s) {
  return KX_SQLITE(sqlite3_column_count)(s);
}
double sqlite3_column_double(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_double)(s, i);
}
sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_int64)(s, i);
}
const unsigned char* sqlite3_column_text(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_text)(s, i);
}
int sqlite3_column_type(sqlite3_stmt* s, int i) {
  return KX_SQLITE(sqlite3_column_type)(s, i);
}
// The options the store sets each take one int.
int sqlite3_config(int option, ...) {
  std::va_list arguments;
  va_start(arguments, option);
  const int value = va_arg(arguments, int);
  va_end(arguments);
  return KX_SQLITE(sqlite3_config)(option, value);
}
int sqlite3_db_readonly(sqlite3* db, const char* name) {
  return KX_SQLITE(sqlite3_db_readonly)(db, name);
}
const char* sqlite3_errmsg(sqlite3* db) {
  return KX_SQLITE(sqlite3_errmsg)(db);
}
const char* sqlite3_errstr(int code) {
  return KX_SQLITE(sqlite3_errstr)(code);
}
int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* context,
                 char** error) {
  return KX_SQLITE(sqlite3_exec)(db, sql, callback, context, error);
}
int sqlite3_extended_result_codes(sqlite3* db, int on) {
  return KX_SQLITE(sqlite3_extended_result_codes)(db, on);
}
int sqlite3_file_control(sqlite3* db, const char* name, int op, void* argument) {
  return KX_SQLITE(sqlite3_file_control)(db, name, op, argument);
}
int sqlite3_finalize(sqlite3_stmt* s) {
  return KX_SQLITE(sqlite3_finalize)(s);
}
int sqlite3_get_autocommit(sqlite3* db) {
  return KX_SQLITE(sqlite3_get_autocommit)(db);
}
sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
  return KX_SQLITE(sqlite3_last_insert_rowid)(db);
}
int sqlite3_open_v2(const char* file, sqlite3** db, int flags, const char* vfs) {
  return KX_SQLITE(sqlite3_open_v2)(file, db, flags, vfs);
}
int sqlite3_prepare_v2(sqlite3* db, const char* sql, int n, sqlite3_stmt** made, const char** tail) {
  return KX_SQLITE(sqlite3_prepare_v2)(db, sql, n, made, tail);
}
int sqlite3_prepare_v3(sqlite3* db, const char* sql, int n, unsigned int flags, sqlite3_stmt** made,
                       const char** tail) {
  return KX_SQLITE(sqlite3_prepare_v3)(db, sql, n, flags, made, tail);
}
void sqlite3_progress_handler(sqlite3* db, int steps, int (*handler)(void*), void* context) {
  KX_SQLITE(sqlite3_progress_handler)(db, steps, handler, context);
}
int sqlite3_reset(sqlite3_stmt* s) {
  return KX_SQLITE(sqlite3_reset)(s);
}
int sqlite3_step(sqlite3_stmt* s) {
  return KX_SQLITE(sqlite3_step)(s);
}
int sqlite3_system_errno(sqlite3* db) {
  return KX_SQLITE(sqlite3_system_errno)(db);
}

}  // extern "C"
