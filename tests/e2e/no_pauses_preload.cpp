// Preloaded into the real program by the end-to-end tests that run nights of many notices: every
// wait the console makes to pace the screen returns at once, so that such a night takes seconds,
// not hours. What the program writes does not depend on the waits.
#include <time.h>

extern "C" {

int nanosleep(const struct timespec*, struct timespec* left) {
  if (left != nullptr) *left = {};
  return 0;
}

int clock_nanosleep(clockid_t, int, const struct timespec*, struct timespec* left) {
  if (left != nullptr) *left = {};
  return 0;
}

}  // extern "C"
