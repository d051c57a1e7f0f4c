// The one 3D Settings Component of the process, shared by every
// ApplicationOptimalMode object: created on first need, released when any of
// those objects is destroyed (the next use creates a new one), and at exit.
#pragma once

#include "api/d3d_settings_component.h"
#include "com/comptr.h"

namespace ovra {

enum class ComponentCreation { kExisting, kCreated };

// The shared component with a new reference, created through the COM runtime
// (CoCreateInstance, OleRun, query) when there is none. E_POINTER when it
// cannot be created; `creation` says whether this call created it.
HRESULT AcquireSharedD3DSettings(ComPtr<ID3DSettings>* settings,
                                 ComponentCreation* creation = nullptr);

bool SharedD3DSettingsExist();

// Releases the process's reference and empties it.
void ReleaseSharedD3DSettings();

}  // namespace ovra
