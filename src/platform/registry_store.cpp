// SQLite backing of the registry. Every statement is a literal with bound
// parameters; names never become SQL. A file that is not our store is reported
// and never rewritten.
#include "platform/registry_store.h"

#include <string>

#include "com/hresult.h"
#include "platform/registry.h"

namespace ovra {
namespace {

// "OVRG" in the database header marks a registry store.
constexpr int kApplicationId = 0x4F565247;
// CheckSchemaVersion accepts exactly this number, so older and newer stores are both refused.
// Raising it also means changing the user_version literal in the schema script, which the
// static_assert enforces.
constexpr int kSchemaVersion = 1;
// How long SQLite keeps retrying a lock held by another connection before the call fails with
// SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;

// Per thread, so a failure on one thread does not overwrite the message another thread is about to
// read. Nothing here clears it on success: it is meaningful only after a call has returned an
// error.
thread_local std::string last_registry_error;

}  // namespace

// Bytes outside A to Z pass through unchanged, UTF-8 sequences included, so "Software" becomes
// "software" while an accented capital keeps its case. Stored folded columns depend on this
// mapping; changing it would make existing rows unfindable.
std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

void SetLastRegistryError(std::string message) { last_registry_error = std::move(message); }

std::string LastRegistryError() { return last_registry_error; }

// Resets its statement on scope exit so the cached statement is reusable.
class RegistryStore::Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  // Without the reset, a query stopped at its first row would stay active and keep its read
  // transaction open. Clearing the bindings stops one call's parameters from leaking into the next
  // use of the cached statement.
  ~Statement() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, std::int64_t value) { sqlite3_bind_int64(statement_, index, value); }
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view need not outlive it.
  void Bind(int index, std::string_view text) {
    sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void BindBlob(int index, const BYTE* data, std::size_t size) {
    // A zero-length blob must still be a blob, not NULL.
    static const BYTE kEmpty = 0;
    sqlite3_bind_blob(statement_, index, size == 0 ? &kEmpty : data, static_cast<int>(size),
                      SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(statement_); }
  std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) {
    // The text is fetched before its size: sqlite3_column_text may convert the column, and
    // sqlite3_column_bytes then reports the length of the converted form. Passing that length
    // keeps embedded zero bytes.
    const auto* text = sqlite3_column_text(statement_, column);
    int size = sqlite3_column_bytes(statement_, column);
    return text == nullptr
               ? std::string{}
               : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  }
  std::vector<BYTE> Blob(int column) {
    const auto* data = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    // SQLite returns a null pointer for a zero-length blob, so an empty value comes back as an
    // empty vector.
    return data == nullptr ? std::vector<BYTE>{} : std::vector<BYTE>(data, data + size);
  }

 private:
  sqlite3_stmt* statement_;
};

RegistryStore::~RegistryStore() { Close(); }

// Turns an SQLite result into a registry error code and records the readable text for this thread.
// Call it straight after the failing call, because sqlite3_errmsg describes the most recent one on
// the connection. `writing` only picks the code for results with no case of their own.
LONG RegistryStore::Fault(int rc, bool writing, std::string_view doing) {
  std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  LONG code;
  // Extended codes keep the primary code in the low byte: SQLITE_READONLY_DBMOVED is 1032, and
  // 1032 & 0xFF is 8, SQLITE_READONLY.
  switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      code = ERROR_BADDB;
      break;
    case SQLITE_NOMEM:
      code = ERROR_NOT_ENOUGH_MEMORY;
      break;
    case SQLITE_READONLY:
    case SQLITE_FULL:
      code = ERROR_CANTWRITE;
      break;
    default:
      // A lock that outlasts the busy timeout ends here too, so a blocked Begin reports
      // ERROR_CANTWRITE.
      code = writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
      break;
  }
  SetLastRegistryError("registry store '" + file_.string() + "': " + std::string(doing) + ": " +
                       detail);
  return code;
}

// Any store already open is closed first. After a failure IsOpen() is false, but File() still
// names the file that was tried.
LONG RegistryStore::Open(const std::filesystem::path& file) {
  Close();
  file_ = file;
  // SQLITE_OPEN_NOMUTEX leaves out the per-connection mutex, so callers must not use one store
  // from two threads at once.
  int rc =
      sqlite3_open_v2(file.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    LONG code = Fault(rc, false, "cannot open");
    // SQLite usually hands back a handle even when opening fails, and it has to be closed. Fault
    // runs first because it reads the message from that handle.
    Close();
    file_ = file;
    // Fault maps SQLITE_READONLY and SQLITE_FULL to ERROR_CANTWRITE whatever `writing` says; a
    // failed open is reported as a read error instead.
    return code == ERROR_CANTWRITE ? ERROR_CANTREAD : code;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  LONG code = CheckOrCreateSchema();
  if (code != ERROR_SUCCESS) {
    Close();
    file_ = file;
  }
  return code;
}

// Statements are finalized before the connection, since sqlite3_close refuses to close while any
// remain. Calling it on a closed store does nothing, which Open and the destructor rely on.
void RegistryStore::Close() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_ != nullptr) sqlite3_close(db_);
  db_ = nullptr;
}

// Runs a script of one or more statements, stopping at the first that fails. The message from
// sqlite3_exec is freed unread because Fault takes its text from the connection.
LONG RegistryStore::Execute(const char* sql, bool writing) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return rc == SQLITE_OK ? ERROR_SUCCESS : Fault(rc, writing, "cannot run a store command");
}

// The cache compares the address of `sql`, not its text. A string built at run time could reuse an
// old address and get the wrong statement. Callers share the one cached statement, so a literal
// must not be used again while a Statement on it is still live.
LONG RegistryStore::Prepare(const char* sql, bool writing, sqlite3_stmt** statement) {
  if (auto it = statements_.find(sql); it != statements_.end()) {
    *statement = it->second;
    return ERROR_SUCCESS;
  }
  // A failed prepare is not cached, so the next call tries again.
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
  if (rc != SQLITE_OK) return Fault(rc, writing, "cannot prepare a statement");
  statements_.emplace(sql, *statement);
  return ERROR_SUCCESS;
}

LONG RegistryStore::ReadPragma(const char* sql, std::int64_t* value) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare(sql, false, &raw); code != ERROR_SUCCESS) return code;
  Statement query(raw);
  int rc = query.Step();
  if (rc != SQLITE_ROW) return Fault(rc, false, "cannot read the store header");
  *value = query.Int(0);
  return ERROR_SUCCESS;
}

// Only the header is read until the file is known to be ours: a foreign or
// damaged file must come out of this byte for byte as it went in.
LONG RegistryStore::CheckOrCreateSchema() {
  std::int64_t application_id = 0;
  // SQLite puts off reading the file until now, so a file that is no database shows up here as
  // SQLITE_NOTADB and becomes ERROR_BADDB. A new or empty file reads as 0.
  if (LONG code = ReadPragma("PRAGMA application_id", &application_id); code != ERROR_SUCCESS) {
    return code;
  }
  if (application_id == kApplicationId) return CheckSchemaVersion();
  if (application_id != 0) {
    SetLastRegistryError("registry store '" + file_.string() +
                         "' is a database of another program");
    return ERROR_BADDB;
  }
  // Zero is also the default id of any database that never set one, so it does not prove the file
  // is new. A single table, index, view or trigger is enough to refuse it.
  std::int64_t objects = 0;
  if (LONG code = ReadPragma("SELECT count(*) FROM sqlite_schema", &objects);
      code != ERROR_SUCCESS) {
    return code;
  }
  if (objects != 0) {
    SetLastRegistryError("registry store '" + file_.string() +
                         "' is a database of another program");
    return ERROR_BADDB;
  }

  // A new, empty file: lay out the schema and the roots in one transaction.
  // WAL is set first (it cannot change inside a transaction) and stays with the file.
  if (LONG code = Execute("PRAGMA journal_mode=WAL", true); code != ERROR_SUCCESS) return code;
  // Must come before Begin, because SQLite does not allow this setting to change inside a
  // transaction. In WAL mode FULL syncs the log at each commit.
  if (LONG code = Execute("PRAGMA synchronous=FULL", true); code != ERROR_SUCCESS) return code;
  if (LONG code = Begin(); code != ERROR_SUCCESS) return code;
  // Another process may have created the store while this one waited for the lock.
  LONG code = ReadPragma("PRAGMA application_id", &application_id);
  // The other process won and nothing has been written here. The rollback comes first because
  // CheckSchemaVersion sets synchronous, which needs to be outside a transaction.
  if (code == ERROR_SUCCESS && application_id == kApplicationId) {
    Rollback();
    return CheckSchemaVersion();
  }
  if (code == ERROR_SUCCESS) {
    // The explicit ids 1 to 3 must match the root constants in the header. The two Software keys
    // then get 4 and 5, and their Classes subkeys 6 and 7. AUTOINCREMENT keeps the id of a deleted
    // key from being given to a later one. The application id is set in the same transaction, so a
    // half-built store never carries the marker.
    code = Execute(
        "CREATE TABLE registry_keys("
        "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
        "  parent INTEGER REFERENCES registry_keys(id),"
        "  name TEXT NOT NULL,"
        "  folded TEXT NOT NULL);"
        "CREATE UNIQUE INDEX registry_keys_by_name ON registry_keys(parent, folded);"
        "CREATE TABLE registry_values("
        "  seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        "  key INTEGER NOT NULL REFERENCES registry_keys(id),"
        "  name TEXT NOT NULL,"
        "  folded TEXT NOT NULL,"
        "  type INTEGER NOT NULL,"
        "  data BLOB NOT NULL);"
        "CREATE UNIQUE INDEX registry_values_by_name ON registry_values(key, folded);"
        "INSERT INTO registry_keys(id, parent, name, folded) VALUES"
        "  (1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
        "  (2, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
        "  (3, NULL, 'HKEY_USERS', 'hkey_users');"
        "INSERT INTO registry_keys(parent, name, folded) VALUES"
        "  (1, 'Software', 'software'), (2, 'Software', 'software');"
        "INSERT INTO registry_keys(parent, name, folded) SELECT id, 'Classes', 'classes'"
        "  FROM registry_keys WHERE parent IN (1, 2) AND folded = 'software';"
        "PRAGMA application_id=1331057223;"
        "PRAGMA user_version=1;",
        true);
  }
  if (code == ERROR_SUCCESS) code = Commit();
  // Covers a failed COMMIT as well, which can leave the transaction open. Rollback records no
  // error of its own, so the message from the first failure survives.
  if (code != ERROR_SUCCESS) Rollback();
  return code;
}

// Runs for a store already marked as ours and never migrates it.
LONG RegistryStore::CheckSchemaVersion() {
  std::int64_t version = 0;
  if (LONG code = ReadPragma("PRAGMA user_version", &version); code != ERROR_SUCCESS) return code;
  if (version != kSchemaVersion) {
    SetLastRegistryError("registry store '" + file_.string() + "' has schema version " +
                         std::to_string(version) + "; this build reads version " +
                         std::to_string(kSchemaVersion));
    return ERROR_BADDB;
  }
  // The synchronous setting belongs to the connection, not the file, so it is applied again at
  // each open.
  return Execute("PRAGMA synchronous=FULL", false);
}
static_assert(kApplicationId == 1331057223 && kSchemaVersion == 1,
              "the schema script above spells these out");

// Transactions do not nest: a second Begin before Commit or Rollback fails.
LONG RegistryStore::Begin() { return Execute("BEGIN IMMEDIATE", true); }

// On failure the transaction may still be open, so follow it with Rollback, as the schema setup
// does.
LONG RegistryStore::Commit() { return Execute("COMMIT", true); }

// SQLite ends the transaction itself after some errors, such as a full disk. The autocommit check
// makes the call harmless then, and also when no transaction was begun.
void RegistryStore::Rollback() {
  if (db_ != nullptr && !sqlite3_get_autocommit(db_)) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

LONG RegistryStore::KeyExists(KeyId id, bool* exists) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare("SELECT 1 FROM registry_keys WHERE id = ?1", false, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, id);
  int rc = query.Step();
  // SQLITE_DONE means no such row, which is an answer and not a fault. The output is written only
  // on success.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fault(rc, false, "cannot read a key");
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// `folded` must already have gone through FoldName, as the comparison is byte for byte. Zero can
// mean "none" because generated ids start above the roots.
LONG RegistryStore::FindSubKey(KeyId parent, std::string_view folded, KeyId* id) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code =
          Prepare("SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2", false, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, parent);
  query.Bind(2, folded);
  int rc = query.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fault(rc, false, "cannot read a key");
  *id = rc == SQLITE_ROW ? query.Int(0) : 0;
  return ERROR_SUCCESS;
}

// Takes the name as spelled and folds it itself, unlike FindSubKey. If "Software" exists under the
// parent, inserting "SOFTWARE" breaks the unique index and returns ERROR_CANTWRITE, so look the
// name up first.
LONG RegistryStore::InsertSubKey(KeyId parent, std::string_view name, KeyId* id) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare(
          "INSERT INTO registry_keys(parent, name, folded) VALUES (?1, ?2, ?3) RETURNING id", true,
          &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement insert(raw);
  insert.Bind(1, parent);
  insert.Bind(2, name);
  std::string folded = FoldName(name);
  insert.Bind(3, std::string_view(folded));
  int rc = insert.Step();
  if (rc != SQLITE_ROW) return Fault(rc, true, "cannot create a key");
  *id = insert.Int(0);
  // The first step delivers the new id; stepping on to SQLITE_DONE lets the insert finish, so an
  // error at its end is not reported as success.
  if (rc = insert.Step(); rc != SQLITE_DONE) return Fault(rc, true, "cannot create a key");
  return ERROR_SUCCESS;
}

// Lists direct children only. The output is cleared first, and after a fault it may hold the rows
// read so far.
LONG RegistryStore::ListSubKeys(KeyId parent, std::vector<StoredSubKey>* sub_keys) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code =
          Prepare("SELECT id, name, folded FROM registry_keys WHERE parent = ?1 ORDER BY folded",
                  false, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, parent);
  sub_keys->clear();
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    sub_keys->push_back({query.Int(0), query.Text(1), query.Text(2)});
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fault(rc, false, "cannot list subkeys");
}

LONG RegistryStore::HasSubKeys(KeyId id, bool* has) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare("SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1", false, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, id);
  int rc = query.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fault(rc, false, "cannot list subkeys");
  *has = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// Two separate statements: a caller that needs both or neither must hold a transaction around the
// call. Values go first because finding them walks the key rows that the second statement deletes.
LONG RegistryStore::DeleteSubtree(KeyId id, bool keep_root) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                          "  SELECT k.id FROM registry_keys k JOIN tree t ON k.parent = t.id) "
                          "DELETE FROM registry_values WHERE key IN tree",
                          true, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  {
    Statement remove(raw);
    remove.Bind(1, id);
    if (int rc = remove.Step(); rc != SQLITE_DONE) return Fault(rc, true, "cannot delete values");
  }
  // With ?2 = 0 the whole tree goes; with 1 the id itself is spared. For root 6 with descendants 9
  // and 12, keep_root deletes just 9 and 12. UNION ALL does not drop repeats, so the walk ends
  // only if parent links form no cycle; no statement here moves a key.
  if (LONG code = Prepare("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
                          "  SELECT k.id FROM registry_keys k JOIN tree t ON k.parent = t.id) "
                          "DELETE FROM registry_keys WHERE id IN tree AND (?2 = 0 OR id <> ?1)",
                          true, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement remove(raw);
  remove.Bind(1, id);
  remove.Bind(2, std::int64_t{keep_root ? 1 : 0});
  if (int rc = remove.Step(); rc != SQLITE_DONE) return Fault(rc, true, "cannot delete keys");
  return ERROR_SUCCESS;
}

// `folded` must come from FoldName. When nothing matches, the call succeeds with *found false and
// leaves *value alone.
LONG RegistryStore::FindValue(KeyId key, std::string_view folded, bool* found, StoredValue* value) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare(
          "SELECT name, folded, type, data FROM registry_values WHERE key = ?1 AND folded = ?2",
          false, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, key);
  query.Bind(2, folded);
  int rc = query.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fault(rc, false, "cannot read a value");
  *found = rc == SQLITE_ROW;
  if (*found) {
    *value = {query.Text(0), query.Text(1), static_cast<DWORD>(query.Int(2)), query.Blob(3)};
  }
  return ERROR_SUCCESS;
}

// Creates or overwrites in one statement. `data` may be null only when `size` is 0: a null pointer
// with a size binds NULL and fails the NOT NULL constraint.
LONG RegistryStore::PutValue(KeyId key, std::string_view name, DWORD type, const BYTE* data,
                             std::size_t size) {
  sqlite3_stmt* raw = nullptr;
  // An existing value keeps its place in the enumeration order and its spelling.
  if (LONG code = Prepare(
          "INSERT INTO registry_values(key, name, folded, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
          "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data",
          true, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement insert(raw);
  std::string folded = FoldName(name);
  insert.Bind(1, key);
  insert.Bind(2, name);
  insert.Bind(3, std::string_view(folded));
  insert.Bind(4, std::int64_t{type});
  insert.BindBlob(5, data, size);
  if (int rc = insert.Step(); rc != SQLITE_DONE) return Fault(rc, true, "cannot write a value");
  return ERROR_SUCCESS;
}

// A missing value is success with *found false. The count from sqlite3_changes belongs to the
// latest finished change on the connection, so it is read right after the delete.
LONG RegistryStore::RemoveValue(KeyId key, std::string_view folded, bool* found) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare("DELETE FROM registry_values WHERE key = ?1 AND folded = ?2", true, &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement remove(raw);
  remove.Bind(1, key);
  remove.Bind(2, folded);
  if (int rc = remove.Step(); rc != SQLITE_DONE) return Fault(rc, true, "cannot delete a value");
  *found = sqlite3_changes(db_) > 0;
  return ERROR_SUCCESS;
}

// Set A, then B, then A again and the list is still A, B, because the overwrite keeps its seq.
// Remove A and set it again and it moves behind B.
LONG RegistryStore::ListValues(KeyId key, std::vector<StoredValue>* values) {
  sqlite3_stmt* raw = nullptr;
  if (LONG code = Prepare(
          "SELECT name, folded, type, data FROM registry_values WHERE key = ?1 ORDER BY seq", false,
          &raw);
      code != ERROR_SUCCESS) {
    return code;
  }
  Statement query(raw);
  query.Bind(1, key);
  values->clear();
  int rc;
  while ((rc = query.Step()) == SQLITE_ROW) {
    values->push_back(
        {query.Text(0), query.Text(1), static_cast<DWORD>(query.Int(2)), query.Blob(3)});
  }
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fault(rc, false, "cannot list values");
}

}  // namespace ovra
