#pragma once

#include <memory>

#include "platform/console.hpp"

namespace ghetto {

// How the screen is driven on a given output handle (a HANDLE).
enum class WindowsScreen {
  kRedirected,  // a file or a pipe: the same bytes as on every other host
  kTerminal,    // a console that understands ANSI sequences: those, as wide text
  kAttributes,  // an older console: its own text attributes and wide text
};

// Picks the kind of screen for the handle; a console is switched into terminal mode when it
// can be, and switched back when the returned console goes.
std::unique_ptr<Console> makeWindowsConsole(void* output);
// The console of that kind on the handle, whatever the handle is.
std::unique_ptr<Console> makeWindowsConsole(void* output, WindowsScreen kind);

}  // namespace ghetto
