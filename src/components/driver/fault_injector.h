// Fault rules: make an operation (optionally for one display) answer with a
// chosen HRESULT, status byte and driver error code, once, N times or always.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "com/hresult.h"
#include "components/kit/call_keys.h"

namespace ovra::sim {

struct FaultRule {
  ULONG operation = 0;
  std::optional<kit::CallKind> call;  // nullopt: reads and writes
  std::optional<ULONG> display_id;    // nullopt: any call; set: only calls naming this display
  HRESULT result = E_FAIL;
  BYTE status = 1;                // written to the header's status byte
  ULONG driver_error = 0;         // written to the header's driver error code
  std::optional<unsigned> times;  // uses left; nullopt: always
};

class FaultInjector {
 public:
  void Add(const FaultRule& rule);
  void Clear();
  std::vector<FaultRule> Rules() const;

  // The first rule that matches the call, with one use consumed (a rule whose
  // uses run out is dropped); nothing when no rule matches.
  std::optional<FaultRule> Take(ULONG operation, kit::CallKind call, const kit::CallKeys& keys);

 private:
  mutable std::mutex mutex_;
  std::vector<FaultRule> rules_;
};

}  // namespace ovra::sim
