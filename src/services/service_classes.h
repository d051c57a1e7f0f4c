// Creators of the service classes, for the server's class table: each makes a
// new instance as a standard factory would (the singleton factories keep the
// first one).
#pragma once

#include <span>

#include "api/classes.h"
#include "com/unknown.h"

namespace ovra {

std::span<const ClassCreatorRow> ServiceClassCreators();

}  // namespace ovra
