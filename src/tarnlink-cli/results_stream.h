// Standard output for results alone: the program prints its results through
// a copy of descriptor 1, and descriptor 1 becomes standard error, so the
// decoder's "parser error" and any other stray line cannot break a script's
// parsing.
#pragma once

#include <cstdio>

namespace tarnlink::cli {

// The copy, or stdout itself when the system gives none. Once, at the start.
std::FILE* resultsStream();

}  // namespace tarnlink::cli
