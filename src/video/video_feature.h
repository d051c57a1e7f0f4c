// What every video feature object shares: its Video Settings Component,
// created when the object is constructed and kept for its lifetime, the
// Supported answer read once then, the component's levels (value, default,
// limits, step), and the containers' slots that remember each child's last
// Supported answer.
//
// A failure result of a component operation ends the whole client call: every
// step returns it with OVRA_TRY, up through the containers, and no Error bit
// is set for it.
#pragma once

#include <span>

#include "com/comptr.h"
#include "com/object.h"
#include "com/result.h"
#include "feature/feature_object.h"

namespace ovra {

// The component of one feature object. Construction fails (the object cannot be
// created) when the component cannot be created or cannot say whether it is
// supported; VideoFeatureObject turns that into the creation's result.
template <class Component>
class VideoComponent {
 public:
  explicit VideoComponent(const CLSID& clsid) {
    created_ = CreateRunningObject(clsid, IidOf<Component>(), component_.PutVoid());
    if (FAILED(created_)) return;
    VARIANT_BOOL supported = VARIANT_FALSE;
    created_ = component_->get_Supported(&supported);
    supported_ = SUCCEEDED(created_) && supported != 0;
  }

  HRESULT created() const { return created_; }
  bool supported() const { return supported_; }

  // Calls one operation; E_POINTER when there is no component.
  template <class... Parameters, class... Arguments>
  HRESULT Call(HRESULT (Component::*operation)(Parameters...), Arguments... arguments) const {
    if (!component_) return E_POINTER;
    return (component_.Get()->*operation)(arguments...);
  }

  // Refresh or Apply: the status the component answers (0 is success).
  HRESULT Status(HRESULT (Component::*operation)(LONG*), LONG* status) const {
    *status = 0;
    return Call(operation, status);
  }

 private:
  ComPtr<Component> component_;
  HRESULT created_ = E_POINTER;
  bool supported_ = false;
};

// The base of every video feature object: its component and Error mask.
template <class Derived, class Interface, class Component>
class VideoFeatureObject : public ComObject<Derived, DispatchImpl<Interface>> {
 protected:
  explicit VideoFeatureObject(const CLSID& component_clsid) : component_(component_clsid) {}

  // A feature whose component could not be made is not handed out: the
  // creation fails with the component's result.
  HRESULT InternalQueryInterface(REFIID iid, void** out) override {
    if (FAILED(component_.created())) {
      if (out) *out = nullptr;
      return component_.created();
    }
    return ComObject<Derived, DispatchImpl<Interface>>::InternalQueryInterface(iid, out);
  }

  bool supported() const { return component_.supported(); }
  HRESULT ReportSupported(VARIANT_BOOL* supported) const {
    return HandOut(component_.supported() ? VARIANT_TRUE : VARIANT_FALSE, supported);
  }

  VideoComponent<Component> component_;
  ErrorMask<typename Interface::Codes> error_;
};

// ---- levels ---------------------------------------------------------------------

// A level as the feature caches it.
struct VideoLevel {
  double value = 0;
  double default_level = 0;
  double minimum = 0;
  double maximum = 0;
  double step = 0;
};

enum class LevelField { kValue, kDefaultLevel, kMinimum, kMaximum, kStep };

// A component's six operations of one level: a row of a feature's kLevels, made
// from its level table (below).
template <class Component>
struct LevelOperations {
  HRESULT (Component::*get)(double*);
  HRESULT (Component::*put)(double);
  HRESULT (Component::*default_level)(double*);
  HRESULT (Component::*minimum)(double*);
  HRESULT (Component::*maximum)(double*);
  HRESULT (Component::*step)(double*);

  HRESULT (Component::*Reader(LevelField field) const)(double*) {
    switch (field) {
      case LevelField::kValue:
        return get;
      case LevelField::kDefaultLevel:
        return default_level;
      case LevelField::kMinimum:
        return minimum;
      case LevelField::kMaximum:
        return maximum;
      case LevelField::kStep:
        return step;
    }
    return get;
  }
};

// A feature's levels are the rows of one table (OVRA_STANDARD_COLOR_LEVELS ...),
//   LEVEL(index, its six properties, the component's six operations)
// with every name written out. A row gives the feature's Level index, its six
// property overrides (through the feature's ReadLevelOf and PutLevelOf) and its
// row of kLevels.
#define OVRA_VIDEO_LEVEL_INDEX(Index, ...) Index,
#define OVRA_VIDEO_LEVEL_PROPERTIES(Index, GetValue, PutValue, GetDefault, GetMinimum, GetMaximum, \
                                    GetStep, ...)                                                  \
  HRESULT GetValue(double* out) override { return ReadLevelOf(Index, LevelField::kValue, out); }   \
  HRESULT PutValue(double value) override { return PutLevelOf(Index, value); }                     \
  HRESULT GetDefault(double* out) override {                                                       \
    return ReadLevelOf(Index, LevelField::kDefaultLevel, out);                                     \
  }                                                                                                \
  HRESULT GetMinimum(double* out) override {                                                       \
    return ReadLevelOf(Index, LevelField::kMinimum, out);                                          \
  }                                                                                                \
  HRESULT GetMaximum(double* out) override {                                                       \
    return ReadLevelOf(Index, LevelField::kMaximum, out);                                          \
  }                                                                                                \
  HRESULT GetStep(double* out) override { return ReadLevelOf(Index, LevelField::kStep, out); }
#define OVRA_VIDEO_LEVEL_OPERATIONS(Index, GetValue, PutValue, GetDefault, GetMinimum, GetMaximum, \
                                    GetStep, Get, Put, Default, Minimum, Maximum, Step)            \
  LevelOperations<Component>{&Component::Get,     &Component::Put,     &Component::Default,        \
                             &Component::Minimum, &Component::Maximum, &Component::Step},

inline double& LevelFieldOf(VideoLevel& level, LevelField field) {
  switch (field) {
    case LevelField::kValue:
      return level.value;
    case LevelField::kDefaultLevel:
      return level.default_level;
    case LevelField::kMinimum:
      return level.minimum;
    case LevelField::kMaximum:
      return level.maximum;
    case LevelField::kStep:
      return level.step;
  }
  return level.value;
}

// The order in which most features read a level; the quality features read
// the maximum before the minimum.
inline constexpr LevelField kLevelReadOrder[] = {LevelField::kValue, LevelField::kDefaultLevel,
                                                 LevelField::kMinimum, LevelField::kMaximum,
                                                 LevelField::kStep};

// Reads one field of a level from the component into the cache.
template <class Component>
HRESULT ReadLevelField(const VideoComponent<Component>& component,
                       const LevelOperations<Component>& operations, LevelField field,
                       VideoLevel& level) {
  return component.Call(operations.Reader(field), &LevelFieldOf(level, field));
}

// Reads a whole level, field by field in `order`; a failure stops the reading
// and the fields read before it keep their new values.
template <class Component>
HRESULT ReadLevel(const VideoComponent<Component>& component,
                  const LevelOperations<Component>& operations, VideoLevel& level,
                  std::span<const LevelField> order = kLevelReadOrder) {
  for (LevelField field : order) OVRA_TRY(ReadLevelField(component, operations, field, level));
  return S_OK;
}

// Whether `value` lies within the component's limits as they are now (the
// minimum is read first; the limits themselves are valid).
template <class Component>
HRESULT LevelWithinLimits(const VideoComponent<Component>& component,
                          const LevelOperations<Component>& operations, double value, bool* valid) {
  double minimum = 0;
  double maximum = 0;
  OVRA_TRY(component.Call(operations.minimum, &minimum));
  OVRA_TRY(component.Call(operations.maximum, &maximum));
  *valid = value >= minimum && value <= maximum;
  return S_OK;
}

// A property read of one level field: when the feature is not supported, the
// NOT_SUPPORTED bit is added and the output left alone; otherwise the
// component is asked now (no Refresh) `asks` times, the last answer kept in
// the cache and handed out.
template <class Component, class Codes>
HRESULT ReadLevelProperty(const VideoComponent<Component>& component, ErrorMask<Codes>& error,
                          Codes not_supported, const LevelOperations<Component>& operations,
                          LevelField field, VideoLevel& level, double* out, int asks = 1) {
  if (!component.supported()) return error.Add(not_supported);
  if (!out) return E_POINTER;
  for (int i = 0; i < asks; ++i) OVRA_TRY(ReadLevelField(component, operations, field, level));
  *out = LevelFieldOf(level, field);
  return S_OK;
}

// The component's on/off convention: 1 is on; the server writes 1 or 2.
inline constexpr LONG kComponentOn = 1;
inline constexpr LONG kComponentOff = 2;
inline LONG ComponentSwitch(bool on) { return on ? kComponentOn : kComponentOff; }

// ---- containers -----------------------------------------------------------------

// A container's slot of one video feature: the child and its last Supported answer.
template <class I>
class VideoFeatureSlot : public ChildSlot<I> {
 public:
  using ChildSlot<I>::ChildSlot;
  using ChildSlot<I>::Existing;

  // Reads the child's Supported into the cached flag; the child must exist.
  HRESULT ReadSupported() {
    if (!Existing()) return E_POINTER;
    return Existing()->get_Supported(&supported_);
  }
  bool supported() const { return supported_ != 0; }

  // The fan-out steps: Get of a child that reported support; Set of an
  // existing child after asking it again.
  HRESULT GetIfSupported() {
    if (!supported()) return S_OK;
    if (!Existing()) return E_POINTER;
    return Existing()->Get();
  }
  HRESULT SetIfSupported() {
    if (!Existing()) return S_OK;
    OVRA_TRY(ReadSupported());
    return supported() ? Existing()->Set() : S_OK;
  }

 private:
  VARIANT_BOOL supported_ = VARIANT_FALSE;
};

// The OR of the Error masks of the children that exist.
template <class... Slots>
ULONG ExistingChildErrors(const Slots&... slots) {
  return (ChildError(slots.Existing()) | ... | 0UL);
}

}  // namespace ovra
