// Writes ovra/_generated.py, the Python binding's copy of what only the type
// library knows and the wire does not carry: classes by name, enumerations,
// records, and the names of the result codes.
//
//   ovra_python_typelib OUT.py          writes the module
//   ovra_python_typelib --check IN.py   fails when IN.py differs from what it would write
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "api/type_library.h"
#include "com/hresult.h"

namespace {

using ovra::TypeLibrary;

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string Hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", value);
  return buffer;
}

std::string Module(const TypeLibrary& library) {
  std::ostringstream out;
  out << "# Generated from the type library " << library.name << " " << library.major_version << "."
      << library.minor_version
      << " by python/generator; do not edit.\n"
         "# Regenerate: cmake --build --preset default --target python-typelib\n\n";
  out << "LIBRARY = (" << Quote(library.name) << ", " << Quote(ovra::FormatGuid(library.libid))
      << ", " << library.major_version << ", " << library.minor_version << ")\n\n";

  out << "# name: (CLSID, default interface)\nCLASSES = {\n";
  for (const auto& info : library.classes) {
    out << "    " << Quote(info.name) << ": (" << Quote(ovra::FormatGuid(info.clsid)) << ", "
        << Quote(info.default_interface) << "),\n";
  }
  out << "}\n\n";

  out << "# name: ((member, value), ...)\nENUMS = {\n";
  for (const auto* e : library.enums) {
    out << "    " << Quote(e->name) << ": (\n";
    for (const auto& m : e->members)
      out << "        (" << Quote(m.name) << ", " << m.value << "),\n";
    out << "    ),\n";
  }
  out << "}\n\n";

  out << "# name: (GUID, size, ((field, offset, vt, type name), ...))\nRECORDS = {\n";
  for (const auto* r : library.records) {
    out << "    " << Quote(r->name) << ": (" << Quote(ovra::FormatGuid(r->guid)) << ", " << r->size
        << ", (\n";
    for (const auto& f : r->fields) {
      out << "        (" << Quote(f.name) << ", " << f.offset << ", " << f.type.vt << ", "
          << Quote(f.type.type_name) << "),\n";
    }
    out << "    )),\n";
  }
  out << "}\n\n";

  out << "# HRESULT (unsigned): name\nHRESULTS = {\n";
  for (const auto& named : ovra::NamedHResults()) {
    out << "    " << Hex(static_cast<std::uint32_t>(named.code)) << ": " << Quote(named.name)
        << ",\n";
  }
  out << "}\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: ovra_python_typelib OUT.py | --check IN.py\n";
    return 2;
  }
  const std::string text = Module(ovra::OvraSdkTypeLibrary());
  const char* path = argv[argc - 1];
  if (check) {
    std::ifstream in(path);
    const std::string current((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    if (current == text) return 0;
    std::cerr << path << " does not match the type library; regenerate it with\n"
              << "  cmake --build --preset default --target python-typelib\n";
    return 1;
  }
  std::ofstream out(path, std::ios::trunc);
  out << text;
  return out.good() ? 0 : 1;
}
