#pragma once

#include <gtest/gtest.h>

#include "platform/runtime_error.hpp"

namespace ghetto::testing {

// The error the action stops with; a failure of the test when it stops with none.
template <typename Action>
RuntimeError thrownBy(Action action) {
  try {
    action();
  } catch (const RuntimeError& error) {
    return error;
  }
  ADD_FAILURE() << "no RuntimeError";
  return RuntimeError(0, "");
}

}  // namespace ghetto::testing
