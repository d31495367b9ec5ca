/*
 * Wraps the SQLite C API in owning types that hand errors back as results. Connection::open
 * configures a handle, prepare and cached make statements on it, and callers bind, step and read
 * columns; Transaction puts BEGIN and COMMIT or ROLLBACK around such work. During static
 * initialisation the unix VFS's open and fstat calls are replaced, which lets Connection::open
 * learn the device and inode of its database through the thread-local noted_open. A Statement
 * refers to its Connection for error texts and change counts, so it must not be used after the
 * connection is gone.
 */
#include "store/sqlite/sqlite.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <utility>

namespace quarnel::store::sqlite {

std::mutex& opening_mutex() {
  // Never destroyed: SQLite may open a file while statics are torn down.
  static auto* mutex = new std::mutex();
  return *mutex;
}

namespace {

// `db` may be null, as after an open that could not allocate a handle. The message is copied into
// the Error, because SQLite's own buffer can change with the next call on the connection.
Error error_of(sqlite3* db, int code) {
  Error e;
  e.code = code;
  // The connection's message is the precise one (it names the table or the
  // constraint); without one, the code's generic text.
  if (db && sqlite3_errcode(db) != SQLITE_OK) {
    e.message = sqlite3_errmsg(db);
  } else {
    e.message = sqlite3_errstr(code);
  }
  return e;
}

// With SQLITE_OPEN_NOMUTEX SQLite does not serialise calls on the connection, so two threads must
// not use it at once. Modes without that flag take the library's default threading mode. Only
// read_write_create may make a missing file.
int flags_of(OpenMode mode) {
  switch (mode) {
    case OpenMode::read_write_create:
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
             SQLITE_OPEN_NOMUTEX;
    case OpenMode::read_write:
      // The writer connection is only used under the crawl file's writer lock.
      return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    case OpenMode::read_only:
      return SQLITE_OPEN_READONLY;
    case OpenMode::read_write_serialized:
      return SQLITE_OPEN_READWRITE;
    case OpenMode::read_only_no_mutex:
      return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    case OpenMode::read_only_immutable:
      return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
  }
  // Reached only by a value that no case names; it gets the mode with the fewest rights.
  return SQLITE_OPEN_READONLY;
}

// "file:" URI of a path, with the characters a URI gives a meaning escaped.
std::string immutable_uri(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    // An unescaped '?' would start the parameters and '#' the fragment, cutting the path short.
    // For example, "/a?b" becomes "file:/a%3Fb?immutable=1", as '?' is 0x3F. '%' is escaped too,
    // so that a "%41" in a file name is not decoded to "A".
    if (c == '%' || c == '?' || c == '#') {
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 15];
    } else {
      uri += c;
    }
  }
  // With immutable=1 SQLite takes no locks and does not look for changes, so the file must not be
  // changed while it is open this way.
  return uri + "?immutable=1";
}

// What the descriptors SQLite opens are. SQLite opens a database by name
// and keeps the descriptor to itself; the unix VFS lets its system calls be
// replaced. The replacement of open() notes, for the thread that asked, the
// identity of the first file opened while that thread opens a connection:
// its main database, which sqlite3_open_v2 opens before it returns (its log
// and index are opened at the first read). A descriptor SQLite kept from a
// closed connection of the same file is taken up again without an open(),
// but SQLite reads its fstat() at once, and the replacement of fstat()
// notes that one. Every open() of SQLite's holds opening_mutex().
using OpenCall = int (*)(const char*, int, int);
using FstatCall = int (*)(int, struct stat*);
OpenCall original_open = nullptr;
FstatCall original_fstat = nullptr;
// Null except while an OpenedFileNote lives on this thread, so opens and fstats at other times, or
// on other threads, record nothing.
thread_local std::optional<FileIdentity>* noted_open = nullptr;

int open_and_note(const char* path, int flags, int mode) {
  int fd = -1;
  {
    std::lock_guard opening(opening_mutex());
    fd = original_open(path, flags, mode);
  }
  // The test for an empty note keeps the first file, so that a later open on this thread cannot
  // replace the main database's identity. The fstat called here is the system's own and does not
  // pass through fstat_and_note.
  if (fd >= 0 && noted_open && !*noted_open) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) *noted_open = FileIdentity{st.st_dev, st.st_ino};
  }
  return fd;
}

// Notes only after a successful call, when `st` has been filled in, and passes SQLite the original
// result unchanged.
int fstat_and_note(int fd, struct stat* st) {
  const int done = original_fstat(fd, st);
  if (done == 0 && noted_open && !*noted_open) *noted_open = FileIdentity{st->st_dev, st->st_ino};
  return done;
}

// Before any connection exists, while the program has a single thread: the
// VFS's table of calls is not guarded.
bool note_opened_files() {
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  // The calls that get and set system calls came with version 3 of the VFS structure; on an older
  // one those fields must not even be read.
  if (!vfs || vfs->iVersion < 3 || !vfs->xGetSystemCall || !vfs->xSetSystemCall) return false;
  auto open_call = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
  auto fstat_call = reinterpret_cast<FstatCall>(vfs->xGetSystemCall(vfs, "fstat"));
  if (!open_call || !fstat_call) return false;
  // Stored before the replacements go in, because each replacement calls through its pointer as
  // soon as SQLite uses it.
  original_open = open_call;
  original_fstat = fstat_call;
  if (vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&open_and_note)) != SQLITE_OK) {
    original_open = nullptr;
    return false;
  }
  if (vfs->xSetSystemCall(vfs, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&fstat_and_note)) != SQLITE_OK) {
    // The open replacement stays in place when only this one is refused, so files that are really
    // opened are still noted.
    original_fstat = nullptr;
  }
  return true;
}

// Initialising this constant is what installs the replacements.
[[maybe_unused]] const bool noting_opened_files = note_opened_files();

// Notes the file the calling thread's next open() opens, for its life.
class OpenedFileNote {
 public:
  // Saves the outer note and restores it at the end, so notes can nest on one thread. They must
  // end in reverse order, which scoped objects do. Copying is deleted because noted_open holds the
  // address of this object's file_.
  OpenedFileNote() : previous_(noted_open) { noted_open = &file_; }
  ~OpenedFileNote() { noted_open = previous_; }
  OpenedFileNote(const OpenedFileNote&) = delete;
  OpenedFileNote& operator=(const OpenedFileNote&) = delete;
  std::optional<FileIdentity> file() const { return file_; }

 private:
  std::optional<FileIdentity>* previous_;
  std::optional<FileIdentity> file_;
};

}  // namespace

// Statement -----------------------------------------------------------------

Statement::~Statement() { sqlite3_finalize(statement_); }

Error Statement::error(int code) const { return error_of(connection_.handle(), code); }

Result<void> Statement::bind_null(int index) {
  const int rc = sqlite3_bind_null(statement_, index);
  if (rc != SQLITE_OK) return core::fail(error(rc));
  return {};
}

Result<void> Statement::bind_int64(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(statement_, index, value);
  if (rc != SQLITE_OK) return core::fail(error(rc));
  return {};
}

Result<void> Statement::bind(int index, double value) {
  const int rc = sqlite3_bind_double(statement_, index, value);
  if (rc != SQLITE_OK) return core::fail(error(rc));
  return {};
}

Result<void> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT: the value is copied, so callers' buffers may go at once.
  const int rc = sqlite3_bind_text64(statement_, index, text.data(), text.size(),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return core::fail(error(rc));
  return {};
}

Result<void> Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob is still a BLOB, not NULL.
  static const std::uint8_t empty = 0;
  // SQLite turns a null data pointer into NULL, and an empty span may have one; the address of a
  // static byte with length 0 gives an empty blob instead.
  const void* data = bytes.empty() ? &empty : bytes.data();
  const int rc = sqlite3_bind_blob64(statement_, index, data, bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return core::fail(error(rc));
  return {};
}

Result<void> Statement::bind(int index, const Value& value) {
  // Picks the bind for the alternative held; the last branch takes the blob. The string is cast to
  // a view to name the text overload, since a std::string also converts to Value and to an
  // optional.
  return std::visit(
      [&](const auto& v) -> Result<void> {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, Null>) {
          return bind_null(index);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          return bind_int64(index, v);
        } else if constexpr (std::is_same_v<V, double>) {
          return bind(index, v);
        } else if constexpr (std::is_same_v<V, std::string>) {
          return bind(index, std::string_view(v));
        } else {
          return bind_blob(index, v);
        }
      },
      value);
}

Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return bind_null(index);
  return bind(index, std::string_view(*text));
}

Result<void> Statement::bind(int index, const std::optional<double>& value) {
  if (!value) return bind_null(index);
  return bind(index, *value);
}

// True means a row is ready for the column readers, false that the statement has finished.
Result<bool> Statement::step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return core::fail(error(rc));
}

// Steps until the statement is done and drops any rows, so a statement that returns rows also runs
// to its end.
Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return core::fail(std::move(row).error());
    if (!*row) return {};
  }
}

// The count belongs to the connection's most recently completed INSERT, UPDATE or DELETE, so read
// it before another statement changes rows.
std::int64_t Statement::changes() const { return sqlite3_changes64(connection_.handle()); }

bool Statement::column_is_null(int index) const {
  return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

int Statement::column_type(int index) const { return sqlite3_column_type(statement_, index); }

std::int64_t Statement::column_int64(int index) const {
  return sqlite3_column_int64(statement_, index);
}

double Statement::column_double(int index) const {
  return sqlite3_column_double(statement_, index);
}

std::string Statement::column_text(int index) const {
  const auto* text = sqlite3_column_text(statement_, index);
  // Asked after the text, because sqlite3_column_text may convert the value and the size must be
  // that of the converted UTF-8. The size also keeps NUL characters inside the text.
  const int size = sqlite3_column_bytes(statement_, index);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

// The view points into SQLite's memory: it ends with the next step, reset or finalisation, or when
// the same column is read as another type. Use column_text to keep the value.
std::string_view Statement::column_text_view(int index) const {
  const auto* text = sqlite3_column_text(statement_, index);
  const int size = sqlite3_column_bytes(statement_, index);
  if (!text) return {};
  return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)};
}

std::optional<std::string> Statement::column_optional_text(int index) const {
  if (column_is_null(index)) return std::nullopt;
  return column_text(index);
}

// SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
// empty; column_is_null tells them apart.
Blob Statement::column_blob(int index) const {
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, index));
  const int size = sqlite3_column_bytes(statement_, index);
  if (!data || size <= 0) return {};
  return Blob(data, data + size);
}

// sqlite3_reset leaves bound values in place, so without the second call a reused statement would
// keep an old value in any parameter not bound again. The result of sqlite3_reset only repeats the
// last step's error, which step has already returned.
void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

// Connection ----------------------------------------------------------------

Result<std::unique_ptr<Connection>> Connection::open(const std::string& path, OpenMode mode,
                                                     int busy_timeout_ms, Links links) {
  // c_str() would end the name at the NUL, and SQLite would open a different, shorter path.
  if (path.find('\0') != std::string::npos) {
    return core::fail(Error{SQLITE_CANTOPEN, "path contains a NUL character"});
  }
  sqlite3* db = nullptr;
  const std::string name = mode == OpenMode::read_only_immutable ? immutable_uri(path) : path;
  // Has to be alive before sqlite3_open_v2 runs, since the file is noted during that call.
  OpenedFileNote opened;
  const int flags = flags_of(mode) | (links == Links::refuse ? SQLITE_OPEN_NOFOLLOW : 0);
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still leave a handle, which holds the precise message and must be closed.
    // The error is therefore built first, and closing a null handle does nothing.
    Error e = error_of(db, db ? sqlite3_extended_errcode(db) : rc);
    sqlite3_close_v2(db);
    return core::fail(std::move(e));
  }
  // From here the unique_ptr owns the handle, so the early returns below close it.
  std::unique_ptr<Connection> connection(new Connection(db));
  connection->opened_file_ = opened.file();
  sqlite3_extended_result_codes(db, 1);
  // Starts at the value that counts as failure, so the check passes only if SQLite reports the
  // setting as on. `trusted` below starts at 1 for the same reason.
  int defensive = 0;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
      defensive != 1) {
    return core::fail(Error{SQLITE_ERROR, "cannot enable defensive mode"});
  }
  int trusted = 1;
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK ||
      trusted != 0) {
    return core::fail(Error{SQLITE_ERROR, "cannot turn trusted_schema off"});
  }
  if (auto r = connection->set_busy_timeout(busy_timeout_ms); !r) {
    return core::fail(std::move(r).error());
  }
  return connection;
}

Connection::~Connection() {
  cache_.clear();  // statements are finalised before the connection closes
  sqlite3_close_v2(db_);
}

Error Connection::last_error() const { return error_of(db_, sqlite3_extended_errcode(db_)); }

Result<void> Connection::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The message is memory that SQLite allocated: it is copied into the Error and then freed. It
    // can be null, hence the generic text.
    Error e{rc, message ? message : sqlite3_errstr(rc)};
    sqlite3_free(message);
    return core::fail(std::move(e));
  }
  return {};
}

Result<std::unique_ptr<Statement>> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return core::fail(error_of(db_, rc));
  }
  // Text holding only spaces or comments compiles without an error but yields no statement.
  if (!statement) return core::fail(Error{SQLITE_MISUSE, "empty statement"});
  return std::unique_ptr<Statement>(new Statement(*this, statement));
}

// Compiles each distinct SQL text once per connection. The lookup is by exact text, so a
// difference in spacing makes a second entry, and a failed prepare is not stored.
Result<CachedStatement> Connection::cached(std::string_view sql) {
  auto found = cache_.find(sql);
  if (found == cache_.end()) {
    auto prepared = prepare(sql);
    if (!prepared) return core::fail(std::move(prepared).error());
    found = cache_.emplace(std::string(sql), std::move(*prepared)).first;
  }
  return CachedStatement(*found->second);
}

// Reads the first column of the first row; a NULL there reads as 0, while having no row at all is
// an error.
Result<std::int64_t> Connection::query_int64(std::string_view sql) {
  auto statement = prepare(sql);
  if (!statement) return core::fail(std::move(statement).error());
  auto row = (*statement)->step();
  if (!row) return core::fail(std::move(row).error());
  if (!*row) return core::fail(Error{SQLITE_ERROR, "query returned no row"});
  return (*statement)->column_int64(0);
}

Result<void> Connection::set_busy_timeout(int milliseconds) {
  const int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return core::fail(error_of(db_, rc));
  return {};
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

// SQLite leaves autocommit mode at BEGIN and returns to it at COMMIT or ROLLBACK, including a
// rollback it makes itself after some errors.
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

// Transaction ---------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& connection) {
  // A deferred BEGIN takes no lock on the database; the first read or write does, so a busy error
  // can still come from a later statement.
  if (auto r = connection.exec("BEGIN DEFERRED"); !r) return core::fail(std::move(r).error());
  return Transaction(connection);
}

Result<void> Transaction::commit() {
  // A transaction already committed or rolled back has a null connection_, which makes a second
  // call succeed without doing anything.
  if (!connection_) return {};
  auto r = connection_->exec("COMMIT");
  if (!r) {
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open. Rolling back ends it, and `r` still holds the COMMIT's own error for the caller.
    rollback();
    return r;
  }
  connection_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (!connection_) return;
  // SQLite may already have rolled back after an error, and ROLLBACK would then fail for want of a
  // transaction.
  if (connection_->in_transaction()) (void)connection_->exec("ROLLBACK");
  connection_ = nullptr;
}

}  // namespace quarnel::store::sqlite
