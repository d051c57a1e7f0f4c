// The simulated driver's operations: the context its handlers work in and its
// tables of kit rows (components/kit/operation_row.h), one table per area.
// Adding an operation is one handler function and one row in its area's table.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <vector>

#include "com/hresult.h"
#include "com/le.h"
#include "components/driver/machine.h"
#include "components/kit/operation_row.h"
#include "components/kit/settings_operations.h"

namespace ovra::sim {

enum class Broadcast { kDeviceChange, kDisplayChange };

// What a handler may use besides its record.
class OperationContext final : public kit::SettingsOwner {
 public:
  OperationContext(Machine& machine, std::function<bool()> persist_settings)
      : machine_(machine), persist_settings_(std::move(persist_settings)) {}

  Machine& machine() { return machine_; }
  // Saves the named and data settings and the saved state; false when they
  // could not be made persistent (the handler then undoes its change and
  // refuses the call).
  bool PersistSettings() override { return persist_settings_ ? persist_settings_() : true; }
  std::map<kit::SettingKey, ULONG>& DriverSettings() override { return machine_.driver_settings; }
  std::map<kit::SettingKey, std::vector<BYTE>>& DataSettings() override {
    return machine_.data_settings;
  }
  bool DisplayConnected(ULONG display_id) override {
    return machine_.FindDisplay(display_id) != nullptr;
  }
  // Queued and delivered after the call, outside the driver's lock.
  void Raise(Broadcast broadcast) { broadcasts_.push_back(broadcast); }
  const std::vector<Broadcast>& broadcasts() const { return broadcasts_; }

 private:
  Machine& machine_;
  std::function<bool()> persist_settings_;
  std::vector<Broadcast> broadcasts_;
};

using OperationRow = kit::OperationRow<OperationContext>;

// One row: the record type gives the size and whether it has a header; a
// handler or key reader given as nullptr is absent.
template <class R, auto Read, auto Write, auto Keys = nullptr>
constexpr OperationRow Row(ULONG code) {
  return kit::RowOf<OperationContext, R, Read, Write, Keys>(code);
}

using kit::Refuse;

// The row of an operation code, from any area's table; nullptr for an unknown operation.
const OperationRow* FindOperation(ULONG code);

// The tables, one per area of the driver (each in its operations_<area>.cpp).
std::span<const OperationRow> CoreOperations();   // operations.cpp
std::span<const OperationRow> ModeOperations();   // modes, rotations, scalings, custom modes
std::span<const OperationRow> ColorOperations();  // gamma, color settings, gamut, YCbCr
std::span<const OperationRow> LinkOperations();   // audio, 3D, HDMI, AUX, I2C, virtual displays

}  // namespace ovra::sim
