// A thin RAII layer over the SQLite C API: one connection, statements
// prepared once and kept in the connection's cache, every outside value bound
// as a parameter (never spliced into SQL text), and transactions that roll
// back unless committed. Errors are values carrying SQLite's message.
//
// Every connection is opened defensive (SQLITE_DBCONFIG_DEFENSIVE) and with
// trusted_schema off: crawl files come from other machines, and a crafted
// schema must not reach functions or virtual tables with side effects.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/result.h"
#include "store/file_identity.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quarnel::store::sqlite {

struct Error {
  int code = 0;  // SQLite's result code (extended when known)
  std::string message;
};

template <class T>
using Result = core::Result<T, Error>;

// Storage classes as column_type gives them (SQLite's own numbers).
inline constexpr int SQLITE_INTEGER_TYPE = 1;
inline constexpr int SQLITE_FLOAT_TYPE = 2;
inline constexpr int SQLITE_TEXT_TYPE = 3;
inline constexpr int SQLITE_BLOB_TYPE = 4;
inline constexpr int SQLITE_NULL_TYPE = 5;

// An SQL value held by the caller, for rows prepared ahead of their insert.
struct Null {
  friend bool operator==(Null, Null) = default;
};
using Blob = std::vector<std::uint8_t>;
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;

// Open flags, as the crawl store uses them.
enum class OpenMode : std::uint8_t {
  read_write_create,  // read-write, create, URI file names, no mutex
  read_write,         // read-write, the file must exist, no mutex
  read_only,          // read-only
  // Read-write with SQLite's own mutex, the file must exist: a reader that
  // may tidy after itself (the last connection to close folds the log into
  // the file and removes the -wal and -shm files); SQLite opens a file it
  // may not write read-only instead.
  read_write_serialized,
  read_only_no_mutex,  // read-only, no mutex (one thread at a time)
  // Read-only, taking no lock and writing no -wal or -shm file (SQLite's
  // immutable=1): for a file nobody can change, a disk with no space left.
  read_only_immutable
};

// Whether the opening of a database may pass through a link on its way to
// the file. A name the caller holds for the file itself (a canonical path,
// checked against the file it named) refuses one: a link put there since
// leads to another file, which is then not opened at all.
enum class Links : std::uint8_t { follow, refuse };

// Held while SQLite opens a file in this process. Closing any descriptor of
// a file drops the fcntl locks the process holds on it, SQLite's included:
// a closer of a descriptor of its own on a file SQLite may use looks for
// other descriptors of the file and closes under this mutex, so that no
// connection opens the file between the look and the close and takes a
// lock the close would drop.
std::mutex& opening_mutex();

class Connection;

// A prepared statement. Parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Result<void> bind_null(int index);
  Result<void> bind_int64(int index, std::int64_t value);
  template <std::integral I>
  Result<void> bind(int index, I value) {
    return bind_int64(index, static_cast<std::int64_t>(value));
  }
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view text);
  Result<void> bind_blob(int index, std::span<const std::uint8_t> bytes);
  Result<void> bind(int index, const Value& value);
  // Absent values are bound as NULL.
  Result<void> bind(int index, const std::optional<std::string>& text);
  Result<void> bind(int index, const std::optional<double>& value);

  // One step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps to the end, for statements without rows.
  Result<void> run();
  // Rows changed by the last run of this statement's connection.
  std::int64_t changes() const;

  bool column_is_null(int index) const;
  int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_TEXT, ...
  std::int64_t column_int64(int index) const;
  double column_double(int index) const;
  std::string column_text(int index) const;
  // Valid until the next step or reset.
  std::string_view column_text_view(int index) const;
  std::optional<std::string> column_optional_text(int index) const;
  Blob column_blob(int index) const;

  // Ready for the next run: reset and all parameters cleared.
  void reset();

 private:
  friend class Connection;
  Statement(Connection& connection, sqlite3_stmt* statement)
      : connection_(connection), statement_(statement) {}
  Error error(int code) const;

  Connection& connection_;
  sqlite3_stmt* statement_;
};

// A statement from the connection's cache, reset and cleared when this
// handle goes, so the next user finds it fresh.
class CachedStatement {
 public:
  explicit CachedStatement(Statement& statement) : statement_(&statement) {}
  CachedStatement(CachedStatement&& other) noexcept : statement_(other.statement_) {
    other.statement_ = nullptr;
  }
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement() {
    if (statement_) statement_->reset();
  }
  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  Statement* statement_;
};

class Connection {
 public:
  // Opens `path`, applies the defensive settings and a busy timeout. With
  // Links::refuse a link anywhere on the path fails the opening, with the
  // code SQLITE_CANTOPEN_SYMLINK.
  static Result<std::unique_ptr<Connection>> open(const std::string& path, OpenMode mode,
                                                   int busy_timeout_ms, Links links = Links::follow);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a batch of statements without parameters (fixed SQL only).
  Result<void> exec(const char* sql);
  Result<void> exec(const std::string& sql) { return exec(sql.c_str()); }
  // A statement prepared for this call only.
  Result<std::unique_ptr<Statement>> prepare(std::string_view sql);
  // A statement prepared at its first use and kept for the connection's life.
  Result<CachedStatement> cached(std::string_view sql);

  // The single integer of a query without parameters (COUNT(*), pragmas).
  Result<std::int64_t> query_int64(std::string_view sql);

  Result<void> set_busy_timeout(int milliseconds);
  std::int64_t last_insert_rowid() const;
  std::int64_t changes() const;
  bool in_transaction() const;
  sqlite3* handle() const { return db_; }
  // The file the connection opened as its database, told by the descriptor
  // SQLite uses (the one it opened, or the one of an earlier connection it
  // took up again), not by the name, which may have passed to another file
  // since it was checked; none only where SQLite's system calls cannot be
  // watched.
  const std::optional<FileIdentity>& opened_file() const { return opened_file_; }

  Error last_error() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
  std::optional<FileIdentity> opened_file_;
  // Looked up by the statement text without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> cache_;
};

// "BEGIN DEFERRED" ... "COMMIT"; rolled back when it goes uncommitted.
class Transaction {
 public:
  static Result<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) {
    other.connection_ = nullptr;
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction() { rollback(); }

  // On a failed commit the transaction is rolled back when still open.
  Result<void> commit();
  // Rolls back when the connection is still inside the transaction.
  void rollback();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

}  // namespace quarnel::store::sqlite
