#include "workspace/sqlite.h"

#include <sqlite3.h>
#include <utility>

namespace kestrani::sql {

// The source is left with a null statement, which its destructor can finalize without effect.
Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      failed_(other.failed_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
    failed_ = other.failed_;
  }
  return *this;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's buffer may go
  // away before the statement is stepped.
  if (stmt_ && sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (stmt_ && sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
    failed_ = true;
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (stmt_ && sqlite3_bind_null(stmt_, index) != SQLITE_OK)
    failed_ = true;
  return *this;
}

// False means no row to read, at the end as well as on an error. After an error it stays false
// until reset().
bool Statement::step() {
  if (!stmt_ || failed_)
    return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW)
    return true;
  if (rc != SQLITE_DONE)
    failed_ = true;
  return false;
}

bool Statement::run() {
  if (!stmt_ || failed_)
    return false;
  int rc;
  do {
    rc = sqlite3_step(stmt_);
  } while (rc == SQLITE_ROW);
  const bool ok = rc == SQLITE_DONE;
  // Ends the execution but keeps the bindings, so the same values can be run again; reset() clears
  // them too.
  sqlite3_reset(stmt_);
  return ok;
}

void Statement::reset() {
  if (!stmt_)
    return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  failed_ = false;
}

std::string Statement::text(int column) const {
  if (!stmt_)
    return {};
  // The text is fetched before its size because fetching may convert the value, and the size must
  // be that of the converted UTF-8.
  const auto* data = sqlite3_column_text(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  // SQL NULL comes back as an empty string; is_null tells the two apart.
  if (!data)
    return {};
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

std::int64_t Statement::integer(int column) const {
  return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

bool Statement::is_null(int column) const {
  return !stmt_ || sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), kept_(std::move(other.kept_)) {
  other.kept_.clear();
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    kept_ = std::move(other.kept_);
    other.kept_.clear();
  }
  return *this;
}

Database::~Database() {
  close();
}

bool Database::open(const std::string& path, std::string* error) {
  // An earlier connection is closed even if the new one then fails to open.
  close();
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even on failure; its message must be read before that
    // handle is closed.
    if (error)
      *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    return false;
  }
  sqlite3_extended_result_codes(db, 1);
  // Another program holding the file briefly (a second kestrani-cli) is waited for.
  sqlite3_busy_timeout(db, 5000);
  db_ = db;
  return true;
}

void Database::close() {
  kept_.clear(); // a statement left unfinalized would keep the file open
  // sqlite3_close_v2 accepts statements from prepare() that are still alive: the connection is
  // then released when the last of them is finalized.
  if (db_)
    sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool Database::exec(std::string_view sql) {
  if (!db_)
    return false;
  // sqlite3_exec needs a terminating zero, which a string_view does not promise.
  const std::string text(sql);
  return sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Only the first statement in the text is compiled. Blank text compiles to nothing and also gives
// an invalid Statement.
Statement Database::prepare(std::string_view sql) {
  if (!db_)
    return {};
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(stmt);
    return {};
  }
  return Statement(db_, stmt);
}

Statement* Database::prepared(const std::string& sql) {
  if (!db_)
    return nullptr;
  auto found = kept_.find(sql);
  if (found == kept_.end()) {
    Statement statement = prepare(sql);
    if (!statement.valid())
      return nullptr;
    found = kept_.emplace(sql, std::move(statement)).first;
  }
  // Callers with the same text share one Statement, so asking again ends a read still under way on
  // it. Map entries do not move, so adding others leaves the returned pointer valid.
  found->second.reset();
  return &found->second;
}

bool Database::run_prepared(const std::string& sql) {
  Statement* const statement = prepared(sql);
  return statement && statement->run();
}

// Empty when the query fails or has no row; an SQL NULL in the first column gives 0.
std::optional<std::int64_t> Database::query_integer(std::string_view sql) {
  Statement statement = prepare(sql);
  if (!statement.step())
    return std::nullopt;
  return statement.integer(0);
}

std::optional<std::string> Database::query_text(std::string_view sql) {
  Statement statement = prepare(sql);
  if (!statement.step())
    return std::nullopt;
  return statement.text(0);
}

std::int64_t Database::last_insert_id() const {
  return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

std::string Database::last_error() const {
  return db_ ? sqlite3_errmsg(db_) : "not open";
}

Transaction::Transaction(Database& db) : db_(db) {
  // Kept compiled: a run begins and commits one transaction per item, and
  // compiling the text was a third of what beginning one cost.
  began_ = db_.run_prepared("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (began_ && !done_)
    db_.run_prepared("ROLLBACK");
}

bool Transaction::commit() {
  if (!began_ || done_)
    return false;
  done_ = true;
  if (db_.run_prepared("COMMIT"))
    return true;
  db_.run_prepared("ROLLBACK");
  return false;
}

} // namespace kestrani::sql
