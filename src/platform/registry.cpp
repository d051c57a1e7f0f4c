// Registry functions over the store: handles, path walking, access checks and
// the merged HKEY_CLASSES_ROOT view. One mutex serialises every call.
#include "platform/registry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/paths.h"
#include "platform/registry_store.h"

namespace ovra {
namespace {

// A key as seen through a handle: up to two layers. A plain key has only the
// lower layer. A key seen through HKEY_CLASSES_ROOT has the per-user copy as
// upper layer and the machine copy as lower layer, either of which may be
// missing. Reads look at the upper layer first; changes go to the lower layer
// when it exists, else to the upper one, so a key that exists only per user is
// changed per user and everything else machine-wide.
struct KeyRef {
  // Id 0 means that the layer is missing.
  KeyId upper = 0;
  KeyId lower = 0;

  bool Exists() const { return upper != 0 || lower != 0; }
  // The machine layer wins whenever it exists: {12, 7} gives 7 and {12, 0} gives 12. Returns 0
  // when both are missing, so check Exists() first.
  KeyId WriteTarget() const { return lower != 0 ? lower : upper; }
};

// What a handle stands for: the layers found when it was opened, and the access asked for then.
// Either layer may have been deleted since, so go through Resolve rather than using ref directly.
struct OpenKey {
  KeyRef ref;
  REGSAM access = 0;
};

// Splits a backslash path. One trailing backslash is allowed; empty names,
// names with NUL and names over the length limit are not.
bool SplitPath(std::string_view path, std::vector<std::string_view>* names) {
  // The names are views into `path`, whose storage must outlive them.
  names->clear();
  // "a\b\" gives "a" and "b". A lone backslash becomes the empty path, which names the key itself.
  // "\a" and "a\\b" fail because of an empty name.
  if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  if (path.empty()) return true;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty() || name.size() > kMaxKeyNameLength ||
        name.find('\0') != std::string_view::npos) {
      return false;
    }
    names->push_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// Handle table and path logic over one store. No method locks by itself: the free functions and
// some RegistryKey methods take Lock() first and hold it throughout, which lets the methods call
// each other freely.
class Registry {
 public:
  static Registry& Instance() {
    static Registry registry;
    return registry;
  }

  // The mutex is not recursive. Code that holds this lock must call Registry methods, not the
  // Reg... functions, which would lock again.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  LONG OpenStore(const std::filesystem::path& file) {
    // Handles hold key ids of the store that was open before, so they are dropped first. The file
    // is remembered even if opening fails, and EnsureStore then tries it again.
    ForgetHandles();
    explicit_file_ = file;
    return store_.Open(file);
  }

  void CloseStore() {
    ForgetHandles();
    store_.Close();
    // With no explicit file left, the next access opens the default store in the state directory.
    explicit_file_.reset();
  }

  LONG CreateKey(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result,
                 DWORD* disposition);
  LONG OpenKeyAt(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result);
  LONG CloseKey(HKEY key);
  LONG DeleteKey(HKEY key, std::string_view sub_key, bool whole_tree);
  LONG SubKeyNames(HKEY key, std::vector<std::string>* names);
  LONG FindValue(HKEY key, std::string_view name, std::optional<StoredValue>* value);
  LONG SetValue(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size);
  LONG DeleteValue(HKEY key, std::string_view name);
  LONG Values(HKEY key, std::vector<StoredValue>* values);

 private:
  // Opens the store on first use. A store that cannot be opened or created is
  // ERROR_CANTREAD, or ERROR_CANTWRITE for a caller about to write.
  LONG EnsureStore(bool writing = false);
  void ForgetHandles() { handles_.clear(); }
  // The key behind `key`, with dead layers dropped. `needed` access bits must
  // have been granted to the handle.
  LONG Resolve(HKEY key, REGSAM needed, KeyRef* ref);
  LONG ClassesRoot(bool create, KeyRef* ref);
  LONG Lookup(const KeyRef& parent, std::string_view name, KeyRef* child);
  LONG Walk(KeyRef start, const std::vector<std::string_view>& names, KeyRef* ref);
  HKEY NewHandle(const KeyRef& ref, REGSAM access);
  LONG ResolveSubKey(HKEY key, std::string_view sub_key, REGSAM needed, KeyRef* ref);

  std::mutex mutex_;
  RegistryStore store_;
  std::optional<std::filesystem::path> explicit_file_;
  // Holds only handles made by NewHandle; the predefined HKEY_ roots are recognised by value in
  // Resolve.
  std::unordered_map<std::intptr_t, OpenKey> handles_;
  // Never reused, so a stale handle cannot reach a later key.
  std::intptr_t next_handle_ = 0x100;
};

// Aborts an open change unless committed.
class Change {
 public:
  // A constructor cannot return the code of Begin, so callers must check Started() before touching
  // the store. After that, each early return undoes the change through the destructor.
  explicit Change(RegistryStore& store) : store_(store) { code_ = store_.Begin(); }
  ~Change() {
    if (!done_) store_.Rollback();
  }
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;
  LONG Started() const { return code_; }
  LONG Commit() {
    // Set before committing, so the destructor does not roll back a second time; a failed commit
    // is rolled back right here.
    done_ = true;
    LONG code = store_.Commit();
    if (code != ERROR_SUCCESS) store_.Rollback();
    return code;
  }

 private:
  RegistryStore& store_;
  LONG code_;
  bool done_ = false;
};

// Cheap once the store is open. Writers call it with writing=true before anything else, because
// the later call inside Resolve always uses the read variant and would report ERROR_CANTREAD.
LONG Registry::EnsureStore(bool writing) {
  if (store_.IsOpen()) return ERROR_SUCCESS;
  LONG code = ERROR_CANTREAD;
  if (explicit_file_) {
    code = store_.Open(*explicit_file_);
  } else {
    std::string error;
    std::filesystem::path home = OvraHomeDirectory(&error);
    if (home.empty()) {
      // The code alone cannot say which directory failed, so the message is kept as the last
      // registry error.
      SetLastRegistryError("registry store: " + error);
    } else {
      code = store_.Open(home / "registry.db");
    }
  }
  // Only ERROR_CANTREAD is translated for writers; other codes pass through unchanged.
  return writing && code == ERROR_CANTREAD ? ERROR_CANTWRITE : code;
}

// Finds Software\Classes under the user root (upper) and the machine root (lower). Both may be
// missing, which is still success with an empty ref. With `create` it may insert keys, so call it
// that way only inside a Change, as CreateKey does.
LONG Registry::ClassesRoot(bool create, KeyRef* ref) {
  // Lookups take folded names, so these are lower case; the inserts below use the spelling to be
  // shown.
  static constexpr std::string_view kSoftware = "software";
  static constexpr std::string_view kClasses = "classes";
  *ref = {};
  // The user root must come first: the machine pass looks at ref->upper to decide whether a key
  // has to be created.
  for (KeyId root : {kUserRootId, kMachineRootId}) {
    KeyId software = 0;
    KeyId classes = 0;
    if (LONG code = store_.FindSubKey(root, kSoftware, &software); code != ERROR_SUCCESS) {
      return code;
    }
    if (software != 0) {
      if (LONG code = store_.FindSubKey(software, kClasses, &classes); code != ERROR_SUCCESS) {
        return code;
      }
    }
    // Someone deleted the machine's Software\Classes; writes recreate it.
    if (create && root == kMachineRootId && classes == 0 && ref->upper == 0) {
      if (software == 0) {
        if (LONG code = store_.InsertSubKey(root, "Software", &software); code != ERROR_SUCCESS) {
          return code;
        }
      }
      if (LONG code = store_.InsertSubKey(software, "Classes", &classes); code != ERROR_SUCCESS) {
        return code;
      }
    }
    (root == kUserRootId ? ref->upper : ref->lower) = classes;
  }
  return ERROR_SUCCESS;
}

// Turns a handle into live layers. The predefined roots skip the access check, and apart from
// HKEY_CLASSES_ROOT they have a lower layer only.
LONG Registry::Resolve(HKEY key, REGSAM needed, KeyRef* ref) {
  if (LONG code = EnsureStore(); code != ERROR_SUCCESS) return code;
  if (key == HKEY_LOCAL_MACHINE) {
    *ref = {0, kMachineRootId};
    return ERROR_SUCCESS;
  }
  if (key == HKEY_CURRENT_USER) {
    *ref = {0, kUserRootId};
    return ERROR_SUCCESS;
  }
  if (key == HKEY_USERS) {
    *ref = {0, kUsersRootId};
    return ERROR_SUCCESS;
  }
  // May succeed with an empty ref when neither copy of Software\Classes exists. Lookups below it
  // then find nothing.
  if (key == HKEY_CLASSES_ROOT) return ClassesRoot(false, ref);

  auto it = handles_.find(static_cast<std::intptr_t>(key));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  // All the needed bits must be there: a handle opened with KEY_QUERY_VALUE alone cannot set
  // values. A `needed` of 0 lets every known handle through.
  if ((it->second.access & needed) != needed) return ERROR_ACCESS_DENIED;
  // Works on a copy, so the handle itself keeps the ids it was opened with.
  KeyRef live = it->second.ref;
  for (KeyId* layer : {&live.upper, &live.lower}) {
    if (*layer == 0) continue;
    bool exists = false;
    if (LONG code = store_.KeyExists(*layer, &exists); code != ERROR_SUCCESS) return code;
    if (!exists) *layer = 0;
  }
  // The handle is still valid here, only its key is gone in every layer; ERROR_INVALID_HANDLE is
  // kept for values not in the table.
  if (!live.Exists()) return ERROR_KEY_DELETED;
  *ref = live;
  return ERROR_SUCCESS;
}

// Looks for one name in both layers of the parent. A missing child is success with an empty ref,
// so callers test Exists().
LONG Registry::Lookup(const KeyRef& parent, std::string_view name, KeyRef* child) {
  std::string folded = FoldName(name);
  *child = {};
  if (parent.upper != 0) {
    if (LONG code = store_.FindSubKey(parent.upper, folded, &child->upper); code != ERROR_SUCCESS) {
      return code;
    }
  }
  if (parent.lower != 0) {
    if (LONG code = store_.FindSubKey(parent.lower, folded, &child->lower); code != ERROR_SUCCESS) {
      return code;
    }
  }
  return ERROR_SUCCESS;
}

// Each step keeps both layers, so a path may pass through keys found in just one of them. No names
// at all gives back `start`.
LONG Registry::Walk(KeyRef start, const std::vector<std::string_view>& names, KeyRef* ref) {
  for (std::string_view name : names) {
    KeyRef child;
    if (LONG code = Lookup(start, name, &child); code != ERROR_SUCCESS) return code;
    if (!child.Exists()) return ERROR_FILE_NOT_FOUND;
    start = child;
  }
  *ref = start;
  return ERROR_SUCCESS;
}

// Handles count up in fours: 0x100, 0x104, 0x108. The access is stored as asked for and checked on
// later use.
HKEY Registry::NewHandle(const KeyRef& ref, REGSAM access) {
  std::intptr_t value = next_handle_;
  next_handle_ += 4;
  handles_[value] = {ref, access};
  return static_cast<HKEY>(value);
}

LONG Registry::ResolveSubKey(HKEY key, std::string_view sub_key, REGSAM needed, KeyRef* ref) {
  std::vector<std::string_view> names;
  // The path is checked before the store is touched, so a malformed one fails without opening
  // anything.
  if (!SplitPath(sub_key, &names)) return ERROR_INVALID_PARAMETER;
  KeyRef start;
  // `needed` is tested against the handle `key`, not against the key that the path leads to.
  if (LONG code = Resolve(key, needed, &start); code != ERROR_SUCCESS) return code;
  return Walk(start, names, ref);
}

// Works in two passes: a read-only walk that is enough when the whole path exists, then a second
// walk inside a change that inserts what is missing. Either all missing keys are created or none.
LONG Registry::CreateKey(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result,
                         DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = kNullKey;
  std::vector<std::string_view> names;
  if (!SplitPath(sub_key, &names)) return ERROR_INVALID_PARAMETER;
  if (LONG code = EnsureStore(/*writing=*/true); code != ERROR_SUCCESS) return code;
  KeyRef current;
  if (LONG code = Resolve(key, 0, &current); code != ERROR_SUCCESS) return code;

  // Walk as far as the keys exist; only a real creation needs a change.
  std::size_t index = 0;
  for (; index < names.size(); ++index) {
    KeyRef child;
    if (LONG code = Lookup(current, names[index], &child); code != ERROR_SUCCESS) return code;
    if (!child.Exists()) break;
    current = child;
  }
  // Opening existing keys needs neither a change nor KEY_CREATE_SUB_KEY.
  if (index == names.size()) {
    *result = NewHandle(current, access);
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }

  // Checked only now that something must be created. The bit is needed on the handle passed in;
  // predefined roots are not in the table and are not restricted.
  if (auto it = handles_.find(static_cast<std::intptr_t>(key));
      it != handles_.end() && (it->second.access & KEY_CREATE_SUB_KEY) == 0) {
    return ERROR_ACCESS_DENIED;
  }
  // Walk again inside the change: another process may have created or deleted
  // keys since the look above.
  Change change(store_);
  if (change.Started() != ERROR_SUCCESS) return change.Started();
  // The start key may have been deleted since the first pass, so its layers are read again too.
  if (LONG code = Resolve(key, 0, &current); code != ERROR_SUCCESS) return code;
  // Without this there would be no key to insert under, as WriteTarget() would be 0.
  if (key == HKEY_CLASSES_ROOT && !current.Exists()) {
    if (LONG code = ClassesRoot(true, &current); code != ERROR_SUCCESS) return code;
  }
  bool created = false;
  for (index = 0; index < names.size(); ++index) {
    KeyRef child;
    if (LONG code = Lookup(current, names[index], &child); code != ERROR_SUCCESS) return code;
    if (child.Exists()) {
      current = child;
      continue;
    }
    created = true;
    KeyId id = 0;
    // With the parent at {12, 7} the new key goes under 7. If it gets id 20, the walk goes on with
    // {0, 20}, and deeper names follow in that same layer. With the parent at {12, 0} it goes
    // under 12 and becomes {20, 0}.
    KeyId target = current.WriteTarget();
    if (LONG code = store_.InsertSubKey(target, names[index], &id); code != ERROR_SUCCESS) {
      return code;
    }
    current = target == current.lower ? KeyRef{0, id} : KeyRef{id, 0};
  }
  // Commit before making the handle, so that no handle refers to a key that was rolled back.
  if (LONG code = change.Commit(); code != ERROR_SUCCESS) return code;
  *result = NewHandle(current, access);
  // `created` can be false even here, if another process made the keys between the two passes.
  if (disposition != nullptr)
    *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}
// Asks for no access bits on the parent handle; the new handle carries only the access requested
// here, not the parent's.
LONG Registry::OpenKeyAt(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = kNullKey;
  KeyRef ref;
  if (LONG code = ResolveSubKey(key, sub_key, 0, &ref); code != ERROR_SUCCESS) return code;
  *result = NewHandle(ref, access);
  return ERROR_SUCCESS;
}

LONG Registry::CloseKey(HKEY key) {
  // Predefined keys hold no table entry, so closing them does nothing and succeeds. Closing any
  // other handle twice gives ERROR_INVALID_HANDLE the second time.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
      key == HKEY_USERS) {
    return ERROR_SUCCESS;
  }
  return handles_.erase(static_cast<std::intptr_t>(key)) == 1 ? ERROR_SUCCESS
                                                              : ERROR_INVALID_HANDLE;
}

// Serves both RegDeleteKey and RegDeleteTree. One layer is deleted, the one that WriteTarget()
// picks. Handles to the deleted key stay in the table, and Resolve notices when they are next
// used.
LONG Registry::DeleteKey(HKEY key, std::string_view sub_key, bool whole_tree) {
  std::vector<std::string_view> names;
  if (!SplitPath(sub_key, &names)) return ERROR_INVALID_PARAMETER;
  // A tree delete with an empty path empties the key but keeps the key itself.
  bool keep_root = whole_tree && names.empty();
  if (LONG code = EnsureStore(/*writing=*/true); code != ERROR_SUCCESS) return code;
  Change change(store_);
  if (change.Started() != ERROR_SUCCESS) return change.Started();
  KeyRef ref;
  if (LONG code = ResolveSubKey(key, sub_key, 0, &ref); code != ERROR_SUCCESS) return code;
  KeyId target = ref.WriteTarget();
  // The fixed roots may be emptied but never removed. The last test covers HKEY_CLASSES_ROOT
  // itself, whose target is an ordinary Software\Classes key and not one of the root ids.
  bool is_root = target == kMachineRootId || target == kUserRootId || target == kUsersRootId ||
                 (names.empty() && key == HKEY_CLASSES_ROOT);
  if (is_root && !keep_root) return ERROR_ACCESS_DENIED;
  // The sub-key check runs inside the change, together with the delete that relies on it.
  if (!whole_tree) {
    bool has_sub_keys = false;
    if (LONG code = store_.HasSubKeys(target, &has_sub_keys); code != ERROR_SUCCESS) return code;
    if (has_sub_keys) return ERROR_ACCESS_DENIED;
  }
  if (LONG code = store_.DeleteSubtree(target, keep_root); code != ERROR_SUCCESS) return code;
  return change.Commit();
}

// Lists the sub-keys of both layers as one sequence without duplicates. This relies on ListSubKeys
// returning folded order.
LONG Registry::SubKeyNames(HKEY key, std::vector<std::string>* names) {
  KeyRef ref;
  if (LONG code = Resolve(key, KEY_ENUMERATE_SUB_KEYS, &ref); code != ERROR_SUCCESS) return code;
  std::vector<StoredSubKey> upper;
  std::vector<StoredSubKey> lower;
  if (ref.upper != 0) {
    if (LONG code = store_.ListSubKeys(ref.upper, &upper); code != ERROR_SUCCESS) return code;
  }
  if (ref.lower != 0) {
    if (LONG code = store_.ListSubKeys(ref.lower, &lower); code != ERROR_SUCCESS) return code;
  }
  // Both lists are in folded order: merge them, the per-user spelling winning.
  names->clear();
  std::size_t u = 0;
  std::size_t l = 0;
  while (u < upper.size() || l < lower.size()) {
    // Upper a, c and lower a, b give a, b, c: the two a's are equal, so the lower one is skipped
    // and the upper spelling kept; then b sorts before c; then the rest of the upper list follows.
    if (l == lower.size() || (u < upper.size() && upper[u].folded <= lower[l].folded)) {
      if (l < lower.size() && upper[u].folded == lower[l].folded) ++l;
      names->push_back(std::move(upper[u++].name));
    } else {
      names->push_back(std::move(lower[l++].name));
    }
  }
  return ERROR_SUCCESS;
}

// The per-user layer is asked first, so its value hides a machine value of the same name. On
// success *value is always set; callers dereference it without a test.
LONG Registry::FindValue(HKEY key, std::string_view name, std::optional<StoredValue>* value) {
  KeyRef ref;
  if (LONG code = Resolve(key, KEY_QUERY_VALUE, &ref); code != ERROR_SUCCESS) return code;
  std::string folded = FoldName(name);
  value->reset();
  for (KeyId layer : {ref.upper, ref.lower}) {
    if (layer == 0) continue;
    StoredValue found_value;
    bool found = false;
    if (LONG code = store_.FindValue(layer, folded, &found, &found_value); code != ERROR_SUCCESS) {
      return code;
    }
    if (found) {
      *value = std::move(found_value);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LONG Registry::SetValue(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  // DWORD and QWORD values must have their exact size. Null data is accepted only with size 0,
  // which stores an empty value.
  if (name.size() > kMaxValueNameLength || size > kMaxValueDataSize ||
      (data == nullptr && size != 0) || (type == REG_DWORD && size != 4) ||
      (type == REG_QWORD && size != 8)) {
    return ERROR_INVALID_PARAMETER;
  }
  if (LONG code = EnsureStore(/*writing=*/true); code != ERROR_SUCCESS) return code;
  Change change(store_);
  if (change.Started() != ERROR_SUCCESS) return change.Started();
  KeyRef ref;
  // Resolved inside the change, so the key cannot vanish between the check and the write.
  if (LONG code = Resolve(key, KEY_SET_VALUE, &ref); code != ERROR_SUCCESS) return code;
  if (LONG code = store_.PutValue(ref.WriteTarget(), name, type, data, size);
      code != ERROR_SUCCESS) {
    return code;
  }
  return change.Commit();
}

// Names are folded before the search, so the spelling need not match the stored one.
LONG Registry::DeleteValue(HKEY key, std::string_view name) {
  if (LONG code = EnsureStore(/*writing=*/true); code != ERROR_SUCCESS) return code;
  Change change(store_);
  if (change.Started() != ERROR_SUCCESS) return change.Started();
  KeyRef ref;
  if (LONG code = Resolve(key, KEY_SET_VALUE, &ref); code != ERROR_SUCCESS) return code;
  std::string folded = FoldName(name);
  // The layer that takes changes first; a value seen only in the other layer is
  // deleted there, so a delete never reports success while the value still shows.
  bool found = false;
  for (KeyId layer : {ref.WriteTarget(), ref.upper == ref.WriteTarget() ? ref.lower : ref.upper}) {
    if (layer == 0) continue;
    if (LONG code = store_.RemoveValue(layer, folded, &found); code != ERROR_SUCCESS) return code;
    if (found) break;
  }
  // Returning without a commit lets the Change roll back; nothing was removed.
  if (!found) return ERROR_FILE_NOT_FOUND;
  return change.Commit();
}

// Upper values come first, then the lower ones whose folded name has not appeared yet. The result
// is therefore not sorted across the layers.
LONG Registry::Values(HKEY key, std::vector<StoredValue>* values) {
  KeyRef ref;
  if (LONG code = Resolve(key, KEY_QUERY_VALUE, &ref); code != ERROR_SUCCESS) return code;
  values->clear();
  std::unordered_set<std::string> seen;
  for (KeyId layer : {ref.upper, ref.lower}) {
    if (layer == 0) continue;
    std::vector<StoredValue> layer_values;
    if (LONG code = store_.ListValues(layer, &layer_values); code != ERROR_SUCCESS) return code;
    for (StoredValue& value : layer_values) {
      // insert() reports false for a name already seen, which drops the machine value hidden by a
      // per-user one.
      if (seen.insert(value.folded).second) values->push_back(std::move(value));
    }
  }
  return ERROR_SUCCESS;
}

// The shared size protocol of value reads.
LONG CopyValueOut(const StoredValue& value, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  // The type is given out even when the buffer turns out too small.
  if (type != nullptr) *type = value.type;
  DWORD needed = static_cast<DWORD>(value.data.size());
  // Null data is a size query: it succeeds and only *size is set. A 10-byte value with a *size of
  // 4 copies nothing, sets *size to 10 and returns ERROR_MORE_DATA.
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed != 0) std::memcpy(data, value.data.data(), needed);
  }
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace

// Handles opened before this call become invalid, including those held by RegistryKey objects.
// Like the functions below, it holds the lock for its whole length.
LONG OpenRegistryStore(const std::filesystem::path& file) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.OpenStore(file);
}

void CloseRegistryStore() {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  registry.CloseStore();
}

LONG RegCreateKeyEx(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result,
                    DWORD* disposition) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.CreateKey(key, sub_key, access, result, disposition);
}

LONG RegOpenKeyEx(HKEY key, std::string_view sub_key, REGSAM access, HKEY* result) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.OpenKeyAt(key, sub_key, access, result);
}

LONG RegCloseKey(HKEY key) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.CloseKey(key);
}

LONG RegDeleteKey(HKEY key, std::string_view sub_key) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.DeleteKey(key, sub_key, false);
}

LONG RegDeleteTree(HKEY key, std::string_view sub_key) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.DeleteKey(key, sub_key, true);
}

// The merged list is rebuilt on every call, so an index is stable only while the keys are. After
// deleting item 0, the former item 1 is at 0; to delete while enumerating, go from the end or keep
// asking for index 0.
LONG RegEnumKeyEx(HKEY key, DWORD index, std::string* name) {
  if (name == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  std::vector<std::string> names;
  if (LONG code = registry.SubKeyNames(key, &names); code != ERROR_SUCCESS) return code;
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  *name = std::move(names[index]);
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, std::string_view name, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  std::optional<StoredValue> value;
  if (LONG code = registry.FindValue(key, name, &value); code != ERROR_SUCCESS) return code;
  return CopyValueOut(*value, type, data, size);
}

LONG RegSetValueEx(HKEY key, std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.SetValue(key, name, type, data, size);
}

LONG RegDeleteValue(HKEY key, std::string_view name) {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.DeleteValue(key, name);
}

// Indexes the merged list from Values, with the same shifting as in RegEnumKeyEx when values
// change between calls.
LONG RegEnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, BYTE* data, DWORD* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  std::vector<StoredValue> values;
  if (LONG code = registry.Values(key, &values); code != ERROR_SUCCESS) return code;
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  // On ERROR_MORE_DATA the name is left untouched, so the caller enlarges the buffer and asks for
  // the same index again.
  if (LONG code = CopyValueOut(values[index], type, data, size); code != ERROR_SUCCESS) {
    return code;
  }
  if (name != nullptr) *name = std::move(values[index].name);
  return ERROR_SUCCESS;
}

// --- RegistryKey -----------------------------------------------------------

RegistryKey::~RegistryKey() { Close(); }

// Ownership moves with the handle: the source is set to the null key, so its destructor closes
// nothing.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept : key_(other.key_) { other.key_ = kNullKey; }

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this test a self-move would close the handle and then lose it.
  if (this != &other) {
    Close();
    key_ = other.key_;
    other.key_ = kNullKey;
  }
  return *this;
}

// The old key is closed first, so `parent` must not be this object's own handle. If opening fails
// the object is left empty, since the null key is written before the lookup.
LONG RegistryKey::Open(HKEY parent, std::string_view sub_key, REGSAM access) {
  Close();
  return RegOpenKeyEx(parent, sub_key, access, &key_);
}

LONG RegistryKey::Create(HKEY parent, std::string_view sub_key, REGSAM access, DWORD* disposition) {
  Close();
  return RegCreateKeyEx(parent, sub_key, access, &key_, disposition);
}

// May be called repeatedly: the key is set to null afterwards, and a null key is not closed.
void RegistryKey::Close() {
  if (key_ != kNullKey) RegCloseKey(key_);
  key_ = kNullKey;
}

// Reads type and data under one lock, going straight to FindValue. A size query followed by a read
// would take the lock twice, and the value could change in between.
LONG RegistryKey::GetValue(std::string_view name, DWORD* type, std::vector<BYTE>* data) const {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  std::optional<StoredValue> value;
  if (LONG code = registry.FindValue(key_, name, &value); code != ERROR_SUCCESS) return code;
  if (type != nullptr) *type = value->type;
  if (data != nullptr) *data = std::move(value->data);
  return ERROR_SUCCESS;
}

LONG RegistryKey::GetString(std::string_view name, std::string* value) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (LONG code = GetValue(name, &type, &data); code != ERROR_SUCCESS) return code;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
  // Up to the first NUL: stored strings may or may not carry their terminator.
  auto end = std::find(data.begin(), data.end(), BYTE{0});
  value->assign(data.begin(), end);
  return ERROR_SUCCESS;
}

// The bytes "ab", 0, "c", 0, 0 give "ab" and "c". The closing NULs may be missing: a last string
// that runs to the end of the data is still taken.
LONG RegistryKey::GetMultiString(std::string_view name, std::vector<std::string>* value) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (LONG code = GetValue(name, &type, &data); code != ERROR_SUCCESS) return code;
  if (type != REG_MULTI_SZ) return ERROR_UNSUPPORTED_TYPE;
  value->clear();
  auto it = data.begin();
  while (it != data.end()) {
    auto end = std::find(it, data.end(), BYTE{0});
    if (end == it) break;  // the empty string ends the list
    value->emplace_back(it, end);
    it = end == data.end() ? end : end + 1;
  }
  return ERROR_SUCCESS;
}

LONG RegistryKey::GetDword(std::string_view name, DWORD* value) const {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (LONG code = GetValue(name, &type, &data); code != ERROR_SUCCESS) return code;
  // The size is checked as well because the four bytes are indexed directly below. They are stored
  // lowest first: 78 56 34 12 reads as 0x12345678.
  if (type != REG_DWORD || data.size() != 4) return ERROR_UNSUPPORTED_TYPE;
  *value = static_cast<DWORD>(data[0]) | static_cast<DWORD>(data[1]) << 8 |
           static_cast<DWORD>(data[2]) << 16 | static_cast<DWORD>(data[3]) << 24;
  return ERROR_SUCCESS;
}

// Accepts a value of any type and returns its raw bytes.
LONG RegistryKey::GetBinary(std::string_view name, std::vector<BYTE>* value) const {
  return GetValue(name, nullptr, value);
}

LONG RegistryKey::SetString(std::string_view name, std::string_view value) {
  // An embedded NUL would be stored, but GetString would cut the text there, so it is refused.
  if (value.find('\0') != std::string_view::npos) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> data(value.begin(), value.end());
  // The terminator is part of the stored data: "abc" takes four bytes.
  data.push_back(0);
  return RegSetValueEx(key_, name, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

LONG RegistryKey::SetMultiString(std::string_view name, const std::vector<std::string>& value) {
  std::vector<BYTE> data;
  for (const std::string& item : value) {
    // An empty item would look like the end of the list when read back.
    if (item.empty() || item.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
    data.insert(data.end(), item.begin(), item.end());
    data.push_back(0);
  }
  // The second NUL ends the list: {"a", "bc"} is stored in six bytes. An empty list is this single
  // NUL, which GetMultiString reads as no strings.
  data.push_back(0);
  return RegSetValueEx(key_, name, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

// Writes the bytes lowest first whatever the machine's byte order, matching GetDword.
LONG RegistryKey::SetDword(std::string_view name, DWORD value) {
  const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                        static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  return RegSetValueEx(key_, name, REG_DWORD, data, 4);
}

LONG RegistryKey::SetBinary(std::string_view name, const void* data, std::size_t size) {
  // Checked before the cast: a size beyond 32 bits would be cut to a small number and pass the
  // later check.
  if (size > kMaxValueDataSize) return ERROR_INVALID_PARAMETER;
  return RegSetValueEx(key_, name, REG_BINARY, static_cast<const BYTE*>(data),
                       static_cast<DWORD>(size));
}

LONG RegistryKey::DeleteValue(std::string_view name) { return RegDeleteValue(key_, name); }

// An empty sub_key removes everything below the key but keeps the key itself, so this object stays
// usable.
LONG RegistryKey::DeleteTree(std::string_view sub_key) { return RegDeleteTree(key_, sub_key); }

LONG RegistryKey::SubKeyNames(std::vector<std::string>* names) const {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  return registry.SubKeyNames(key_, names);
}

// Fetches whole values and keeps the names, each in the spelling of the layer that wins. *names is
// changed only on success.
LONG RegistryKey::ValueNames(std::vector<std::string>* names) const {
  Registry& registry = Registry::Instance();
  auto lock = registry.Lock();
  std::vector<StoredValue> values;
  if (LONG code = registry.Values(key_, &values); code != ERROR_SUCCESS) return code;
  names->clear();
  for (StoredValue& value : values) names->push_back(std::move(value.name));
  return ERROR_SUCCESS;
}

}  // namespace ovra
