/*
 * Defines the thread-local search record, set from its member defaults in each thread.
 */
#include "search/state.h"

namespace tarrock {

constinit thread_local SearchState search;

}  // namespace tarrock
