// refusals: a run of checks that goes on past a refusal and lists every
// one, as a compiler lists every error of a source before it gives up.
//
// Purpose.  The checks that decide, before anything is removed, whether a
// design can be written meet its refusals in an order of their own (by
// kind of check), not in the order the writing would meet them.  While a
// `refusal_list` is alive, each check runs its items through `item`, each
// with the place where the writing would reach it (`major`, then `minor`,
// ascending).  A raise inside an item is noted instead of ending the run
// (its message, errno, source line and unit, its line for standard error,
// and the dumps it wrote on standard output), and the next item runs.
// `finish` then ends the run as the writing would have ended it: the
// refusal it meets first is raised, its dumps before its fatal block, and
// every refusal noted has its line on standard error, in that order.
//
// Standard output.  Until the first refusal, what the items write goes to
// standard output as it comes.  From it on, only each refused item's dumps
// are kept (with its refusal) and the rest is dropped, so that a design
// with one refusal shows what a raise at once would have shown.
//
// Limit.  The kMostListed refusals that the writing meets first are kept
// and listed; a line says how many more there were, and a last one
// counts them all and says that nothing was removed or written (the list
// serves the checks made before anything is).  The same line noted twice
// (one member reached through two types) is listed once.
//
// Errors.  A raise inside an item is the only thing noted: any other
// exception (memory that ran out) passes on, and the list, when it is
// destroyed, lets the console and `exut` be as they were.
#ifndef TARVO_EXEC_UT_REFUSALS_H_
#define TARVO_EXEC_UT_REFUSALS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class refusal_list {
 public:
  static constexpr size_t kMostListed = 100;

  // Makes itself the list that the raises of `exut` go to.
  refusal_list();
  ~refusal_list();
  refusal_list(const refusal_list&) = delete;
  refusal_list& operator=(const refusal_list&) = delete;

  // Runs one item of a check; a raise inside it is noted at (major,
  // minor).  Answers whether the item passed.
  template <class Check>
  bool item(uint64_t major, uint64_t minor, Check&& check) {
    begin_item(major, minor);
    try {
      std::forward<Check>(check)();
    } catch (const noted&) {
      end_item(true);
      return false;
    }
    end_item(false);
    return true;
  }

  // Ends the list: returns when nothing was refused, else raises the
  // refusal that comes first.  Raises from now on end the run at once.
  void finish();

  // For `exut.throw_error` only: notes the raise of `unit` at `line` of
  // the message buffer's text with `err` for errno, `err_line` being its
  // line on standard error; never returns.  A raise outside an item ends
  // the list: at once when nothing was noted before it, else behind
  // everything noted.
  [[noreturn]] void note(int line, const char* unit, int err, std::string err_line);

 private:
  struct noted {};
  struct refusal {
    uint64_t major;
    uint64_t minor;
    size_t seq;  // noted order, for refusals at one place
    int line;
    const char* unit;
    int err;
    int32_t call;
    const char* checkpoint;
    std::string message;
    std::string err_line;
    std::string dumps;
  };
  static bool before(const refusal& a, const refusal& b);
  void begin_item(uint64_t major, uint64_t minor);
  void end_item(bool refused);
  // Puts what the items wrote on standard output, or drops it once a
  // refusal is noted.
  void pass_on_output();
  void release();

  std::vector<refusal> kept_;
  size_t noted_ = 0;     // refusals noted, those not kept included
  size_t seq_ = 0;
  uint64_t major_ = 0;   // the item running
  uint64_t minor_ = 0;
  bool in_item_ = false;
  bool active_ = true;
  std::string out_;      // standard output of the checks, held
  std::string* before_ = nullptr;  // the console's sink before the list
  bool capturing_ = false;
};

#endif  // TARVO_EXEC_UT_REFUSALS_H_
