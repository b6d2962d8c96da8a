#include "exec_ut/refusals.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "exec_ut/exec_ut.h"

refusal_list::refusal_list() {
  exut.set_refusals(this);
  // A quiet console drops standard output anyway: nothing to hold.
  if (!con_quiet()) {
    before_ = con_detail::capture;
    // Set directly, not through con_set_capture: nothing is flushed for it.
    con_detail::capture = &out_;
    capturing_ = true;
  }
}

refusal_list::~refusal_list() { release(); }

void refusal_list::release() {
  if (!active_) return;
  active_ = false;
  if (exut.refusals() == this) exut.set_refusals(nullptr);
  if (capturing_) con_detail::capture = before_;
  capturing_ = false;
}

bool refusal_list::before(const refusal& a, const refusal& b) {
  if (a.major != b.major) return a.major < b.major;
  if (a.minor != b.minor) return a.minor < b.minor;
  return a.seq < b.seq;
}

void refusal_list::pass_on_output() {
  if (out_.empty()) return;
  if (noted_ == 0) {
    std::string* sink = con_detail::capture;
    con_detail::capture = before_;
    con_write(out_.data(), out_.size());
    con_detail::capture = sink;
  }
  out_.clear();
}

void refusal_list::begin_item(uint64_t major, uint64_t minor) {
  pass_on_output();
  major_ = major;
  minor_ = minor;
  in_item_ = true;
}

void refusal_list::end_item(bool refused) {
  in_item_ = false;
  if (!refused) pass_on_output();
}

void refusal_list::note(int line, const char* unit, int err, std::string err_line) {
  const bool outside = !in_item_;
  if (outside && kept_.empty()) {
    // A raise outside an item ends the run at once: the list lets go, and
    // the raise goes on as any other, behind what the checks wrote.
    pass_on_output();
    release();
    errno = err;
    exut.throw_error(line, unit);
  }
  if (outside) major_ = minor_ = UINT64_MAX;  // after all that the items met
  in_item_ = false;
  ++noted_;
  refusal r{major_, minor_, seq_++, line, unit, err, call_nr, last_checkpoint_text,
            exut.message(), std::move(err_line), std::move(out_)};
  out_.clear();
  exut.clear_message();
  // One member reached through two types is one refusal: the place the
  // writing meets first stays.
  for (refusal& k : kept_) {
    if (k.err_line == r.err_line && k.message == r.message) {
      --noted_;
      if (before(r, k)) k = std::move(r);
      if (outside) finish();
      throw noted{};
    }
  }
  if (kept_.size() < kMostListed) {
    kept_.push_back(std::move(r));
  } else {
    auto last = std::max_element(kept_.begin(), kept_.end(), before);
    if (before(r, *last)) *last = std::move(r);
  }
  // Outside an item the checks cannot go on: the list ends here.
  if (outside) finish();
  throw noted{};
}

void refusal_list::finish() {
  pass_on_output();
  release();
  if (kept_.empty()) return;
  std::stable_sort(kept_.begin(), kept_.end(), before);
  const refusal& first = kept_.front();
  std::string lines;
  if (noted_ == 1) {
    lines = first.err_line;
  } else {
    for (const refusal& r : kept_) lines += r.err_line;
    if (noted_ > kept_.size()) {
      lines += "tarvo: " + std::to_string(noted_ - kept_.size()) +
               " more errors are not listed (at most " + std::to_string(kMostListed) +
               " are)\n";
    }
    // True in every profile and form: the fatal block stands on standard
    // output only when the run is not quiet.  Neither count line is a
    // diagnostic of its own (no place, no code), so that a build tool
    // reading standard error counts the refusals alone.
    lines += "tarvo: " + std::to_string(noted_) + " errors; nothing was removed or written\n";
  }
  con_write(first.dumps.data(), first.dumps.size());
  std::snprintf(exut.message(), exec_ut::kMessageSize, "%s", first.message.c_str());
  call_nr = first.call;
  last_checkpoint_text = first.checkpoint;
  exut.set_raise_lines(lines);
  errno = first.err;
  exut.throw_error(first.line, first.unit);
}
