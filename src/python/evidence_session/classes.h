#pragma once
// Classes of this folder, as the module registers them.

#include "python/evidence_session/session_record.h"
