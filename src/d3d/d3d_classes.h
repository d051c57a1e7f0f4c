// The creator table of this folder's classes, for the server's class table.
#pragma once

#include <span>

#include "api/classes.h"

namespace ovra {

std::span<const ClassCreatorRow> D3DClassCreators();

}  // namespace ovra
