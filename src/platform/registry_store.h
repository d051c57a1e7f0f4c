// The registry store: keys and values as rows of one SQLite database. Knows
// key ids, not handles or the merged classes view (registry.cpp builds those).
// Not thread-safe; the registry serialises all use behind one mutex.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "com/types.h"

namespace ovra {

using KeyId = std::int64_t;

// Rows of the three roots, made when the store is created.
inline constexpr KeyId kMachineRootId = 1;
inline constexpr KeyId kUserRootId = 2;
inline constexpr KeyId kUsersRootId = 3;

// Names compare with ASCII letters folded to lower case.
std::string FoldName(std::string_view name);

// Records a store fault for LastRegistryError() on this thread.
void SetLastRegistryError(std::string message);

struct StoredSubKey {
  KeyId id = 0;
  std::string name;
  std::string folded;
};

struct StoredValue {
  std::string name;
  std::string folded;
  DWORD type = 0;
  std::vector<BYTE> data;
};

class RegistryStore {
 public:
  RegistryStore() = default;
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  // Opens `file`, creating an empty store when the file is missing or empty. A
  // file that is not a store of ours gives ERROR_BADDB and is left untouched.
  LONG Open(const std::filesystem::path& file);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  const std::filesystem::path& File() const { return file_; }

  // One change: BEGIN IMMEDIATE takes the write lock up front, so two processes
  // never both read-then-write and deadlock on the upgrade.
  LONG Begin();
  LONG Commit();
  void Rollback();

  LONG KeyExists(KeyId id, bool* exists);
  // *id = 0 when `parent` has no such subkey.
  LONG FindSubKey(KeyId parent, std::string_view folded, KeyId* id);
  LONG InsertSubKey(KeyId parent, std::string_view name, KeyId* id);
  // In folded-name order.
  LONG ListSubKeys(KeyId parent, std::vector<StoredSubKey>* sub_keys);
  LONG HasSubKeys(KeyId id, bool* has);
  // Deletes the subtree at `id` with its values; with `keep_root`, `id` itself
  // stays (its values go).
  LONG DeleteSubtree(KeyId id, bool keep_root);

  LONG FindValue(KeyId key, std::string_view folded, bool* found, StoredValue* value);
  LONG PutValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, std::size_t size);
  LONG RemoveValue(KeyId key, std::string_view folded, bool* found);
  // In the order the values were first set.
  LONG ListValues(KeyId key, std::vector<StoredValue>* values);

 private:
  class Statement;

  LONG CheckOrCreateSchema();
  LONG CheckSchemaVersion();
  LONG ReadPragma(const char* sql, std::int64_t* value);
  LONG Execute(const char* sql, bool writing);
  // Prepared once per connection and kept; `sql` is always a literal.
  LONG Prepare(const char* sql, bool writing, sqlite3_stmt** statement);
  LONG Fault(int rc, bool writing, std::string_view doing);

  sqlite3* db_ = nullptr;
  std::filesystem::path file_;
  std::map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace ovra
