// The calling thread's error code. Any thread; no locks.
#include "tcore.h"

namespace basscore {

namespace {
thread_local int t_error = 0;
}

void SetError(int code) { t_error = code; }
int LastError() { return t_error; }

}  // namespace basscore
