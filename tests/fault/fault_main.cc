// The test program tarvo_fault: the program's own driver, with the fault
// switch armed from the environment before any other static object of the
// program is made (the execution-control object shares this priority but
// makes no counted call; the utility object comes after).
#include "fault/fault_injection.h"

namespace {
struct ArmFromEnvironment {
  ArmFromEnvironment() { fs_fail_from_environment(); }
};
ArmFromEnvironment arm __attribute__((init_priority(101)));
}  // namespace
