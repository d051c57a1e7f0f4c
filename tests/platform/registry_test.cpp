// The registry over its SQLite store: keys, values, the size protocol, the
// merged classes view, persistence, and store files that are not ours.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Returns the raw bytes so that stores can be compared before and after a test. A file that cannot
// be opened reads as empty.
std::vector<char> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates first, so no tail of a longer old file remains. The stream closes on return, which
// makes the file complete for the next reader.
void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Each test gets its own OVRA_HOME and a closed store, so the store opens lazily there.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ovra-registry-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    home_ = pattern;
    // Copied before setenv can invalidate the pointer. An empty old_home_ later tells TearDown to
    // remove the variable.
    if (const char* old = std::getenv("OVRA_HOME")) old_home_ = old;
    ::setenv("OVRA_HOME", home_.c_str(), 1);
    // Drops a store left open earlier; the next registry call then looks up the new OVRA_HOME.
    CloseRegistryStore();
  }
  void TearDown() override {
    // The store must be closed before its directory is removed, or SQLite would still hold files
    // that are being deleted.
    CloseRegistryStore();
    if (old_home_.empty()) {
      ::unsetenv("OVRA_HOME");
    } else {
      ::setenv("OVRA_HOME", old_home_.c_str(), 1);
    }
    fs::remove_all(home_);
  }

  fs::path StoreFile() const { return home_ / "registry.db"; }

  // Returns the value, or a marker text telling whether the key or only the value was missing, so
  // that a failed comparison explains itself. The key marker is set first and survives only if
  // Open fails.
  static std::string String(HKEY root, std::string_view path, std::string_view name) {
    RegistryKey key;
    std::string value = "<missing key>";
    if (key.Open(root, path) == ERROR_SUCCESS && key.GetString(name, &value) != ERROR_SUCCESS) {
      value = "<missing value>";
    }
    return value;
  }

  static bool KeyExists(HKEY root, std::string_view path) {
    RegistryKey key;
    return key.Open(root, path) == ERROR_SUCCESS;
  }

  fs::path home_;
  std::string old_home_;
};

TEST_F(RegistryTest, CreateOpenSetQuery) {
  HKEY key = kNullKey;
  DWORD disposition = 0;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Ovra\\Test", KEY_ALL_ACCESS, &key, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_TRUE(fs::exists(StoreFile()));

  const BYTE text[] = "hello";
  const BYTE number[] = {0x78, 0x56, 0x34, 0x12};
  const BYTE blob[] = {0, 1, 2};
  EXPECT_EQ(RegSetValueEx(key, "", REG_SZ, text, sizeof text), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Number", REG_DWORD, number, 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Blob", REG_BINARY, blob, 3), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "Empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  HKEY again = kNullKey;
  ASSERT_EQ(
      RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Ovra\\Test", KEY_READ, &again, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(again);

  RegistryKey reader;
  ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Ovra\\Test"), ERROR_SUCCESS);
  std::string value;
  EXPECT_EQ(reader.GetString("", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, "hello");
  DWORD dword = 0;
  EXPECT_EQ(reader.GetDword("Number", &dword), ERROR_SUCCESS);
  EXPECT_EQ(dword, 0x12345678u);
  std::vector<BYTE> bytes;
  EXPECT_EQ(reader.GetBinary("Blob", &bytes), ERROR_SUCCESS);
  EXPECT_EQ(bytes, (std::vector<BYTE>{0, 1, 2}));
  EXPECT_EQ(reader.GetBinary("Empty", &bytes), ERROR_SUCCESS);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(reader.GetDword("Missing", &dword), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dword, 0x12345678u) << "a failed read leaves the output alone";

  HKEY missing = kNullKey;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Ovra\\Nope", KEY_READ, &missing),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, kNullKey);
}

TEST_F(RegistryTest, TypedAccessors) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Typed"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Text", "abc"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("Number", 7), ERROR_SUCCESS);
  ASSERT_EQ(key.SetMultiString("List", {"one", "two"}), ERROR_SUCCESS);

  std::string text;
  DWORD number = 0;
  std::vector<std::string> list;
  // The accessors do not convert between types: the number 7 is not returned as text, nor text as
  // a number.
  EXPECT_EQ(key.GetString("Number", &text), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(key.GetDword("Text", &number), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(key.GetMultiString("List", &list), ERROR_SUCCESS);
  EXPECT_EQ(list, (std::vector<std::string>{"one", "two"}));

  DWORD type = 0;
  DWORD size = 0;
  // Null data with a size pointer asks for type and size only. "abc" takes 3 bytes plus the NUL,
  // hence 4.
  EXPECT_EQ(RegQueryValueEx(key.Handle(), "Text", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 4u) << "UTF-8 bytes and the terminating NUL";

  // Strings written without a terminator read back the same.
  const BYTE raw[] = {'x', 'y'};
  ASSERT_EQ(RegSetValueEx(key.Handle(), "Raw", REG_SZ, raw, 2), ERROR_SUCCESS);
  EXPECT_EQ(key.GetString("Raw", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, "xy");

  // The explicit length of 3 carries the embedded NUL into the call; a view made from the bare
  // literal would stop at "a" and be valid.
  EXPECT_EQ(key.SetString("Bad", std::string_view("a\0b", 3)), ERROR_INVALID_PARAMETER);
  // An empty string marks the end of a REG_MULTI_SZ list, so an empty element could not be told
  // from the end.
  EXPECT_EQ(key.SetMultiString("Bad", {"a", ""}), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, MoreDataProtocol) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Sizes"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("Name", "abcdef"), ERROR_SUCCESS);  // 7 bytes stored

  struct Case {
    const char* name;
    bool pass_data;
    bool pass_size;
    DWORD capacity;
    LONG result;
    DWORD size_after;
    bool copied;
  };
  // "abcdef" and its NUL need 7 bytes. Capacity 6 gives ERROR_MORE_DATA and reports 7, so a caller
  // can allocate that much and ask again; 7 is just enough. A null buffer is a question about the
  // size and succeeds, whereas a real buffer with capacity 0 is too small.
  const Case cases[] = {
      {"size only", false, true, 0, ERROR_SUCCESS, 7, false},
      {"too small", true, true, 6, ERROR_MORE_DATA, 7, false},
      {"zero capacity", true, true, 0, ERROR_MORE_DATA, 7, false},
      {"exact", true, true, 7, ERROR_SUCCESS, 7, true},
      {"larger", true, true, 32, ERROR_SUCCESS, 7, true},
      {"data without size", true, false, 0, ERROR_INVALID_PARAMETER, 0, false},
      {"neither", false, false, 0, ERROR_SUCCESS, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE buffer[32];
    // The fill byte differs from 'a', so an untouched buffer can be recognised after the call.
    std::memset(buffer, 0xCC, sizeof buffer);
    // The size goes both ways: the buffer's capacity on entry, the stored size on return.
    DWORD size = c.capacity;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueEx(key.Handle(), "Name", &type, c.pass_data ? buffer : nullptr,
                              c.pass_size ? &size : nullptr),
              c.result);
    if (c.pass_size) {
      EXPECT_EQ(size, c.size_after);
    }
    // The type is delivered even with ERROR_MORE_DATA; only the rejected call is left out of this
    // check.
    if (c.result != ERROR_INVALID_PARAMETER) {
      EXPECT_EQ(type, REG_SZ);
    }
    if (c.copied) {
      EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abcdef");
    } else {
      EXPECT_EQ(buffer[0], 0xCC) << "nothing is copied";
    }
  }

  // Enumeration follows the same protocol.
  std::string name;
  BYTE small[2];
  DWORD size = sizeof small;
  // Two bytes cannot hold the 7 of the first value, so the call reports the needed size as
  // RegQueryValueEx does.
  EXPECT_EQ(RegEnumValue(key.Handle(), 0, &name, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirSpelling) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\MixedCase\\Child"), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString("ValueName", "first"), ERROR_SUCCESS);
  // This hits the same value as the line before: the data is replaced, but the name keeps the
  // spelling it was first given.
  ASSERT_EQ(key.SetString("VALUENAME", "second"), ERROR_SUCCESS);

  RegistryKey other;
  ASSERT_EQ(other.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\mixedcase\\CHILD"), ERROR_SUCCESS);
  std::string value;
  EXPECT_EQ(other.GetString("valuename", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, "second");
  std::vector<std::string> names;
  ASSERT_EQ(other.ValueNames(&names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::string>{"ValueName"});

  DWORD disposition = 0;
  RegistryKey same;
  ASSERT_EQ(same.Create(HKEY_LOCAL_MACHINE, "software\\MIXEDCASE", KEY_ALL_ACCESS, &disposition),
            ERROR_SUCCESS);
  // The path differs from the stored one only in case, so the existing key is opened and no second
  // one is made.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegistryKey software;
  ASSERT_EQ(software.Open(HKEY_LOCAL_MACHINE, "Software"), ERROR_SUCCESS);
  ASSERT_EQ(software.SubKeyNames(&names), ERROR_SUCCESS);
  // Classes is listed although this test never creates it: a fresh store already has it in the
  // machine tree.
  EXPECT_EQ(names, (std::vector<std::string>{"Classes", "MixedCase"}));
}

TEST_F(RegistryTest, EnumerationOrder) {
  RegistryKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Order"), ERROR_SUCCESS);
  // Created out of order on purpose. Subkeys come back sorted by name, whereas the values written
  // below come back in the order of their first write.
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    RegistryKey child;
    ASSERT_EQ(child.Create(key.Handle(), name), ERROR_SUCCESS);
  }
  for (const char* name : {"z", "a", "m"}) ASSERT_EQ(key.SetDword(name, 1), ERROR_SUCCESS);
  ASSERT_EQ(key.SetDword("z", 2), ERROR_SUCCESS);  // rewriting keeps the place

  std::vector<std::string> keys;
  std::string name;
  DWORD index = 0;
  LONG code;
  while ((code = RegEnumKeyEx(key.Handle(), index++, &name)) == ERROR_SUCCESS) keys.push_back(name);
  // Any error ends the loop, so the code is checked to show that it ended by running past the last
  // key.
  EXPECT_EQ(code, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

  std::vector<std::string> values;
  ASSERT_EQ(key.ValueNames(&values), ERROR_SUCCESS);
  EXPECT_EQ(values, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_EQ(RegEnumValue(key.Handle(), 3, &name, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeleteKeyTreeAndValues) {
  RegistryKey leaf;
  ASSERT_EQ(leaf.Create(HKEY_CURRENT_USER, "Software\\Tree\\A\\B"), ERROR_SUCCESS);
  ASSERT_EQ(leaf.SetDword("v", 1), ERROR_SUCCESS);
  RegistryKey tree;
  ASSERT_EQ(tree.Create(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
  ASSERT_EQ(tree.SetDword("top", 1), ERROR_SUCCESS);
  RegistryKey sibling;
  // Its name merely begins with Tree. It lies beside the branch being deleted and must survive.
  ASSERT_EQ(sibling.Create(HKEY_CURRENT_USER, "Software\\TreeSibling"), ERROR_SUCCESS);

  // RegDeleteKey removes a single key and refuses while A still has B under it; RegDeleteTree
  // below takes the whole branch.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\A"), ERROR_ACCESS_DENIED)
      << "a key with subkeys is not a leaf";
  EXPECT_EQ(RegDeleteValue(tree.Handle(), "top"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(tree.Handle(), "top"), ERROR_FILE_NOT_FOUND);

  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree\\A"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Tree\\A"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\TreeSibling"));
  DWORD value = 0;
  // The leaf handle was never closed, but its key went away with the branch. That gives
  // ERROR_KEY_DELETED, distinct from the ERROR_INVALID_HANDLE of a closed handle.
  EXPECT_EQ(leaf.GetDword("v", &value), ERROR_KEY_DELETED) << "handles of deleted keys go stale";
  EXPECT_EQ(leaf.SetDword("v", 2), ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Tree\\A"), ERROR_FILE_NOT_FOUND);

  // An empty subkey empties the key but keeps it.
  RegistryKey child;
  ASSERT_EQ(child.Create(tree.Handle(), "Child"), ERROR_SUCCESS);
  ASSERT_EQ(tree.SetDword("again", 1), ERROR_SUCCESS);
  EXPECT_EQ(tree.DeleteTree(""), ERROR_SUCCESS);
  std::vector<std::string> names;
  EXPECT_EQ(tree.SubKeyNames(&names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(tree.ValueNames(&names), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());

  // An empty subkey means the key behind the handle itself. This succeeds only because DeleteTree
  // has just removed its children.
  EXPECT_EQ(RegDeleteKey(tree.Handle(), ""), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Tree"));

  // Roots stay.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
  RegistryKey root;
  // Opened with full access, so the refusal comes from the key being a root and not from missing
  // rights.
  ASSERT_EQ(root.Open(HKEY_CURRENT_USER, "", KEY_ALL_ACCESS), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKey(root.Handle(), ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HandlesAndAccess) {
  DWORD value = 0;
  const BYTE data[4] = {};
  EXPECT_EQ(RegQueryValueEx(static_cast<HKEY>(0x1234), "x", nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(static_cast<HKEY>(0x1234)), ERROR_INVALID_HANDLE);
  // A predefined root can be passed to RegCloseKey and reports success, unlike a number that no
  // open call returned.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

  HKEY key = kNullKey;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Access", KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueEx(key, "x", REG_DWORD, data, 4), ERROR_INVALID_HANDLE)
      << "a closed handle is not reused";

  RegistryKey reader;
  // Rights belong to the handle and not to the key: reader and writer refer to the same key, yet
  // each is refused what the other may do.
  ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, "Software\\Access", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(reader.SetDword("x", 1), ERROR_ACCESS_DENIED);
  RegistryKey child;
  // Creating a child is checked against the parent handle, and KEY_READ does not include that
  // right.
  EXPECT_EQ(child.Create(reader.Handle(), "Child"), ERROR_ACCESS_DENIED);
  RegistryKey writer;
  ASSERT_EQ(writer.Open(HKEY_CURRENT_USER, "Software\\Access", KEY_SET_VALUE), ERROR_SUCCESS);
  EXPECT_EQ(writer.SetDword("x", 1), ERROR_SUCCESS);
  // KEY_SET_VALUE alone does not allow reading, even of a value this handle has just written.
  EXPECT_EQ(writer.GetDword("x", &value), ERROR_ACCESS_DENIED);
  // A handle opened before the write still sees the new value.
  EXPECT_EQ(reader.GetDword("x", &value), ERROR_SUCCESS);

  // After closing the store every handle is gone.
  CloseRegistryStore();
  EXPECT_EQ(reader.GetDword("x", &value), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, BadInput) {
  RegistryKey key;
  struct Case {
    const char* path;
    LONG result;
  };
  const std::string long_name(kMaxKeyNameLength + 1, 'n');
  const std::string longest_name(kMaxKeyNameLength, 'n');
  const Case cases[] = {
      {"Software\\\\Double", ERROR_INVALID_PARAMETER}, {"\\Leading", ERROR_INVALID_PARAMETER},
      {"Software\\Trailing\\", ERROR_SUCCESS},         {long_name.c_str(), ERROR_INVALID_PARAMETER},
      {longest_name.c_str(), ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, c.path), c.result);
  }
  EXPECT_EQ(key.Create(HKEY_CURRENT_USER, std::string_view("Nul\0Key", 7)),
            ERROR_INVALID_PARAMETER);

  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Input"), ERROR_SUCCESS);
  const BYTE data[8] = {};
  EXPECT_EQ(RegSetValueEx(key.Handle(), "d", REG_DWORD, data, 3), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key.Handle(), "q", REG_QWORD, data, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key.Handle(), "n", REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueEx(key.Handle(), "q", REG_QWORD, data, 8), ERROR_SUCCESS);
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "x", KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, PersistsAcrossReopen) {
  {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Persist"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Name", "kept"), ERROR_SUCCESS);
  }
  // Forces the next read to come from the file and not from an open connection.
  CloseRegistryStore();
  EXPECT_EQ(String(HKEY_LOCAL_MACHINE, "Software\\Persist", "Name"), "kept");

  // An explicit file is a separate store; closing returns to the default one.
  fs::path other = home_ / "other.db";
  // Opening by path takes the place of the default store until the next close, so the key made
  // above must not be visible here.
  ASSERT_EQ(OpenRegistryStore(other), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Persist"));
  CloseRegistryStore();
  // No explicit open is needed: after the close, the first access opens the file under OVRA_HOME
  // again.
  EXPECT_EQ(String(HKEY_LOCAL_MACHINE, "Software\\Persist", "Name"), "kept");
}

TEST_F(RegistryTest, ClassesRootReadsUserOverMachine) {
  RegistryKey machine;
  ASSERT_EQ(machine.Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\Shared"), ERROR_SUCCESS);
  ASSERT_EQ(machine.SetString("", "machine"), ERROR_SUCCESS);
  ASSERT_EQ(machine.SetString("MachineOnly", "m"), ERROR_SUCCESS);
  RegistryKey user;
  ASSERT_EQ(user.Create(HKEY_CURRENT_USER, "Software\\Classes\\Shared"), ERROR_SUCCESS);
  ASSERT_EQ(user.SetString("", "user"), ERROR_SUCCESS);
  RegistryKey user_only;
  ASSERT_EQ(user_only.Create(HKEY_CURRENT_USER, "Software\\Classes\\UserOnly\\Sub"), ERROR_SUCCESS);

  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "Shared", ""), "user");
  EXPECT_EQ(String(HKEY_CLASSES_ROOT, "shared", "MachineOnly"), "m");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "UserOnly\\Sub"));

  RegistryKey shared;
  ASSERT_EQ(shared.Open(HKEY_CLASSES_ROOT, "Shared"), ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(shared.ValueNames(&names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"", "MachineOnly"})) << "merged without duplicates";

  RegistryKey root;
  ASSERT_EQ(root.Open(HKEY_CLASSES_ROOT, ""), ERROR_SUCCESS);
  ASSERT_EQ(root.SubKeyNames(&names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"Shared", "UserOnly"}));
}

TEST_F(RegistryTest, ClassesRootWritesGoToMachineUnlessKeyIsOnlyPerUser) {
  RegistryKey setup;
  ASSERT_EQ(setup.Create(HKEY_CURRENT_USER, "Software\\Classes\\UserOnly"), ERROR_SUCCESS);
  ASSERT_EQ(setup.Create(HKEY_CURRENT_USER, "Software\\Classes\\Both"), ERROR_SUCCESS);
  ASSERT_EQ(setup.Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\Both"), ERROR_SUCCESS);
  setup.Close();

  // Exactly one of the two paths is set in each row, and it names the half that must receive the
  // value.
  struct Case {
    const char* path;
    const char* machine_path;  // where the value must land, or null
    const char* user_path;
  };
  // A new key follows its nearest existing ancestor: a child of UserOnly lands per user, a child
  // of Both in the machine half, and a path with no ancestor of its own also in the machine half.
  const Case cases[] = {
      {"NewKey\\Deep", "Software\\Classes\\NewKey\\Deep", nullptr},
      {"UserOnly", nullptr, "Software\\Classes\\UserOnly"},
      {"UserOnly\\NewChild", nullptr, "Software\\Classes\\UserOnly\\NewChild"},
      {"Both", "Software\\Classes\\Both", nullptr},
      {"Both\\NewChild", "Software\\Classes\\Both\\NewChild", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, c.path), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Where", c.path), ERROR_SUCCESS);
    if (c.machine_path) {
      EXPECT_EQ(String(HKEY_LOCAL_MACHINE, c.machine_path, "Where"), c.path);
    }
    if (c.user_path) {
      EXPECT_EQ(String(HKEY_CURRENT_USER, c.user_path, "Where"), c.path);
      // Reading through the merged view would hide a stray second copy, so the machine half is
      // checked directly.
      EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, std::string("Software\\Classes\\") + c.path));
    }
  }
}

TEST_F(RegistryTest, ClassesRootDeleteRemovesTheMachineCopyFirst) {
  RegistryKey per_user;
  ASSERT_EQ(per_user.Create(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{C}\\LocalServer32"),
            ERROR_SUCCESS);
  ASSERT_EQ(per_user.SetString("", "user server"), ERROR_SUCCESS);
  RegistryKey old_machine;
  ASSERT_EQ(old_machine.Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{C}\\Stale"),
            ERROR_SUCCESS);

  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{C}"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{C}"));
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{C}"));

  // What is left exists only per user, so the merged view opens it and changes go there.
  RegistryKey key;
  DWORD disposition = 0;
  ASSERT_EQ(
      key.Create(HKEY_CLASSES_ROOT, "CLSID\\{C}\\LocalServer32", KEY_ALL_ACCESS, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  ASSERT_EQ(key.SetString("", "changed"), ERROR_SUCCESS);
  EXPECT_EQ(String(HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{C}\\LocalServer32", ""),
            "changed");
  ASSERT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "CLSID\\{C}"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{C}"));

  // Removing the machine tree's classes key entirely: writes recreate it.
  ASSERT_EQ(RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Classes"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software\\Classes"), ERROR_SUCCESS);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "CLSID"));
  ASSERT_EQ(key.Create(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID"));
}

TEST_F(RegistryTest, GarbageStoreIsReportedAndLeftAlone) {
  // Two pages' worth of one letter, without the header that SQLite looks for.
  const std::string garbage(8192, 'G');
  WriteFile(StoreFile(), garbage);
  const std::vector<char> before = ReadFile(StoreFile());

  RegistryKey key;
  // This call triggers the lazy open. Reads, creates, writes and deletes must all return
  // ERROR_BADDB, and none may replace the file with a fresh store.
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software"), ERROR_BADDB);
  EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\New"), ERROR_BADDB);
  EXPECT_EQ(RegSetValueEx(HKEY_CURRENT_USER, "x", REG_BINARY, nullptr, 0), ERROR_BADDB);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Software"), ERROR_BADDB);
  EXPECT_NE(LastRegistryError().find(StoreFile().string()), std::string::npos)
      << LastRegistryError();
  CloseRegistryStore();
  // Compared after the close, so that anything written while closing would be noticed as well.
  EXPECT_EQ(ReadFile(StoreFile()), before);
}

TEST_F(RegistryTest, ForeignDatabaseIsReportedAndLeftAlone) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(StoreFile().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::vector<char> before = ReadFile(StoreFile());

  EXPECT_EQ(OpenRegistryStore(StoreFile()), ERROR_BADDB);
  EXPECT_NE(LastRegistryError().find("another program"), std::string::npos) << LastRegistryError();
  RegistryKey key;
  EXPECT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\New"), ERROR_BADDB);
  CloseRegistryStore();
  EXPECT_EQ(ReadFile(StoreFile()), before);
}

TEST_F(RegistryTest, DamagedStorePagesGiveAnErrorNotACrash) {
  {
    RegistryKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Bulk"), ERROR_SUCCESS);
    const std::string filler(500, 'f');
    // 64 values of 500 bytes make 32000 bytes, enough to spread over more than the four pages of
    // 4096 bytes (16384) required below.
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(key.SetString("Value" + std::to_string(i), filler), ERROR_SUCCESS);
    }
  }
  CloseRegistryStore();  // checkpoints the write-ahead log into the file
  std::vector<char> bytes = ReadFile(StoreFile());
  ASSERT_GT(bytes.size(), 4u * 4096);
  // Scribble over every page after the header page.
  for (std::size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5);
  // The first page keeps its valid header, so the file still looks like a SQLite database and the
  // damage shows only when other pages are read.
  WriteFile(StoreFile(), std::string(bytes.begin(), bytes.end()));

  RegistryKey key;
  LONG code = key.Open(HKEY_LOCAL_MACHINE, "Software\\Bulk");
  // Either the open or the listing may be the first to touch a damaged page. Both outcomes are
  // accepted as long as the error is ERROR_BADDB.
  if (code == ERROR_SUCCESS) {
    std::vector<std::string> names;
    code = key.ValueNames(&names);
  }
  EXPECT_EQ(code, ERROR_BADDB) << LastRegistryError();
  key.Close();
  CloseRegistryStore();
  // The comparison is with the damaged bytes: the store must neither repair nor rewrite them.
  EXPECT_EQ(ReadFile(StoreFile()), bytes);
}

TEST_F(RegistryTest, UnusableHomeIsAnError) {
  fs::path file = home_ / "not-a-dir";
  WriteFile(file, "x");
  ::setenv("OVRA_HOME", file.c_str(), 1);
  // SetUp left the store closed, so the first call below looks up OVRA_HOME and finds a plain file
  // where a directory is needed.
  RegistryKey key;
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software"), ERROR_CANTREAD);
  EXPECT_NE(LastRegistryError().find(file.string()), std::string::npos) << LastRegistryError();
  // A write says that it could not write.
  EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\Classes"), ERROR_CANTWRITE);
  EXPECT_NE(LastRegistryError().find(file.string()), std::string::npos) << LastRegistryError();
}

TEST_F(RegistryTest, AReadOnlyHomeRefusesWritesWithCantWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder all the same";
  // Read and execute let the folder be listed and entered, but registry.db cannot be created in
  // it.
  fs::permissions(home_, fs::perms::owner_read | fs::perms::owner_exec);
  RegistryKey key;
  const LONG code = key.Create(HKEY_CURRENT_USER, "Software\\Classes");
  // Write permission returns before the result is checked, because TearDown may need it to remove
  // what is inside.
  fs::permissions(home_, fs::perms::owner_all);
  EXPECT_EQ(code, ERROR_CANTWRITE) << LastRegistryError();
}

TEST_F(RegistryTest, ConcurrentWritersFromThreads) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. Each thread has
    // its own keys, but all share the one store and the parent Software\Threads, which they may
    // try to create at the same moment.
    threads.emplace_back([t] {
      for (int i = 0; i < kKeys; ++i) {
        RegistryKey key;
        std::string path = "Software\\Threads\\T" + std::to_string(t) + "\\K" + std::to_string(i);
        // A failed Create is not asserted here; it shows up below as a name missing from the
        // count.
        if (key.Create(HKEY_CURRENT_USER, path) == ERROR_SUCCESS) key.SetDword("i", i);
      }
    });
  }
  // All writers must finish before the keys are counted.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    RegistryKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Threads\\T" + std::to_string(t)),
              ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(key.SubKeyNames(&names), ERROR_SUCCESS);
    // Each thread's key must hold all 20 children, so none of the 80 creations was lost to another
    // thread.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kKeys));
  }
}

}  // namespace
}  // namespace ovra
