#pragma once
// Classes of this folder, as the module registers them.

#include "python/delta/repair_delta.h"
