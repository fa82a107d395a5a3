/*
 * Supplies one do-nothing object, built on the first call and shared by all callers, so references
 * to it stay valid.
 */
#include "platform/stop_requests.hpp"

namespace ghetto {

namespace {
class IgnoredStopRequests final : public StopRequests {
 public:
  void removeOnStop(const std::string&) override {}
  void holdUntilEnd() override {}
  void releaseHold() override {}
};
}  // namespace

StopRequests& ignoredStopRequests() {
  static IgnoredStopRequests none;
  return none;
}

}  // namespace ghetto
