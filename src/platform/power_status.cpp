// System power status from the power supply class in sysfs. Each supply is a
// directory of one-value text files (type, online, status, capacity, ...).
#include "platform/power_status.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Builds a power status from a directory tree of small text files. One pass over the supplies
// sorts them into system batteries and line supplies; the AC state is then settled first, because
// the remaining-time fields are filled only when it is offline. Percentages, flags and times are
// combined from all batteries, and a field that cannot be worked out keeps its "unknown" default.
// The result is built in a local and copied to the caller at the end.
constexpr char kDefaultRoot[] = "/sys/class/power_supply";

// The first line of a sysfs attribute, without trailing whitespace.
std::optional<std::string> ReadAttribute(const fs::path& supply, const char* name) {
  std::ifstream in(supply / name);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' ||
                           line.back() == '\t')) {
    line.pop_back();
  }
  return line;
}

// The whole text must be a number: "85" gives 85, while "85%", an empty file and a missing file
// all give nullopt.
std::optional<std::int64_t> ReadNumber(const fs::path& supply, const char* name) {
  std::optional<std::string> text = ReadAttribute(supply, name);
  if (!text || text->empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
  return value;
}

struct Battery {
  std::string status;                    // Charging, Discharging, Full, Not charging, Unknown
  std::optional<std::int64_t> capacity;  // percent
  std::optional<std::int64_t> now;       // energy (µWh) or charge (µAh)
  std::optional<std::int64_t> full;
  std::optional<std::int64_t> rate;           // power (µW) or current (µA), same unit family
  std::optional<std::int64_t> time_to_empty;  // seconds
};

// Reads one battery, leaving unset what is missing or implausible, so that the caller can fall
// back on other fields.
Battery ReadBattery(const fs::path& supply) {
  Battery battery;
  battery.status = ReadAttribute(supply, "status").value_or("Unknown");
  battery.capacity = ReadNumber(supply, "capacity");
  // An impossible percentage is dropped rather than clamped, which lets the caller compute one
  // from now and full instead.
  if (battery.capacity && (*battery.capacity < 0 || *battery.capacity > 100)) {
    battery.capacity.reset();
  }
  // Energy and charge are two spellings of the same facts; never mix them.
  if (auto now = ReadNumber(supply, "energy_now")) {
    battery.now = now;
    battery.full = ReadNumber(supply, "energy_full");
    battery.rate = ReadNumber(supply, "power_now");
  } else if (auto charge = ReadNumber(supply, "charge_now")) {
    battery.now = charge;
    battery.full = ReadNumber(supply, "charge_full");
    battery.rate = ReadNumber(supply, "current_now");
  }
  if (battery.now && *battery.now < 0) battery.now.reset();
  // full is later used as a divisor, so zero must not get through.
  if (battery.full && *battery.full <= 0) battery.full.reset();
  // Only the size of the rate matters here; the direction comes from the status text.
  if (battery.rate) *battery.rate = *battery.rate < 0 ? -*battery.rate : *battery.rate;
  battery.time_to_empty = ReadNumber(supply, "time_to_empty_now");
  return battery;
}

// Amount over rate is hours, hence the 3600: 30,000,000 µWh at 10,000,000 µW gives 10,800 seconds.
// A zero rate gives "unknown" instead of a division by zero.
DWORD Seconds(std::int64_t amount, std::int64_t rate) {
  if (rate <= 0 || amount < 0) return BATTERY_LIFE_UNKNOWN;
  std::int64_t seconds = amount * 3600 / rate;
  // A result that would reach the "unknown" marker or not fit a DWORD is reported as unknown.
  return seconds >= static_cast<std::int64_t>(BATTERY_LIFE_UNKNOWN) ? BATTERY_LIFE_UNKNOWN
                                                                    : static_cast<DWORD>(seconds);
}

}  // namespace

BOOL ReadSystemPowerStatus(const fs::path& root, SYSTEM_POWER_STATUS* status) {
  if (status == nullptr) return FALSE;
  // Starts with every state unknown, which is also what a root that cannot be opened returns.
  SYSTEM_POWER_STATUS result;

  std::error_code error;
  fs::directory_iterator it(root, error);
  if (error) {
    *status = result;
    return TRUE;
  }
  std::vector<fs::path> supplies;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    supplies.push_back(it->path());
  }

  bool any_mains = false;
  bool mains_online = false;
  std::vector<Battery> batteries;
  for (const fs::path& supply : supplies) {
    std::string type = ReadAttribute(supply, "type").value_or("");
    if (type == "Battery") {
      // Batteries of peripherals (mice, headsets) say "Device"; they do not power the system.
      if (ReadAttribute(supply, "scope").value_or("") == "Device") continue;
      // A supply without a "present" file counts as present; only an explicit 0 drops it.
      if (ReadNumber(supply, "present").value_or(1) == 0) continue;
      batteries.push_back(ReadBattery(supply));
    } else if (auto online = ReadNumber(supply, "online")) {
      // Mains, USB, USB-C and the like: any that is online feeds the system.
      any_mains = true;
      mains_online = mains_online || *online != 0;
    }
  }

  bool charging = false;
  bool discharging = false;
  for (const Battery& battery : batteries) {
    // One battery is enough to set either flag, so both can be true with several batteries.
    charging = charging || battery.status == "Charging";
    discharging = discharging || battery.status == "Discharging";
  }

  // The order decides: a line supply's own word wins, then the lack of any battery, then
  // discharging before charging. With one battery charging and another discharging and no line
  // supply, the result is offline.
  if (any_mains) {
    result.ACLineStatus = mains_online ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
  } else if (batteries.empty()) {
    result.ACLineStatus = AC_LINE_ONLINE;  // a desktop
  } else if (discharging) {
    result.ACLineStatus = AC_LINE_OFFLINE;
  } else if (charging) {
    result.ACLineStatus = AC_LINE_ONLINE;
  } else {
    // Neither charging nor discharging: a battery that is full or holding its charge suggests that
    // the line is feeding the system.
    bool full = false;
    for (const Battery& battery : batteries) {
      full = full || battery.status == "Full" || battery.status == "Not charging";
    }
    result.ACLineStatus = full ? AC_LINE_ONLINE : AC_LINE_UNKNOWN;
  }

  if (batteries.empty()) {
    result.BatteryFlag = BATTERY_FLAG_NO_BATTERY;
  } else {
    // Several batteries: the sum of their contents when every one reports it,
    // else the mean of their percentages.
    bool totals = true;
    std::int64_t now = 0;
    std::int64_t full = 0;
    std::int64_t rate = 0;
    bool have_rate = true;
    std::int64_t percent_sum = 0;
    bool percentages = true;
    for (const Battery& battery : batteries) {
      totals = totals && battery.now && battery.full;
      // Once one battery lacks a figure the flag stays false, so the optionals are never read when
      // empty and the partial sum goes unused. The rate and percentage sums work the same way.
      if (totals) {
        now += *battery.now;
        full += *battery.full;
      }
      have_rate = have_rate && battery.rate.has_value();
      if (have_rate) rate += *battery.rate;
      percentages = percentages && battery.capacity.has_value();
      if (percentages) percent_sum += *battery.capacity;
    }
    std::optional<std::int64_t> percent;
    // Reported percentages come first: 80 and 40 give 60. The totals serve only when some battery
    // reports no percentage.
    if (percentages) {
      percent = percent_sum / static_cast<std::int64_t>(batteries.size());
    } else if (totals) {
      // Contents above the full figure are capped at 100; 30 of 50 gives 60.
      percent = now >= full ? 100 : now * 100 / full;
    }
    if (percent) {
      result.BatteryLifePercent = static_cast<BYTE>(*percent);
      // Clear the default first: BATTERY_FLAG_UNKNOWN has all bits set, so adding flags to it
      // would change nothing.
      result.BatteryFlag = 0;
      if (*percent > 66) result.BatteryFlag |= BATTERY_FLAG_HIGH;
      // The low flags add up: 3 % sets both LOW and CRITICAL, while 33 to 66 % sets none of the
      // three level flags.
      if (*percent < 33) result.BatteryFlag |= BATTERY_FLAG_LOW;
      if (*percent < 5) result.BatteryFlag |= BATTERY_FLAG_CRITICAL;
      if (charging) result.BatteryFlag |= BATTERY_FLAG_CHARGING;
    } else if (charging) {
      result.BatteryFlag = BATTERY_FLAG_CHARGING;
    }

    if (result.ACLineStatus == AC_LINE_OFFLINE) {
      // The kernel's own estimate is preferred, but only for a single battery, as estimates of
      // several cannot simply be added. It is capped one below the "unknown" marker.
      if (batteries.size() == 1 && batteries[0].time_to_empty && *batteries[0].time_to_empty >= 0) {
        result.BatteryLifeTime = static_cast<DWORD>(
            std::min<std::int64_t>(*batteries[0].time_to_empty, BATTERY_LIFE_UNKNOWN - 1));
      } else if (totals && have_rate) {
        result.BatteryLifeTime = Seconds(now, rate);
      }
      // The same rate applied to the full contents: how long a full charge would last at the
      // present draw.
      if (totals && have_rate) result.BatteryFullLifeTime = Seconds(full, rate);
    }
  }

  *status = result;
  return TRUE;
}

// An empty variable counts as unset and falls back to the sysfs directory.
BOOL GetSystemPowerStatus(SYSTEM_POWER_STATUS* status) {
  const char* root = std::getenv("OVRA_POWER_SUPPLY_ROOT");
  return ReadSystemPowerStatus(
      root != nullptr && *root != '\0' ? fs::path(root) : fs::path(kDefaultRoot), status);
}

}  // namespace ovra
