// Fault rule matching; see fault_injector.h.
#include "components/driver/fault_injector.h"

namespace ovra::sim {

// Rules are kept in the order they were added, and Take tries them in that order.
void FaultInjector::Add(const FaultRule& rule) {
  if (rule.times && *rule.times == 0) return;  // a rule with no uses never fires
  std::lock_guard lock(mutex_);
  rules_.push_back(rule);
}

void FaultInjector::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
}

std::vector<FaultRule> FaultInjector::Rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

std::optional<FaultRule> FaultInjector::Take(ULONG operation, kit::CallKind call,
                                             const kit::CallKeys& keys) {
  std::lock_guard lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->operation != operation) continue;
    if (it->call && *it->call != call) continue;
    if (it->display_id && (!keys.display_id || *keys.display_id != *it->display_id)) continue;
    // Copied before the count goes down, so the caller sees the uses left including this one: a
    // rule added with two uses returns 2, then 1.
    FaultRule fired = *it;
    // Erasing invalidates the iterator, so the loop must not go on after it.
    if (it->times && --*it->times == 0) rules_.erase(it);
    return fired;
  }
  return std::nullopt;
}

}  // namespace ovra::sim
