// Linked into every test program of the Windows tree. Under Wine a test that
// runs its stack out can end with exit code 0, so the run would count it as
// passed; this ends it with the exception's code instead, as Windows does.
#include <windows.h>

namespace {

LONG CALLBACK end_on_stack_overflow(EXCEPTION_POINTERS* e) {
  if (e->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

const bool g_installed = AddVectoredExceptionHandler(1, end_on_stack_overflow) != nullptr;

}  // namespace
