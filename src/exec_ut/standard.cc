#include <cerrno>

#include "exec_ut/exec_ut.h"

constexpr const char* kUnit = unit_name::kStandard;

standard::standard() : status_code_(543), status_text_("not yet created") {}
standard::~standard() = default;

// No class is meant to rely on these defaults; reaching one is a fault of
// the program, reported with the code that names the missing operation.
void standard::out(const void*, const void*) {
  errno = 540;
  TARVO_RAISE(kUnit);
}

void standard::trace(const char*, FILE*) {
  errno = 506;
  TARVO_RAISE(kUnit);
}

void standard::check() {
  errno = 505;
  TARVO_RAISE(kUnit);
}
