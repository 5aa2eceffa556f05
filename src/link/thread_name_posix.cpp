// Thread names through pthreads (Linux only: elsewhere the call differs).
#include "link/thread_name.h"

#include <pthread.h>

namespace tarnlink {

void nameThisThread([[maybe_unused]] const char* name) {
#ifdef __linux__
    pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace tarnlink
