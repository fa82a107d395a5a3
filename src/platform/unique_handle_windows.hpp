#pragma once

#include <windows.h>

#include "platform/unique_resource.hpp"

namespace ghetto {

// A handle of a file, a pipe, an event or a process. INVALID_HANDLE_VALUE (what CreateFileW
// answers on failure) and a null handle are none, and are never closed.
struct HandleTraits {
  using Value = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool held(HANDLE handle) { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static bool close(HANDLE handle) { return CloseHandle(handle) != 0; }
};
using UniqueHandle = UniqueResource<HandleTraits>;

// A directory search of FindFirstFileW, which answers INVALID_HANDLE_VALUE on failure.
struct FindHandleTraits {
  using Value = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool held(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE handle) { return FindClose(handle) != 0; }
};
using UniqueFindHandle = UniqueResource<FindHandleTraits>;

}  // namespace ghetto
