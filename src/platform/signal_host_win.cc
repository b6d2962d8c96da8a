// The Windows side of the signal handlers: see signal_host.h.
//
// Host decision: abort and termination requests are the C library's
// signals; faults are structured exceptions that no signal stands for, so
// an unhandled-exception filter hands access violations and stack
// overflows to the handler as SIGSEGV, illegal instructions as SIGILL and
// arithmetic faults as SIGFPE.  A stack guarantee leaves the handler room
// to run after a stack overflow.
#include "platform/signal_host.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

#include "platform/host.h"

namespace {

void (*fatal_handler)(int) = nullptr;

int signal_for(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_GUARD_PAGE:
      return SIGSEGV;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return SIGILL;
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      return SIGFPE;
    default:
      return 0;
  }
}

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
  int sig = signal_for(info->ExceptionRecord->ExceptionCode);
  // The handler ends the process; a signal it ignores by now (a second
  // fault while the run is ending) leaves the host's own ending.
  if (sig != 0 && fatal_handler != nullptr) {
    void (*was)(int) = signal(sig, SIG_IGN);
    if (was != SIG_IGN) fatal_handler(sig);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

int platform_install_fatal_handler(void (*handler)(int)) {
  ULONG reserve = 1 << 16;
  SetThreadStackGuarantee(&reserve);
  fatal_handler = handler;
  for (int i = 0; i < kFatalSignalCount; ++i) {
    void (*old)(int) = signal(kFatalSignals[i], handler);
    if (old == SIG_ERR || old != SIG_DFL) return i + 1;
  }
  SetUnhandledExceptionFilter(on_fault);
  return 0;
}

void platform_install_ending_handler(void (*handler)(int)) {
  for (int sig : {SIGINT, SIGBREAK}) {
    if (signal(sig, handler) == SIG_IGN) signal(sig, SIG_IGN);
  }
}

// Nothing to do: this host has no signal for a closed pipe or a file-size
// limit; such writes fail with an error.
void platform_ignore_write_signals() {}

// Ctrl+C and Ctrl+Break end a console program with this status.
PLATFORM_IN_SIGNAL_HANDLER void platform_end_by_signal(int sig) {
  TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  _exit(128 + sig);
}

void platform_ignore_signal(int sig) { signal(sig, SIG_IGN); }

SignalsHeldBack::SignalsHeldBack() {}
SignalsHeldBack::~SignalsHeldBack() {}
