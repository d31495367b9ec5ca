// The collection is a trial deletion over the scope's candidates: each
// candidate's count less the references the other candidates hold is what
// the world outside holds of it; those held from outside keep all they
// reach, and the rest are cycles nothing can reach any more. Counts are
// changed in place and put back before anything is freed, and every buffer
// the collection needs is made before the first count changes, so running
// out of memory leaves the values as they were (the cycles stay, nothing
// breaks).
#include "plugins/rhai/cycle_scope.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "plugins/rhai/value.h"

namespace quarnel::plugins::rhai {

namespace cycles {
constinit thread_local std::uint32_t open_scopes = 0;
}

namespace {

// Buffers larger than this are given back when the outermost scope closes;
// smaller ones serve the next call without an allocation.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 14;

// The thread's candidates, oldest first; a freed one leaves a null until the
// newest scope's part of the list is compacted.
struct Candidates {
  std::vector<HeapObject*> list;
  std::vector<std::size_t> firsts;  // where each open scope's part begins, outermost first
  // Scratch of a collection.
  std::vector<std::uint8_t> held;
  std::vector<HeapObject*> stack;
  std::vector<HeapObject*> dead;
};
thread_local Candidates tl_candidates;

// Drops the nulls of the newest scope's part (the older parts do not grow
// while it is open), then makes room for as many again.
void compact(Candidates& c) {
  const std::size_t from = c.firsts.empty() ? 0 : c.firsts.back();
  std::size_t to = from;
  for (std::size_t i = from; i < c.list.size(); ++i) {
    if (HeapObject* o = c.list[i]) {
      c.list[to] = o;
      o->candidate = static_cast<std::uint32_t>(to + 1);
      ++to;
    }
  }
  c.list.resize(to);
  if (c.list.size() * 2 >= c.list.capacity()) c.list.reserve(std::max<std::size_t>(64, c.list.capacity() * 2));
}

template <class F>
void for_each_held(HeapObject* o, F&& f) {
  auto visit = [&](const Value& v) {
    if (is_heap_type(v.type())) f(v.heap());
  };
  switch (o->type) {
    case Type::array:
      for (const Value& v : static_cast<ArrayObj*>(o)->items) visit(v);
      break;
    case Type::map:
      static_cast<MapObj*>(o)->for_each_made(visit);
      break;
    case Type::fn_ptr:
      for (const Value& v : static_cast<FnPtrObj*>(o)->curry) visit(v);
      break;
    case Type::shared:
      visit(static_cast<SharedObj*>(o)->value);
      break;
    default:
      break;
  }
}

// Lets go of everything the container holds.
void empty(HeapObject* o) {
  switch (o->type) {
    case Type::array: {
      std::vector<Value> items = std::move(static_cast<ArrayObj*>(o)->items);
      break;
    }
    case Type::map: {
      auto entries = static_cast<MapObj*>(o)->take_entries();
      break;
    }
    case Type::fn_ptr: {
      std::vector<Value> curry = std::move(static_cast<FnPtrObj*>(o)->curry);
      break;
    }
    case Type::shared: {
      Value value = std::move(static_cast<SharedObj*>(o)->value);
      break;
    }
    default:
      break;
  }
}

}  // namespace

namespace cycles {

void add_candidate(HeapObject* o) {
  Candidates& c = tl_candidates;
  if (c.list.size() == c.list.capacity()) compact(c);
  if (c.list.size() >= std::numeric_limits<std::uint32_t>::max()) return;
  c.list.push_back(o);
  o->candidate = static_cast<std::uint32_t>(c.list.size());
}

void drop_candidate(HeapObject* o) {
  Candidates& c = tl_candidates;
  const std::size_t at = o->candidate - 1;
  if (at < c.list.size() && c.list[at] == o) c.list[at] = nullptr;
  o->candidate = 0;
}

}  // namespace cycles

CycleScope::CycleScope() {
  Candidates& c = tl_candidates;
  first_ = c.list.size();
  c.firsts.push_back(first_);
  ++cycles::open_scopes;
}

CycleScope::~CycleScope() {
  try {
    collect();
  } catch (...) {
    // Out of memory before anything changed: the cycles stay.
  }
  Candidates& c = tl_candidates;
  c.firsts.pop_back();
  --cycles::open_scopes;
  if (!c.firsts.empty()) return;  // what is left goes on as the outer scope's
  for (HeapObject* o : c.list) {
    if (o) o->candidate = 0;
  }
  c.list.clear();
  if (c.list.capacity() > kKeptCapacity) {
    c.list = {};
    c.held = {};
    c.stack = {};
    c.dead = {};
  }
}

bool CycleScope::open() {
  return cycles::open_scopes != 0;
}

std::size_t CycleScope::collect() {
  Candidates& c = tl_candidates;
  const std::size_t first = first_;
  const std::size_t n = c.list.size();
  std::size_t alive = 0;
  for (std::size_t i = first; i < n; ++i) alive += c.list[i] != nullptr;
  if (alive == 0) return 0;
  c.held.assign(n - first, 0);
  c.stack.clear();
  c.stack.reserve(alive);
  c.dead.clear();
  c.dead.reserve(alive);
  // From here on nothing allocates.

  const auto ours = [first](const HeapObject* h) { return h->candidate > first; };
  for (std::size_t i = first; i < n; ++i) {
    if (HeapObject* o = c.list[i]) for_each_held(o, [&](HeapObject* h) { if (ours(h)) --h->refs; });
  }
  for (std::size_t i = first; i < n; ++i) {
    HeapObject* o = c.list[i];
    if (!o || o->refs == 0 || c.held[i - first]) continue;
    c.held[i - first] = 1;
    c.stack.push_back(o);
    while (!c.stack.empty()) {
      HeapObject* x = c.stack.back();
      c.stack.pop_back();
      for_each_held(x, [&](HeapObject* h) {
        if (!ours(h) || c.held[h->candidate - 1 - first]) return;
        c.held[h->candidate - 1 - first] = 1;
        c.stack.push_back(h);
      });
    }
  }
  for (std::size_t i = first; i < n; ++i) {
    if (HeapObject* o = c.list[i]) for_each_held(o, [&](HeapObject* h) { if (ours(h)) ++h->refs; });
  }
  for (std::size_t i = first; i < n; ++i) {
    if (c.list[i] && !c.held[i - first]) c.dead.push_back(c.list[i]);
  }

  // Each dead container is kept while all of them are emptied, so none is
  // freed under the loop; then the last references go.
  for (HeapObject* o : c.dead) ++o->refs;
  for (HeapObject* o : c.dead) empty(o);
  for (HeapObject* o : c.dead) release(o);
  const std::size_t freed = c.dead.size();
  c.dead.clear();
  return freed;
}

}  // namespace quarnel::plugins::rhai
