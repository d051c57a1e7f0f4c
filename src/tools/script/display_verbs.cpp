// modes and layout.
#include <algorithm>
#include <cmath>
#include <map>

#include "tools/script/desktop_reader.h"
#include "tools/script/type_lookup.h"
#include "tools/script/verbs.h"

namespace ovra::script {
namespace {

// Lists the modes of displays and shows or changes how displays are arranged on the desktop. Both
// verbs read through a DesktopReader, resolve IDs with DisplaysFor and print JSON or text. A
// change of layout runs in stages: operands and options are checked, a mode is chosen for each
// display, sources and positions are worked out, and script statements then fill `configuration`.
// Set() runs after all of that has succeeded, and ShowLayout prints the desktop as read back
// afterwards, not the one that was requested.
std::string JsonBool(bool value) { return value ? "true" : "false"; }

// The IDs of the displays a verb is about: the one given, or every connected one.
bool DisplaysFor(DesktopReader& reader, const std::vector<std::string>& operands,
                 std::vector<ConnectedDisplay>* chosen, EvalError* error) {
  // The connected displays are read once, so the operands are all checked against the same list
  // and its details can be copied into the result.
  std::vector<ConnectedDisplay> connected;
  if (!reader.Connected(&connected, error)) return false;
  if (operands.empty()) {
    *chosen = connected;
    return true;
  }
  // Results follow the order of the operands, which LayoutVerb relies on for its default primary
  // and for positions. A display named twice is added twice; a caller that minds must check for
  // it.
  for (const std::string& operand : operands) {
    ULONG id = 0;
    // Both spellings give the same number, so 0x30200 and 197120 select one display.
    if (!ParseDisplayId(operand, &id)) {
      *error = CommandContext::Plain("'" + operand + "' is not a display ID (0x30200 or 197120)",
                                     E_INVALIDARG);
      return false;
    }
    auto it = std::find_if(connected.begin(), connected.end(),
                           [&](const ConnectedDisplay& d) { return d.id == id; });
    if (it == connected.end()) {
      // The message names the IDs that would have worked, because a display ID is hard to guess.
      std::string known;
      for (const ConnectedDisplay& d : connected)
        known += (known.empty() ? "" : ", ") + HexId(d.id);
      *error =
          CommandContext::Plain("no display " + HexId(id) + " is connected (connected: " + known +
                                    "; see 'ovractl displays')",
                                E_INVALIDARG);
      return false;
    }
    chosen->push_back(*it);
  }
  return true;
}

}  // namespace

// Builds the JSON and the text side by side in one pass over the displays and writes just one of
// them at the end. A failed read on any display therefore leaves no partial output behind.
int ModesVerb(CommandContext& context, const VerbArgs& args) {
  if (args.operands.size() > 1) return context.Usage("modes takes at most one display ID");
  DesktopReader reader(context);
  EvalError error;
  std::vector<ConnectedDisplay> displays;
  if (!DisplaysFor(reader, args.operands, &displays, &error)) return context.Failed("modes", error);
  // Without the desktop (a driver that cannot read it) no mode is marked current.
  Desktop desktop;
  // The desktop is replaced by an empty one because a failed read may have filled part of it.
  // `error` keeps the old failure, but it is reported later only after another call has failed.
  if (!reader.Current(&desktop, &error)) desktop = Desktop();

  std::string json = "{\"displays\": [";
  std::string text;
  for (std::size_t d = 0; d < displays.size(); ++d) {
    const ConnectedDisplay& display = displays[d];
    std::vector<ModeSpec> modes;
    std::vector<ModeSpec> custom;
    // The mode lists are required: if either fails, the whole verb fails. The preferred mode is
    // optional and is simply not marked when absent.
    if (!reader.Modes(display.id, &modes, &error) ||
        !reader.CustomModes(display.id, &custom, &error)) {
      return context.Failed("modes " + HexId(display.id), error);
    }
    const std::optional<ModeSpec> preferred = reader.Preferred(display.id);
    // Null when the display is connected but not part of the desktop; none of its modes is then
    // marked current.
    const DesktopEntry* active = desktop.Find(display.id);
    // The match is on size, rate and scan but not on colour depth, so a custom timing marks its
    // entries at any depth.
    auto is_custom = [&](const ModeSpec& mode) {
      return std::any_of(custom.begin(), custom.end(),
                         [&](const ModeSpec& c) { return c.SameTiming(mode); });
    };

    json += std::string(d ? ", " : "") + "{\"id\": " + std::to_string(display.id) +
            ", \"model\": " + JsonQuote(display.model) + ", \"type\": " + JsonQuote(display.type) +
            ", \"modes\": [";
    // Text: one row per resolution (and scan and custom kind), its rates in list order.
    struct Row {
      // The mode that opened the row. Only its width, height and scan are used afterwards; its
      // rate is just the first one met.
      ModeSpec key;
      bool custom = false;
      std::vector<std::string> rates;
      // The plain rates are kept beside the printed ones because a printed rate may carry marks:
      // "60*" would not compare equal to "60".
      std::vector<ULONG> seen;
    };
    std::vector<Row> rows;
    for (std::size_t i = 0; i < modes.size(); ++i) {
      const ModeSpec& mode = modes[i];
      // SameTiming ignores bpp, so two entries that differ in depth alone are both marked current
      // in the JSON.
      const bool current = active && active->mode.SameTiming(mode);
      const bool is_preferred = preferred && preferred->SameTiming(mode);
      const bool custom_mode = is_custom(mode);
      json += std::string(i ? ", " : "") + "{\"width\": " + std::to_string(mode.width) +
              ", \"height\": " + std::to_string(mode.height) +
              ", \"refresh\": " + std::to_string(mode.rate) +
              ", \"interlaced\": " + JsonBool(mode.interlaced) +
              ", \"bpp\": " + std::to_string(mode.bpp) + ", \"current\": " + JsonBool(current) +
              ", \"preferred\": " + JsonBool(is_preferred) +
              ", \"custom\": " + JsonBool(custom_mode) + "}";
      // Custom modes get a row of their own, even at a size that has a standard row, since the
      // "custom" label applies to a whole row.
      auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
        return r.key.width == mode.width && r.key.height == mode.height &&
               r.key.interlaced == mode.interlaced && r.custom == custom_mode;
      });
      if (row == rows.end()) {
        rows.push_back({mode, custom_mode, {}, {}});
        // push_back may move the rows and leaves the old iterator unusable, so it is taken again
        // from the end.
        row = rows.end() - 1;
      }
      // Drops repeats from the text only; the JSON entry has already been written. 1920x1080@60
      // listed at two depths gives two JSON objects but one "60" in the row.
      if (std::find(row->seen.begin(), row->seen.end(), mode.rate) != row->seen.end()) continue;
      row->seen.push_back(mode.rate);
      // A star marks the current rate and a plus the preferred one, so a rate that is both prints
      // as "60*+".
      row->rates.push_back(std::to_string(mode.rate) + (current ? "*" : "") +
                           (is_preferred ? "+" : ""));
    }
    json += "]}";
    text += HexId(display.id) + "  " + display.model + " (" + display.type + ", " + display.status +
            ")\n";
    std::vector<std::vector<std::string>> table;
    for (const Row& row : rows) {
      std::vector<std::string> cells = {"  " + std::to_string(row.key.width) + "x" +
                                        std::to_string(row.key.height) +
                                        (row.key.interlaced ? "i" : "")};
      cells.insert(cells.end(), row.rates.begin(), row.rates.end());
      // The label follows the rates, so its column depends on how many rates the row has.
      if (row.custom) cells.push_back("custom");
      table.push_back(std::move(cells));
    }
    text += table.empty() ? "  (no modes)\n" : FormatTable(table);
  }
  json += "]}\n";
  context.out() << (context.Json() ? json : text);
  return kExitOk;
}

namespace {

// One display of the layout being built. The fields are filled by position in LayoutVerb, so their
// order matters; x and y start at 0 and are moved only for an extended desktop.
struct Placed {
  ULONG id = 0;
  ULONG source = 0;
  LONG x = 0;
  LONG y = 0;
  ModeSpec mode;
};

// Width and height as the desktop sees them: a portrait display stands on its side.
std::pair<LONG, LONG> Extent(const DesktopEntry& entry) {
  // Only these two exact texts swap the sides: 1920x1080 in "Portrait" gives 1080 by 1920. Any
  // other text, an empty one included, counts as upright.
  const bool portrait = entry.rotation == "Portrait" || entry.rotation == "Portrait_Flipped";
  const LONG w = static_cast<LONG>(entry.mode.width);
  const LONG h = static_cast<LONG>(entry.mode.height);
  return portrait ? std::pair{h, w} : std::pair{w, h};
}

// A small text picture of the arrangement: one box per area of the desktop,
// labelled with the displays that show it.
std::string Picture(const Desktop& desktop) {
  if (desktop.entries.empty()) return {};
  // The bounds start at the first entry and not at 0, because positions can be negative or the
  // desktop may not touch the origin.
  LONG left = desktop.entries.front().x, top = desktop.entries.front().y, right = left,
       bottom = top;
  for (const DesktopEntry& entry : desktop.entries) {
    const auto [w, h] = Extent(entry);
    left = std::min(left, entry.x);
    top = std::min(top, entry.y);
    right = std::max(right, entry.x + w);
    bottom = std::max(bottom, entry.y + h);
  }
  // An area with no width or height cannot be drawn, and a zero width would be divided by just
  // below.
  if (right <= left || bottom <= top) return {};
  constexpr double kColumns = 56.0;
  // The desktop's full width maps to 56 columns. Two 1920x1080 displays side by side span 3840, so
  // each gets 28 columns and 1080 * 56 / 3840 * 0.4 = 6.3, rounded to 6 rows.
  const double sx = kColumns / static_cast<double>(right - left);
  const double sy = sx * 0.4;  // a character is about two and a half times as tall as wide
  struct Box {
    // Character cells of the corners, with c1 and r1 included in the box.
    int c0, r0, c1, r1;
    std::string label;
  };
  std::vector<Box> boxes;
  for (const DesktopEntry& entry : desktop.entries) {
    const auto [w, h] = Extent(entry);
    // Neighbours share the border between them.
    Box box{static_cast<int>(std::lround((entry.x - left) * sx)),
            static_cast<int>(std::lround((entry.y - top) * sy)),
            static_cast<int>(std::lround((entry.x + w - left) * sx)),
            static_cast<int>(std::lround((entry.y + h - top) * sy)), HexId(entry.id)};
    // Displays that land on the same cells, as clones do, share one box and join their labels with
    // "=". The comparison must come before the boxes are widened below, since widening depends on
    // the label.
    auto same = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) {
      return b.c0 == box.c0 && b.r0 == box.r0 && b.c1 == box.c1 && b.r1 == box.r1;
    });
    if (same != boxes.end()) {
      same->label += "=" + box.label;
      continue;
    }
    boxes.push_back(box);
  }
  int width = 0;
  int height = 0;
  for (Box& box : boxes) {
    // Room for the label, a space on either side and the borders: 7 characters need c1 = c0 + 10,
    // which is 11 columns. Two more rows leave one inner row for the label. The canvas size is
    // taken after this growth, so later writes stay inside it.
    box.c1 = std::max(box.c1, box.c0 + static_cast<int>(box.label.size()) + 3);
    box.r1 = std::max(box.r1, box.r0 + 2);
    width = std::max(width, box.c1 + 1);
    height = std::max(height, box.r1 + 1);
  }
  std::vector<std::string> canvas(static_cast<std::size_t>(height),
                                  std::string(static_cast<std::size_t>(width), ' '));
  // Edges first, then every corner, so a corner on a neighbour's edge stays one.
  for (const Box& box : boxes) {
    for (int c = box.c0; c <= box.c1; ++c) canvas[box.r0][c] = canvas[box.r1][c] = '-';
    for (int r = box.r0; r <= box.r1; ++r) canvas[r][box.c0] = canvas[r][box.c1] = '|';
  }
  for (const Box& box : boxes) {
    for (int r : {box.r0, box.r1})
      for (int c : {box.c0, box.c1}) canvas[r][c] = '+';
  }
  for (const Box& box : boxes) {
    const int row = (box.r0 + box.r1) / 2;
    // Centres the label within the box, borders counted: from column 0 to 28 with 7 characters it
    // starts at (28 + 1 - 7) / 2 = 11, leaving 11 columns on both sides.
    const int column = box.c0 + (box.c1 - box.c0 + 1 - static_cast<int>(box.label.size())) / 2;
    // Replaces as many characters as it writes, so the line keeps its length. Labels go in last so
    // that no border overwrites them.
    canvas[row].replace(static_cast<std::size_t>(column), box.label.size(), box.label);
  }
  std::string out;
  for (std::string& line : canvas) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += "  " + line + "\n";
  }
  return out;
}

// Prints the desktop it is handed and reads nothing itself, so it serves both the plain query and
// the state after a change.
int ShowLayout(CommandContext& context, const Desktop& desktop) {
  if (context.Json()) {
    std::string json = "{\"kind\": " + JsonQuote(desktop.Kind()) +
                       ", \"primary\": " + std::to_string(desktop.primary) + ", \"displays\": [";
    for (std::size_t i = 0; i < desktop.entries.size(); ++i) {
      const DesktopEntry& e = desktop.entries[i];
      // Width and height here are those of the mode, not turned for rotation; a reader of the JSON
      // has to combine them with "rotation". Picture does turn them.
      json += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(e.id) +
              ", \"source\": " + std::to_string(e.source) + ", \"x\": " + std::to_string(e.x) +
              ", \"y\": " + std::to_string(e.y) + ", \"width\": " + std::to_string(e.mode.width) +
              ", \"height\": " + std::to_string(e.mode.height) +
              ", \"refresh\": " + std::to_string(e.mode.rate) +
              ", \"interlaced\": " + JsonBool(e.mode.interlaced) +
              ", \"rotation\": " + JsonQuote(e.rotation) +
              ", \"primary\": " + JsonBool(e.id == desktop.primary) + "}";
    }
    context.out() << json << "]}\n";
    return kExitOk;
  }
  std::vector<std::vector<std::string>> table = {
      {"ID", "SOURCE", "POSITION", "MODE", "ROTATION", "PRIMARY"}};
  for (const DesktopEntry& e : desktop.entries) {
    table.push_back({HexId(e.id), std::to_string(e.source),
                     std::to_string(e.x) + "," + std::to_string(e.y), e.mode.Text(), e.rotation,
                     e.id == desktop.primary ? "yes" : ""});
  }
  context.out() << "desktop: " << desktop.Kind() << "\n" << FormatTable(table) << Picture(desktop);
  return kExitOk;
}

// The mode of `id` a layout uses when none is given: the current one while
// the display is on the desktop, else the preferred one it lists, else the
// first it lists.
ModeSpec DefaultMode(const Desktop& desktop, ULONG id, const std::vector<ModeSpec>& modes,
                     const std::optional<ModeSpec>& preferred) {
  // The current mode is returned as read, without checking that the display's list has it.
  if (const DesktopEntry* entry = desktop.Find(id)) return entry->mode;
  if (preferred) {
    // Returns the listed entry and not the preferred value itself, so its colour depth is one the
    // display lists.
    for (const ModeSpec& mode : modes)
      if (mode.SameTiming(*preferred)) return mode;
  }
  // Needs a non-empty list; LayoutVerb fails on an empty one before it gets here.
  return modes.front();
}

// A mode `display` lists that matches `wanted` (rate 0: its highest at that size).
std::optional<ModeSpec> Listed(const std::vector<ModeSpec>& modes, const ModeSpec& wanted) {
  std::optional<ModeSpec> best;
  for (const ModeSpec& mode : modes) {
    if (mode.width != wanted.width || mode.height != wanted.height ||
        mode.interlaced != wanted.interlaced)
      continue;
    if (wanted.rate != 0 && mode.rate != wanted.rate) continue;
    // With rate 0, rates 60, 144 and 120 give 144. With a fixed rate the matches are all equal,
    // and the strict comparison keeps the first one listed.
    if (!best || mode.rate > best->rate) best = mode;
  }
  return best;
}

}  // namespace

// Without operands it shows the desktop; with them it checks, plans, applies and shows the
// outcome. Mistakes in the command line end in Usage, while problems with the displays or the
// driver end in Failed.
int LayoutVerb(CommandContext& context, const VerbArgs& args) {
  DesktopReader reader(context);
  EvalError error;
  if (args.operands.empty()) {
    if (!args.options.empty())
      return context.Usage("layout: options go with extend, clone or single");
    Desktop desktop;
    if (!reader.Current(&desktop, &error)) return context.Failed("layout", error);
    return ShowLayout(context, desktop);
  }
  const std::string kind = args.operands[0];
  const std::string what = "layout " + kind;
  if (kind != "extend" && kind != "clone" && kind != "single") {
    std::string message = "layout takes extend, clone or single, not '" + kind + "'";
    if (const std::string closest = ClosestName(kind, {"extend", "clone", "single"});
        !closest.empty()) {
      message += "; did you mean '" + closest + "'?";
    }
    return context.Usage(message);
  }
  const std::vector<std::string> id_texts(args.operands.begin() + 1, args.operands.end());
  if (kind == "single" ? id_texts.size() != 1 : (id_texts.size() < 2 || id_texts.size() > 3)) {
    return context.Usage(kind == "single" ? "layout single takes one display ID"
                                          : "layout " + kind + " takes two or three display IDs");
  }
  std::vector<ConnectedDisplay> displays;
  if (!DisplaysFor(reader, id_texts, &displays, &error)) return context.Failed(what, error);
  std::vector<ULONG> ids;
  for (const ConnectedDisplay& d : displays) {
    // DisplaysFor keeps repeats, so they are caught here. Numbers are compared, so the same
    // display written once in hex and once in decimal is found too.
    if (std::find(ids.begin(), ids.end(), d.id) != ids.end())
      return context.Usage(what + ": " + HexId(d.id) + " is given twice");
    ids.push_back(d.id);
  }
  // Returns -1 when the option is absent and leaves *id alone, so a caller's default survives.
  // Callers stop only on a positive code, which lets both an absent and a valid option through.
  auto id_option = [&](std::string_view name, ULONG* id) -> int {
    const std::vector<std::string>* values = args.Last(name);
    if (!values) return -1;
    if (!ParseDisplayId(values->front(), id) ||
        std::find(ids.begin(), ids.end(), *id) == ids.end()) {
      return context.Usage(what + ": " + std::string(name) +
                           " takes one of the displays given, not '" + values->front() + "'");
    }
    return kExitOk;
  };
  // The first display given is the primary unless the option names another of them.
  ULONG primary = ids.front();
  if (const int code = id_option("--primary", &primary); code > 0) return code;
  std::string side;
  ULONG anchor = 0;
  // When several placing options are given, the last one in the list decides.
  for (const auto& [name, values] : args.options) {
    if (name == "--right-of" || name == "--left-of" || name == "--above" || name == "--below")
      side = name;
  }
  if (!side.empty()) {
    if (kind != "extend")
      return context.Usage(what + ": " + side + " places the displays of an extended desktop");
    if (const int code = id_option(side, &anchor); code > 0) return code;
  }

  // A driver that cannot read the desktop may still take a new one: the
  // modes then come from the mode lists alone.
  Desktop current;
  if (!reader.Current(&current, &error)) current = Desktop();
  std::map<ULONG, std::vector<ModeSpec>> lists;
  for (ULONG id : ids) {
    if (!reader.Modes(id, &lists[id], &error)) return context.Failed(what, error);
    if (lists[id].empty())
      return context.Failed(what, CommandContext::Plain(HexId(id) + " lists no modes", E_FAIL));
  }
  std::map<ULONG, ModeSpec> chosen;
  for (const auto& [name, values] : args.options) {
    if (name != "--mode") continue;
    ULONG id = 0;
    ModeSpec wanted;
    if (!ParseDisplayId(values[0], &id) || std::find(ids.begin(), ids.end(), id) == ids.end()) {
      return context.Usage(what + ": --mode takes one of the displays given, not '" + values[0] +
                           "'");
    }
    if (!ParseModeSpec(values[1], &wanted)) {
      return context.Usage(what + ": --mode takes a mode such as 1920x1080@60, not '" + values[1] +
                           "'");
    }
    // The listed mode is kept, not the typed one: it supplies the colour depth and, when no rate
    // was typed, the highest rate at that size.
    const std::optional<ModeSpec> listed = Listed(lists[id], wanted);
    if (!listed) {
      return context.Failed(what,
                            CommandContext::Plain(HexId(id) + " has no mode " + values[1] +
                                                      " (see 'ovractl modes " + HexId(id) + "')",
                                                  E_INVALIDARG));
    }
    chosen[id] = *listed;
  }
  if (kind == "clone" && chosen.empty()) {
    // One picture on every display: the primary's mode, at the size every display lists.
    const ModeSpec primary_mode =
        DefaultMode(current, primary, lists[primary], reader.Preferred(primary));
    std::optional<ModeSpec> size;
    auto everywhere = [&](const ModeSpec& mode) {
      // Asks whether every display has this size and scan at some rate; setting the rate to 0
      // makes Listed ignore it.
      return std::all_of(ids.begin(), ids.end(), [&](ULONG id) {
        ModeSpec any = mode;
        any.rate = 0;
        return Listed(lists[id], any).has_value();
      });
    };
    // The primary's own mode is tried first so that its picture stays unchanged if the others can
    // follow. Otherwise the first progressive mode in its list that all displays share is taken.
    if (everywhere(primary_mode)) size = primary_mode;
    for (const ModeSpec& mode : lists[primary]) {
      if (size) break;
      if (!mode.interlaced && everywhere(mode)) size = mode;
    }
    if (!size) {
      return context.Failed(
          what, CommandContext::Plain("the displays share no mode; give one with --mode", E_FAIL));
    }
    for (ULONG id : ids) {
      // Each display keeps the chosen rate if it has it, else its highest. With 1920x1080@144
      // chosen, a display listing that size at 60 only gets 60. The second lookup cannot come back
      // empty, since `everywhere` has confirmed the size.
      std::optional<ModeSpec> same_rate = Listed(lists[id], *size);
      ModeSpec any = *size;
      any.rate = 0;
      chosen[id] = same_rate ? *same_rate : *Listed(lists[id], any);
    }
  }
  for (ULONG id : ids) {
    if (!chosen.count(id)) chosen[id] = DefaultMode(current, id, lists[id], reader.Preferred(id));
  }

  // Sources and positions.
  // An extended desktop numbers its sources from the primary's, 0.
  std::vector<Placed> placed;
  // Given A, B and C with B as primary, A gets source 1, B 0 and C 2. Clone and single layouts use
  // source 0 throughout, which is what makes clones show one picture.
  ULONG next_source = 1;
  for (ULONG id : ids) {
    const ULONG source = kind != "extend" || id == primary ? 0 : next_source++;
    placed.push_back({id, source, 0, 0, chosen[id]});
  }
  if (kind == "extend") {
    auto width = [](const Placed& p) { return static_cast<LONG>(p.mode.width); };
    auto height = [](const Placed& p) { return static_cast<LONG>(p.mode.height); };
    // These pointers refer into `placed`, so it must not grow or be reordered until the positions
    // are set.
    Placed* anchored = nullptr;
    std::vector<Placed*> row;
    for (Placed& p : placed) {
      if (!side.empty() && p.id == anchor)
        anchored = &p;
      else
        row.push_back(&p);
    }
    // The displays other than the anchor form one row from left to right, in the order given;
    // without a placing option that row holds them all.
    LONG row_x = 0, row_y = 0, row_width = 0, row_height = 0;
    for (Placed* p : row) {
      row_width += width(*p);
      row_height = std::max(row_height, height(*p));
    }
    if (anchored) {
      // Either the row or the anchor is shifted, so no coordinate goes negative. With a 1920 wide
      // anchor, --right-of starts the row at x = 1920; with --left-of the row starts at 0 and the
      // anchor moves to the row's total width.
      if (side == "--right-of") row_x = width(*anchored);
      if (side == "--left-of") anchored->x = row_width;
      if (side == "--below") row_y = height(*anchored);
      if (side == "--above") anchored->y = row_height;
    }
    for (Placed* p : row) {
      p->x = row_x;
      p->y = row_y;
      row_x += width(*p);
    }
  }

  // The driver takes the first display of the configuration as the primary.
  std::stable_partition(placed.begin(), placed.end(),
                        [&](const Placed& p) { return p.id == primary; });

  // The statements a script would run.
  std::vector<std::string> statements;
  std::string array;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    // The index keeps the variable names of one layout apart, and the array statement below refers
    // to the entries by the same names.
    const std::string d = "layout_entry" + std::to_string(i);
    const std::string m = "layout_mode" + std::to_string(i);
    statements.insert(
        statements.end(),
        {d + " = new DisplayConfigDetails", d + ".SourceID = " + std::to_string(p.source),
         d + ".DisplayID = " + std::to_string(p.id), d + ".PositionX = " + std::to_string(p.x),
         d + ".PositionY = " + std::to_string(p.y), m + " = " + d + ".Mode",
         m + ".ResolutionSourceX = " + std::to_string(p.mode.width),
         m + ".ResolutionSourceY = " + std::to_string(p.mode.height),
         m + ".RefreshRate = " + std::to_string(p.mode.rate),
         m + ".IsInterlaced = " + std::string(p.mode.interlaced ? "true" : "false"),
         m + ".ColorBPP = " + std::to_string(p.mode.bpp)});
    array += (i ? ", " : "") + d;
  }
  statements.insert(statements.end(),
                    {"configuration.Displays = [" + array + "]",
                     "configuration.PrimaryDisplayID = " + std::to_string(primary),
                     "configuration.IsCollage = false"});
  // These only fill in the configuration. If one fails, the verb returns before Set() and the
  // desktop is not changed.
  for (const std::string& statement : statements) {
    if (!context.Run(statement, &error)) return context.Failed(what, error);
  }
  // Taken before Set() so that the lines it adds to the log can be told from older ones.
  const std::vector<std::string> before = context.RecentErrors();
  Value mask;
  // A Set() call that succeeds is not enough: the configuration reports refusals in its Error
  // value, so that is read as well and any non-zero value counts as a failure.
  if (!context.Run("configuration.Set()", &error) ||
      !context.Run("configuration.Error", &mask, &error)) {
    return context.Failed(what, error);
  }
  Variant number;
  VariantChangeType(number.Get(), mask.variant.Get(), 0, VT_UI4);
  if (number->ulVal != 0) {
    std::string message = "the desktop was not applied: Display.Configuration.Error = " +
                          FormatValue(mask, OutputFormat::kText);
    for (const std::string& reason : NewLogLines(before, context.RecentErrors()))
      message += "\n  " + reason;
    return context.Failed(what, CommandContext::Plain(message, E_FAIL));
  }
  Desktop applied;
  // Read back from the driver, so the output shows what took effect even where it differs from the
  // plan.
  if (!reader.Current(&applied, &error)) return context.Failed(what, error);
  return ShowLayout(context, applied);
}

}  // namespace ovra::script
