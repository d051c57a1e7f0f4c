// What the display verbs read from the object tree, with the statements a
// script would use: the connected displays, the desktop configuration, a
// display's modes, custom modes and preferred mode (from its EDID).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/script/command_context.h"

namespace ovra::script {

struct ModeSpec {
  ULONG width = 0;
  ULONG height = 0;
  ULONG rate = 0;
  bool interlaced = false;
  ULONG bpp = 32;

  bool SameTiming(const ModeSpec& other) const {
    return width == other.width && height == other.height && rate == other.rate &&
           interlaced == other.interlaced;
  }
  // "1920x1080@60", "1920x1080i@50"
  std::string Text() const;
};

// "1920x1080@60", "1920x1080i@50", "1920x1080" (rate 0: any).
bool ParseModeSpec(const std::string& text, ModeSpec* mode);

struct ConnectedDisplay {
  ULONG id = 0;
  std::string type;
  std::string status;
  std::string model;
  std::string serial;
};

struct DesktopEntry {
  ULONG id = 0;
  ULONG source = 0;
  LONG x = 0;
  LONG y = 0;
  ModeSpec mode;
  std::string rotation;
};

struct Desktop {
  std::vector<DesktopEntry> entries;
  ULONG primary = 0;
  bool collage = false;

  const DesktopEntry* Find(ULONG id) const;
  // "single", "clone", "extended", "collage"
  std::string Kind() const;
};

class DesktopReader {
 public:
  explicit DesktopReader(CommandContext& context) : context_(context) {}

  bool Connected(std::vector<ConnectedDisplay>* displays, EvalError* error);
  // Display.Configuration.Get(), bound as `configuration`.
  bool Current(Desktop* desktop, EvalError* error);
  bool Modes(ULONG id, std::vector<ModeSpec>* modes, EvalError* error);
  bool CustomModes(ULONG id, std::vector<ModeSpec>* modes, EvalError* error);
  // The EDID's first detailed timing; nothing without an EDID or one.
  std::optional<ModeSpec> Preferred(ULONG id);

 private:
  CommandContext& context_;
};

}  // namespace ovra::script
