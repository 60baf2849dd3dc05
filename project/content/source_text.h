#pragma once

// The entry text's former name, for bench/source_view_bench.cpp, which is
// reworked in its own branch: it goes once that includes entry_text.h.
#include "entry_text.h"
