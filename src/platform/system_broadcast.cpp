// The host's system broadcast service over the platform's window broadcasts.
#include "platform/system_broadcast.h"

#include "platform/notifications.h"

extern "C" __attribute__((visibility("default"))) void OvraPostSystemBroadcast(
    ovra::SystemBroadcast broadcast) {
  if (broadcast == ovra::SystemBroadcast::kDisplayChange) {
    ovra::BroadcastDisplayChange(32, 0, 0);
  } else {
    ovra::BroadcastDeviceNodesChanged();
  }
}
