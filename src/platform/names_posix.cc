#include "platform/names.h"

NameRules names_of_host() { return {false, false, false}; }

std::string names_fold_case(const std::string& name) { return names_ascii_upper(name); }
