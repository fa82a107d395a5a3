#include <windows.h>

#include <string>
#include <vector>

#include "platform/file_system_windows.hpp"
#include "platform/host.hpp"
#include "platform/stop_requests.hpp"

namespace ghetto {

// The program reaches its files through Windows handles, never through the C library's
// descriptors, so no game file can take the place of a missing standard stream: a write to one
// that is missing just fails.
IoCode openStandardStreams() {
  return 0;
}

namespace {

// Console stop requests arrive on a thread of their own. The lock keeps a stop and the night's
// own calls apart: a stop runs whole, or the night's hold comes first.
SRWLOCK stopLock = SRWLOCK_INIT;
// The night's unfinished files (the temporary file, the journal of its news); used under the lock.
std::vector<std::wstring>& removalPaths() {
  static std::vector<std::wstring> paths;
  return paths;
}
bool holding = false;

// The request as the signal a POSIX host would have had: an interrupt for Ctrl+C and Ctrl+Break,
// a terminate for a console that closes, a logoff or a shutdown.
int signalOf(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 2 : 15;
}

void writeReport(int signal) {
  const std::string line = kStopReportBefore + std::to_string(signal) + kStopReportAfter;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

BOOL WINAPI stopNow(DWORD event) {
  AcquireSRWLockExclusive(&stopLock);
  if (holding) {
    ReleaseSRWLockExclusive(&stopLock);
    // Past the point of no return the night ends by itself. A console that closes gives the
    // program a few seconds, which the end of the night takes; an interrupt is dropped.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
    return TRUE;
  }
  // The temporary file was opened so that it may be removed while open; it goes when the process
  // ends and its handle closes.
  for (const std::wstring& path : removalPaths()) DeleteFileW(path.c_str());
  const int signal = signalOf(event);
  sendHeldConsoleOnStop();
  writeReport(signal);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
  return TRUE;  // never reached
}

class WindowsStopRequests final : public StopRequests {
 public:
  WindowsStopRequests() { SetConsoleCtrlHandler(stopNow, TRUE); }

  void removeOnStop(const std::string& path) override {
    AcquireSRWLockExclusive(&stopLock);
    if (const auto wide = systemPath(path)) removalPaths().push_back(*wide);
    ReleaseSRWLockExclusive(&stopLock);
  }

  void holdUntilEnd() override {
    AcquireSRWLockExclusive(&stopLock);
    holding = true;
    ReleaseSRWLockExclusive(&stopLock);
  }

  // A request that came while held was an interrupt, dropped; a closing console waits in its
  // handler for the end, which now comes with the system's own end of the process.
  void releaseHold() override {
    AcquireSRWLockExclusive(&stopLock);
    holding = false;
    ReleaseSRWLockExclusive(&stopLock);
  }
};

}  // namespace

std::unique_ptr<StopRequests> makeHostStopRequests() {
  return std::make_unique<WindowsStopRequests>();
}

}  // namespace ghetto
