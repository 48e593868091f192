#pragma once
// Classes of this folder, as the module registers them.

#include "python/repair_tree/tree_records.h"
