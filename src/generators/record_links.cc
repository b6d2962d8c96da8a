// The lookups the class writer makes for every class: offering ancestors
// and offered interfaces with their trace lines.
#include "generators/record_links.h"

#include <algorithm>
#include <cstring>

#include "platform/chars.h"

namespace tarvo_gen {

namespace {
// Any address that is no record's: the answer "no such ancestor".
ClassRecord no_ancestor;
}  // namespace

ClassRecord* const OfferingAncestors::kNoAncestor = &no_ancestor;

ClassRecord* OfferingAncestors::nearest(const ClassRecord* list, ClassRecord* c) {
  if (head_ != list) {
    keys_.clear();
    answers_.clear();
    count_ = 0;
    head_ = list;
  }
  // Climb to a class that offers, the chain's end, or a class whose answer
  // is known; every class on the way gets that answer.  The reader refuses
  // a chain that runs in a circle, so the climb ends.
  climbed_.clear();
  ClassRecord* answer = c;
  while (answer != nullptr && answer->offers() == nullptr) {
    ClassRecord* known_answer;
    if (known(answer, known_answer)) {
      answer = known_answer;
      break;
    }
    climbed_.push_back(answer);
    answer = answer->super();
  }
  for (ClassRecord* k : climbed_) keep(k, answer);
  return answer;
}

size_t OfferingAncestors::slot_of(const ClassRecord* c) const {
  const uint64_t bits = reinterpret_cast<uintptr_t>(c);
  return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & (keys_.size() - 1);
}

bool OfferingAncestors::known(const ClassRecord* c, ClassRecord*& answer) const {
  if (count_ == 0) return false;
  for (size_t i = slot_of(c);; i = (i + 1) & (keys_.size() - 1)) {
    const ClassRecord* key = keys_[i].get();
    if (key == nullptr) return false;
    if (key == c) {
      ClassRecord* kept = answers_[i].get();
      answer = kept == kNoAncestor ? nullptr : kept;
      return true;
    }
  }
}

void OfferingAncestors::keep(const ClassRecord* c, ClassRecord* answer) {
  if (2 * (count_ + 1) > keys_.size()) {
    std::vector<record_refs::Ref<const ClassRecord>> old_keys(keys_.empty() ? 64 : 2 * keys_.size());
    std::vector<record_refs::Ref<ClassRecord>> old_answers(old_keys.size());
    old_keys.swap(keys_);
    old_answers.swap(answers_);
    count_ = 0;
    for (size_t j = 0; j < old_keys.size(); ++j) {
      if (old_keys[j].get() != nullptr) keep(old_keys[j].get(), old_answers[j].get());
    }
  }
  size_t i = slot_of(c);
  while (keys_[i].get() != nullptr && keys_[i].get() != c) i = (i + 1) & (keys_.size() - 1);
  if (keys_[i].get() == nullptr) ++count_;
  keys_[i].set(c);
  answers_[i].set(answer == nullptr ? kNoAncestor : answer);
}

InterfaceLines::Found InterfaceLines::find(InterfaceRecord* list, const char* pack,
                                           const char* name) {
  if (!built_ || head_ != list) build(list);
  const Place* p = pack != nullptr && name != nullptr ? index_.find({pack, name}) : nullptr;
  if (p == nullptr) return {nullptr, lines_};
  return {p->record, std::string_view(lines_).substr(0, p->at)};
}

void InterfaceLines::build(InterfaceRecord* list) {
  lines_.clear();
  places_.clear();
  index_.clear();
  for (InterfaceRecord* i = list; i != nullptr; i = i->next()) {
    places_.push_back({i, lines_.size()});
    lines_.append("\niii --- ").append(chars::or_null(i->pack())).append(1, '.');
    lines_.append(chars::or_null(i->name()));
  }
  // The first of a package and name is the one found, as in a walk.
  index_.reserve(places_.size());
  for (Place& p : places_) {
    if (p.record->pack() != nullptr && p.record->name() != nullptr) {
      index_.emplace({p.record->pack(), p.record->name()}, &p);
    }
  }
  head_ = list;
  built_ = true;
}

void AncestorMembers::build(const ClassRecord* list, const Offered& offered,
                            const Extended& extended) {
  built_ = true;
  spans_.clear();
  by_name_.clear();
  // The tree of `super` links: each class under its super class.  The
  // reader refuses a chain that runs in a circle, so every class hangs
  // below a root.
  std::unordered_map<const ClassRecord*, std::vector<const ClassRecord*>> below;
  std::vector<const ClassRecord*> roots;
  for (const ClassRecord* c = list; c != nullptr; c = c->next()) {
    if (c->super() != nullptr) {
      below[c->super()].push_back(c);
    } else {
      roots.push_back(c);
    }
  }
  uint32_t number = 0;
  struct Open {
    const ClassRecord* c;
    size_t next;  // its next class below to enter
  };
  std::vector<Open> path;
  for (const ClassRecord* root : roots) {
    spans_[root].pre = ++number;
    path.push_back({root, 0});
    while (!path.empty()) {
      Open& top = path.back();
      auto children = below.find(top.c);
      if (children != below.end() && top.next < children->second.size()) {
        const ClassRecord* child = children->second[top.next++];
        spans_[child].pre = ++number;
        path.push_back({child, 0});
        continue;
      }
      Span& span = spans_[top.c];
      span.post = number;
      if (children != below.end()) index(top.c, span, offered, extended);
      path.pop_back();
    }
  }
  // Indexed as each walk below a class ended: by `pre` from here on, each
  // entry linked to the nearest one that holds it, so that a look-up climbs
  // only through classes that hold the one asked about.
  std::vector<uint32_t> open;
  for (auto& named : by_name_) {
    std::vector<Entry>& entries = named.second;
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.span.pre < b.span.pre; });
    open.clear();
    for (uint32_t k = 0; k < entries.size(); ++k) {
      while (!open.empty() && entries[open.back()].span.post < entries[k].span.pre) open.pop_back();
      entries[k].enclosing = open.empty() ? kNoEntry : open.back();
      open.push_back(k);
    }
  }
}

void AncestorMembers::index(const ClassRecord* c, Span span, const Offered& offered,
                            const Extended& extended) {
  for (const MemberRecord* me = c->methods(); me != nullptr; me = me->next()) {
    add(chars::or_null(me->name()), span, {me, c, nullptr});
  }
  std::vector<const InterfaceRecord*> open;
  for (const InterfaceRecord* o = c->offers(); o != nullptr; o = o->next()) {
    open.clear();
    for (const InterfaceRecord* i = offered(o->name(), c->pack());
         i != nullptr && std::find(open.begin(), open.end(), i) == open.end(); i = extended(i)) {
      open.push_back(i);
      for (const MemberRecord* me = i->methods(); me != nullptr; me = me->next()) {
        add(chars::or_null(me->name()), span, {me, c, i});
      }
    }
  }
}

void AncestorMembers::add(std::string_view name, Span span, const Found& found) {
  if (name.empty() || name == "constructor") return;
  std::vector<Entry>& entries = by_name_[name];
  // The class's first member of the name is the one it declares.
  if (!entries.empty() && entries.back().found.ancestor == found.ancestor) return;
  entries.push_back({span, found});
}

AncestorMembers::Found AncestorMembers::find(const ClassRecord* c, std::string_view name) const {
  if (c == nullptr || c->super() == nullptr) return {};
  auto entries = by_name_.find(name);
  if (entries == by_name_.end()) return {};
  auto at = spans_.find(c);
  if (at == spans_.end()) return {};
  const Span span = at->second;
  const std::vector<Entry>& e = entries->second;
  // The nearest ancestor is the last class entered before `c` whose walk
  // holds it: the last one entered before `c`, or one that holds that one.
  auto it = std::lower_bound(e.begin(), e.end(), span.pre,
                             [](const Entry& x, uint32_t pre) { return x.span.pre < pre; });
  if (it == e.begin()) return {};
  uint32_t k = static_cast<uint32_t>(it - e.begin()) - 1;
  while (k != kNoEntry) {
    if (e[k].span.post >= span.post) return e[k].found;
    k = e[k].enclosing;
  }
  return {};
}

}  // namespace tarvo_gen
