#pragma once

#include <string>

namespace ghetto {

// Values the pass sets once for the whole night and hands to every rule.
struct PassValues {
  std::string dataDir;  // the current directory's full path joined with "data"
};

}  // namespace ghetto
