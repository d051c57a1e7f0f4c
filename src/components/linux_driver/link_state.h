// What the I2C and AUX operations keep between driver calls, and their seams.
#pragma once

#include <map>
#include <memory>

#include "components/kit/ddc_monitor.h"
#include "components/linux_driver/ddc_pacing.h"
#include "components/linux_driver/i2c_bus.h"
#include "components/linux_driver/link_clock.h"

namespace ovra::linux_driver {

struct LinkSeams {
  std::unique_ptr<I2cBuses> buses;   // nullptr: the kernel's /dev/i2c-N
  std::unique_ptr<LinkClock> clock;  // nullptr: the steady clock
};

struct LinkState {
  LinkSeams seams;
  std::map<unsigned, DdcPace> pace;                // by I2C bus number
  std::map<unsigned, kit::DdcMonitorState> peers;  // a fake tree's DDC/CI peers, by bus number
};

}  // namespace ovra::linux_driver
