#include "platform/names.h"

#include <climits>

// NAME_MAX is what the common file systems allow; a longer name fails to
// open with ENAMETOOLONG.
NameRules names_of_host() { return {false, false, false, NAME_MAX, 0, 0}; }

size_t names_full_length(const char* path) { return std::string(path).size(); }

std::string names_fold_case(const std::string& name) { return names_ascii_upper(name); }
