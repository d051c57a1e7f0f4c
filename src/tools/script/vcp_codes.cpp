// VCP code names (MCCS 2.2) and the capability string reader.
#include "tools/script/vcp_codes.h"

#include <cctype>

namespace ovra::script {
namespace {

// Translates VCP codes and their values to names and back, and takes a monitor's capability string
// apart. The name lookups scan two constant tables, and searches by name compare folded forms, so
// case and punctuation do not matter. The capability reader cuts the string into name(value)
// entries by matching parentheses, then hands the code lists to helpers that turn hexadecimal
// pairs into bytes. These helpers skip characters they cannot read instead of failing, so a
// malformed string gives a partial result and no error.
struct CodeName {
  std::uint8_t code;
  std::string_view name;
};

constexpr CodeName kCodes[] = {
    {0x01, "Degauss"},
    {0x02, "New Control Value"},
    {0x04, "Restore Factory Defaults"},
    {0x05, "Restore Factory Luminance/Contrast Defaults"},
    {0x06, "Restore Factory Geometry Defaults"},
    {0x08, "Restore Factory Color Defaults"},
    {0x0A, "Restore Factory TV Defaults"},
    {0x0B, "Color Temperature Increment"},
    {0x0C, "Color Temperature Request"},
    {0x0E, "Clock"},
    {0x10, "Brightness"},
    {0x11, "Flesh Tone Enhancement"},
    {0x12, "Contrast"},
    {0x13, "Backlight Control"},
    {0x14, "Select Color Preset"},
    {0x16, "Video Gain: Red"},
    {0x18, "Video Gain: Green"},
    {0x1A, "Video Gain: Blue"},
    {0x1E, "Auto Setup"},
    {0x1F, "Auto Color Setup"},
    {0x20, "Horizontal Position"},
    {0x30, "Vertical Position"},
    {0x3E, "Clock Phase"},
    {0x52, "Active Control"},
    {0x59, "Six Axis Saturation: Red"},
    {0x5A, "Six Axis Saturation: Yellow"},
    {0x5B, "Six Axis Saturation: Green"},
    {0x5C, "Six Axis Saturation: Cyan"},
    {0x5D, "Six Axis Saturation: Blue"},
    {0x5E, "Six Axis Saturation: Magenta"},
    {0x60, "Input Source"},
    {0x62, "Audio Speaker Volume"},
    {0x6C, "Video Black Level: Red"},
    {0x6E, "Video Black Level: Green"},
    {0x70, "Video Black Level: Blue"},
    {0x72, "Gamma"},
    {0x86, "Display Scaling"},
    {0x87, "Sharpness"},
    {0x8D, "Audio Mute"},
    {0xAA, "Screen Orientation"},
    {0xAC, "Horizontal Frequency"},
    {0xAE, "Vertical Frequency"},
    {0xB0, "Settings"},
    {0xB2, "Flat Panel Sub-Pixel Layout"},
    {0xB6, "Display Technology Type"},
    {0xC0, "Display Usage Time"},
    {0xC6, "Application Enable Key"},
    {0xC8, "Display Controller Type"},
    {0xC9, "Display Firmware Level"},
    {0xCA, "OSD"},
    {0xCC, "OSD Language"},
    {0xD6, "Power Mode"},
    {0xDC, "Display Mode"},
    {0xDF, "VCP Version"},
};

// The code and the value together form the key: 0x01 is "sRGB" under code 0x14 but "VGA-1" under
// 0x60.
struct ValueName {
  std::uint8_t code;
  std::uint32_t value;
  std::string_view name;
};

constexpr ValueName kValues[] = {
    {0x14, 0x01, "sRGB"},          {0x14, 0x02, "Display Native"},
    {0x14, 0x03, "4000 K"},        {0x14, 0x04, "5000 K"},
    {0x14, 0x05, "6500 K"},        {0x14, 0x06, "7500 K"},
    {0x14, 0x07, "8200 K"},        {0x14, 0x08, "9300 K"},
    {0x14, 0x09, "10000 K"},       {0x14, 0x0A, "11500 K"},
    {0x14, 0x0B, "User 1"},        {0x14, 0x0C, "User 2"},
    {0x14, 0x0D, "User 3"},        {0x60, 0x01, "VGA-1"},
    {0x60, 0x02, "VGA-2"},         {0x60, 0x03, "DVI-1"},
    {0x60, 0x04, "DVI-2"},         {0x60, 0x05, "Composite-1"},
    {0x60, 0x06, "Composite-2"},   {0x60, 0x07, "S-Video-1"},
    {0x60, 0x08, "S-Video-2"},     {0x60, 0x09, "Tuner-1"},
    {0x60, 0x0A, "Tuner-2"},       {0x60, 0x0B, "Tuner-3"},
    {0x60, 0x0C, "Component-1"},   {0x60, 0x0D, "Component-2"},
    {0x60, 0x0E, "Component-3"},   {0x60, 0x0F, "DisplayPort-1"},
    {0x60, 0x10, "DisplayPort-2"}, {0x60, 0x11, "HDMI-1"},
    {0x60, 0x12, "HDMI-2"},        {0x8D, 0x01, "Muted"},
    {0x8D, 0x02, "Unmuted"},       {0xD6, 0x01, "On"},
    {0xD6, 0x02, "Standby"},       {0xD6, 0x03, "Suspend"},
    {0xD6, 0x04, "Off"},           {0xD6, 0x05, "Off (power button)"},
};

// Letter case, blanks, '-', '_' and ':' do not count.
std::string Folded(std::string_view name) {
  std::string folded;
  for (char c : name) {
    // Everything but letters and digits is dropped, so "S-Video-1" and "s video 1" both become
    // "svideo1". The casts matter because the character functions are undefined for negative char
    // values.
    if (std::isalnum(static_cast<unsigned char>(c)))
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return folded;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte codes of a list "01 02 0C" or "01020C"; a lone or non-hex character is skipped.
std::vector<std::uint8_t> HexList(std::string_view text) {
  std::vector<std::uint8_t> bytes;
  // Written as i + 1 < size, not i < size - 1, because size is unsigned and would wrap for an
  // empty text.
  for (std::size_t i = 0; i + 1 < text.size();) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      // Moving on by one character lets the scan find the next pair: in "1 02" the lone 1 and the
      // blank are passed over, and 02 is read.
      ++i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    i += 2;
  }
  return bytes;
}

// The text up to the parenthesis that closes the one before `open`'s end.
std::size_t ClosingParen(std::string_view text, std::size_t open) {
  // open must be the index of a '('. In "(a(b)c)" the depth runs 1, 2, 1, 0 and the result is 6.
  // When nothing closes it the result is the text's size, so callers take the rest of the text.
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  return text.size();
}

std::vector<VcpCapability> VcpList(std::string_view text) {
  std::vector<VcpCapability> list;
  // "02 14(01 05)" gives code 0x02 without values and code 0x14 with values 1 and 5.
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '(') {
      const std::size_t close = ClosingParen(text, i);
      // A list in parentheses belongs to the code read just before it; one that comes before any
      // code is skipped.
      if (!list.empty()) list.back().values = HexList(text.substr(i + 1, close - i - 1));
      // For an unclosed list close is the text's size, so this steps past the end and the loop
      // stops.
      i = close + 1;
      continue;
    }
    const int high = HexDigit(text[i]);
    const int low = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
    if (high < 0 || low < 0) {
      ++i;
      continue;
    }
    list.push_back({static_cast<std::uint8_t>(high * 16 + low), {}});
    i += 2;
  }
  return list;
}

}  // namespace

std::string_view VcpCodeName(std::uint8_t code) {
  for (const CodeName& entry : kCodes) {
    if (entry.code == code) return entry.name;
  }
  // Reached only when the table has no entry: 0xE5 gives this general name, while an unlisted code
  // below 0xE0, such as 0x03, gives an empty view.
  if (code >= 0xE0) return "Manufacturer Specific";
  return {};
}

// Only names in the table can be found, so "Manufacturer Specific" gives false. *code is left
// untouched when nothing matches.
bool FindVcpCode(std::string_view name, std::uint8_t* code) {
  const std::string wanted = Folded(name);
  for (const CodeName& entry : kCodes) {
    if (Folded(entry.name) == wanted) {
      *code = entry.code;
      return true;
    }
  }
  return false;
}

// The views refer to string literals in the table, so they stay valid after the call.
std::vector<std::string_view> VcpCodeNames() {
  std::vector<std::string_view> names;
  for (const CodeName& entry : kCodes) names.push_back(entry.name);
  return names;
}

std::string_view VcpValueName(std::uint8_t code, std::uint32_t value) {
  for (const ValueName& entry : kValues) {
    if (entry.code == code && entry.value == value) return entry.name;
  }
  return {};
}

// Only values listed under this code are considered: "hdmi 1" gives 0x11 for code 0x60 and false
// for 0x14. *value changes only on a match.
bool FindVcpValue(std::uint8_t code, std::string_view name, std::uint32_t* value) {
  const std::string wanted = Folded(name);
  for (const ValueName& entry : kValues) {
    if (entry.code == code && Folded(entry.name) == wanted) {
      *value = entry.value;
      return true;
    }
  }
  return false;
}

Capabilities ParseCapabilities(std::string_view text) {
  Capabilities caps;
  // The entries stand inside the outermost parentheses, when the string has them.
  std::string_view body = text;
  while (!body.empty() && std::isspace(static_cast<unsigned char>(body.front())))
    body.remove_prefix(1);
  // The closing index less one is the length between the outer parentheses: for "(type(lcd))" it
  // is 10, so 9 characters remain, "type(lcd)". If the outer one is never closed, everything after
  // it is kept.
  if (!body.empty() && body.front() == '(') body = body.substr(1, ClosingParen(body, 0) - 1);
  for (std::size_t i = 0; i < body.size();) {
    const std::size_t open = body.find('(', i);
    if (open == std::string_view::npos) break;
    // The name is all the text since the previous entry, blanks included; folding removes those
    // and turns "mccs_ver" into "mccsver", the form compared below.
    std::string name(body.substr(i, open - i));
    // Matching parentheses keeps nested lists whole, so in "vcp(14(01 05) 60)" the value runs to
    // the last parenthesis and VcpList sees the inner list.
    const std::size_t close = ClosingParen(body, open);
    const std::string_view value = body.substr(open + 1, close - open - 1);
    const std::string key = Folded(name);
    // Entries with other names are passed over, and when a name comes twice the later value
    // replaces the earlier one.
    if (key == "type") caps.type = std::string(value);
    if (key == "model") caps.model = std::string(value);
    if (key == "mccsver") caps.mccs_version = std::string(value);
    if (key == "cmds") caps.commands = HexList(value);
    if (key == "vcp") caps.vcp = VcpList(value);
    i = close + 1;
  }
  return caps;
}

}  // namespace ovra::script
