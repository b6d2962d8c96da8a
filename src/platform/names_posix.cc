#include "platform/names.h"

#include <climits>

// NAME_MAX is what the common file systems allow; a longer name fails to
// open with ENAMETOOLONG.
NameRules names_of_host() { return {false, false, false, NAME_MAX}; }

std::string names_fold_case(const std::string& name) { return names_ascii_upper(name); }
