// The host's reading of output names, for the generators' checks.
#include "platform/names.h"
#include "safe_uts/safe_uts.h"

// Copies the platform layer's name rules into HostNames; the braces fill its fields by position,
// so their order must follow the struct's declaration order.
safe_uts::HostNames safe_uts::host_names() {
  NameRules rules = names_of_host();
  return {rules.ignores_case,      rules.device_names,           rules.drive_letters,
          rules.longest_step,      rules.longest_file_path,      rules.longest_folder_path};
}

// This and the following operations only forward to the platform layer, which alone knows the
// host's naming rules.
std::string safe_uts::fold_case(const std::string& name) { return names_fold_case(name); }

bool safe_uts::is_device_name(const char* step, size_t n) { return names_is_device(step, n); }

bool safe_uts::step_trails(const char* step, size_t n) { return names_step_trails(step, n); }

size_t safe_uts::full_length(const char* path) { return names_full_length(path); }
