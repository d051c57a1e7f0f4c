// Pins a part of the type library to a checked-in text: the named interfaces
// (IID, every member with its DISPID, kind and parameters, in row order), the
// named enumerations and the class list rows of the named classes, each in
// library order. A difference fails with both texts; OVRA_WRITE_PINS=1 rewrites
// the file instead, for a change that means to alter the contract.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "api/classes.h"
#include "api/type_library.h"
#include "com/guid.h"

namespace ovra::testing {

struct PinnedNames {
  std::set<std::string_view> interfaces;
  std::set<std::string_view> enumerations;
  std::set<std::string_view> classes;
};

inline std::string DumpTypeLibraryPart(const PinnedNames& names) {
  const TypeLibrary& library = OvraSdkTypeLibrary();
  std::ostringstream out;
  std::set<std::string_view> seen;
  for (const InterfaceDescription* description : library.interfaces) {
    if (!names.interfaces.count(description->name)) continue;
    seen.insert(description->name);
    out << "interface " << description->name << " " << FormatGuid(description->iid) << "\n";
    for (const MemberDescription& member : description->members) {
      out << "  " << member.dispid << " " << MemberKindName(member.kind) << " " << member.name
          << "(";
      const char* separator = "";
      for (const ParamDescription& param : member.params) {
        static constexpr const char* kDirections[] = {"in", "out", "in,out", "retval"};
        out << separator << "[" << kDirections[static_cast<int>(param.direction)] << "] "
            << FormatType(param.type) << " " << param.name;
        separator = ", ";
      }
      out << ")\n";
    }
  }
  for (const EnumDescription* description : library.enums) {
    if (!names.enumerations.count(description->name)) continue;
    seen.insert(description->name);
    out << "enum " << description->name << "\n";
    for (const EnumMember& member : description->members) {
      out << "  " << member.name << " = " << member.value << "\n";
    }
  }
  for (const ClassInfo& info : kClassList) {
    if (!names.classes.count(info.name)) continue;
    seen.insert(info.name);
    out << "class " << info.name << " " << FormatGuid(info.clsid) << " " << info.script << " "
        << static_cast<int>(info.factory) << " " << static_cast<int>(info.library) << " "
        << info.default_interface << "\n";
  }
  for (const auto* set : {&names.interfaces, &names.enumerations, &names.classes}) {
    for (std::string_view name : *set) {
      if (!seen.count(name)) out << "missing " << name << "\n";
    }
  }
  return out.str();
}

// Compares `actual` with the file `pin_path`; `what` names the text in a failure.
inline void ExpectPinnedText(const std::string& actual, const std::string& pin_path,
                             std::string_view what) {
  if (const char* write = std::getenv("OVRA_WRITE_PINS"); write && std::string_view(write) == "1") {
    std::ofstream file(pin_path);
    file << actual;
    ASSERT_TRUE(file) << "cannot write " << pin_path;
    return;
  }
  std::ifstream file(pin_path);
  ASSERT_TRUE(file) << "no pin file " << pin_path;
  std::ostringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(actual, expected.str()) << what << ": not as pinned in " << pin_path;
}

// Compares the dump with the file `pin_path`.
inline void ExpectTypeLibraryPart(const PinnedNames& names, const std::string& pin_path) {
  ExpectPinnedText(DumpTypeLibraryPart(names), pin_path, "the type library");
}

// The pin file in the test's source folder (OVRA_TEST_SOURCE_DIR, set by its CMakeLists.txt).
inline std::string PinBeside(std::string_view pin_name) {
  return std::string(OVRA_TEST_SOURCE_DIR) + "/" + std::string(pin_name);
}

}  // namespace ovra::testing
