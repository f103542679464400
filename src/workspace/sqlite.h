#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrani::sql {

// A thin RAII wrapper of SQLite: a connection, its prepared statements and
// transactions. Nothing here throws; every failure is a false or empty result
// with the connection's last error kept for the message.

class Database;

// One prepared statement. Parameters are 1-based, columns 0-based.
class Statement {
public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  bool valid() const { return stmt_ != nullptr; }

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind_null(int index);

  // Steps once: true while a row is there to read.
  bool step();
  // Runs a statement that gives no rows to the end; false on an error.
  bool run();
  // Ready for another round of binding and stepping.
  void reset();

  std::string text(int column) const;
  std::int64_t integer(int column) const;
  bool is_null(int column) const;

private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

class Database {
public:
  Database() = default;
  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Opens (creating when missing) the database file. False with error set when
  // it cannot be opened.
  bool open(const std::string& path, std::string* error = nullptr);
  bool is_open() const { return db_ != nullptr; }
  void close();

  // Runs one or more statements that give no rows.
  bool exec(std::string_view sql);
  // An invalid statement when the text does not compile (see last_error).
  Statement prepare(std::string_view sql);
  // The statement of this text compiled once and kept until the connection
  // closes, reset and with no parameter bound: for the statements run many
  // times a second, whose compiling would cost more than their work. Null
  // when the text does not compile. Valid until close().
  Statement* prepared(const std::string& sql);
  // Runs a statement of no parameters through prepared(): for the ones run
  // for every item, such as a transaction's BEGIN and COMMIT.
  bool run_prepared(const std::string& sql);
  // The first column of the first row of a query, if any.
  std::optional<std::int64_t> query_integer(std::string_view sql);
  std::optional<std::string> query_text(std::string_view sql);

  std::int64_t last_insert_id() const;
  std::string last_error() const;

private:
  sqlite3* db_ = nullptr;
  // Finalized before the connection closes (see prepared()).
  std::map<std::string, Statement, std::less<>> kept_;
};

// A transaction that rolls back unless committed.
class Transaction {
public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool began() const { return began_; }
  bool commit();

private:
  Database& db_;
  bool began_ = false;
  bool done_ = false;
};

} // namespace kestrani::sql
