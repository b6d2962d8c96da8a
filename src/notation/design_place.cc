#include "notation/design_place.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// After reading, only refusals decided from the model name a place: those
// raise with the unit names of the notation and of the generators.
bool is_model_unit(const char* unit) {
  return unit != nullptr &&
         (std::strcmp(unit, unit_name::kJyn) == 0 ||
          std::strcmp(unit, unit_name::kGenerators) == 0);
}

}  // namespace

design_place::~design_place() {
  if (exut.current_input_place() == this) exut.set_input_place(nullptr);
}

void design_place::open(const char* path, const char* text, size_t size) {
  path_ = path;
  text_.assign(text, text + size);
  at_ = kNone;
  reading_ = false;
  cursor_at_ = 0;
  cursor_line_ = 1;
  exut.set_input_place(this);
}

void design_place::line_column(long offset, long& line, long& column) const {
  const long size = static_cast<long>(text_.size());
  // Offset 0 is the line end put in front of the file: line 1 begins
  // behind it.
  if (offset < 1) offset = 1;
  if (offset > size) offset = size;
  if (offset < cursor_at_ || cursor_at_ < 1) {
    cursor_at_ = 1;
    cursor_line_ = 1;
  }
  const char* const base = text_.data();
  const char* p = base + cursor_at_;
  const char* const stop = base + offset;
  while (p < stop) {
    const void* nl = std::memchr(p, '\n', stop - p);
    if (nl == nullptr) break;
    p = static_cast<const char*>(nl) + 1;
    cursor_line_ += 1;
    cursor_at_ = p - base;
  }
  line = cursor_line_;
  column = offset - cursor_at_ + 1;
}

bool design_place::where(const char* unit, std::string& where) const {
  if (!is_open() || at_ == kNone) return false;
  if (!reading_ && !is_model_unit(unit)) return false;
  long line = 0;
  long column = 0;
  line_column(at_, line, column);
  where = path_ + ":" + std::to_string(line) + ":" + std::to_string(column);
  return true;
}

void design_place::warn(long offset, const char* fmt, ...) {
  if (!is_open() || offset < 0 || offset > static_cast<long>(text_.size())) return;
  long line = 0;
  long column = 0;
  line_column(offset, line, column);
  va_list ap;
  va_start(ap, fmt);
  std::string text = con_vformat(fmt, ap);
  va_end(ap);
  con_err_printf("%s:%ld:%ld: warning: %s\n", path_.c_str(), line, column, text.c_str());
}
