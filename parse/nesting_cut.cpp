/*
 * Finds the byte offset at which an HTML text would first open an element deeper than
 * MAX_NESTING_DEPTH, without building a tree. run() scans for '<', steps over comments,
 * declarations and raw text, and hands each tag to start_tag or end_tag. Those two work on a stack
 * of open elements and a list of formatting elements. Stack entries come and go only through push
 * and pop_one, which keep the per-tag index lists, the markers and the orphan count in step with
 * the stack. When push would pass the limit it sets over_, and run() then returns the offset of
 * the current tag's '<'.
 */
#include "parse/nesting_cut.h"

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarnel::parse {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `word` must already be lowercase, since only `text` is folded. `at` must not exceed text.size(),
// or the unsigned subtraction wraps; run() passes the position just after a "</" it found, which
// meets this.
bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Tag properties, indexed by GumboTag.
enum Flag : std::uint16_t {
  // Applies to HTML content only: start_tag handles foreign content first, so a void name inside
  // svg is pushed like any other unless it is self-closed.
  kVoid = 1 << 0,
  // A special element above an open one shields it: formatting and ordinary end tags do not close
  // past it.
  kSpecial = 1 << 1,
  kFormatting = 1 << 2,
  kScopeBoundary = 1 << 3,  // the default scope
  kMarker = 1 << 4,         // clears reopened formatting elements when closed
  // The start tag first closes a p that is open in button scope.
  kClosesP = 1 << 5,
  kRawText = 1 << 6,
  kIgnored = 1 << 7,        // html, head, body, frameset: never nest
  kTableScope = 1 << 8,
  kBreaksForeign = 1 << 9,
};

using TagFlags = std::array<std::uint16_t, GUMBO_TAG_LAST + 1>;

TagFlags build_flags() {
  TagFlags f{};
  // Flags are OR-ed in, so the groups may overlap: td ends up special, a scope boundary and a
  // marker at once.
  auto set = [&f](std::initializer_list<GumboTag> tags, std::uint16_t flag) {
    for (GumboTag t : tags) f[t] |= flag;
  };
  set({GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
       GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMAGE,
       GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_META,
       GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR, GUMBO_TAG_ISINDEX},
      kVoid);
  set({GUMBO_TAG_ADDRESS, GUMBO_TAG_APPLET, GUMBO_TAG_AREA, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,
       GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BLOCKQUOTE,
       GUMBO_TAG_BODY, GUMBO_TAG_BR, GUMBO_TAG_BUTTON, GUMBO_TAG_CAPTION, GUMBO_TAG_CENTER,
       GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_DD, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR,
       GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT, GUMBO_TAG_EMBED, GUMBO_TAG_FIELDSET,
       GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER, GUMBO_TAG_FORM, GUMBO_TAG_FRAME,
       GUMBO_TAG_FRAMESET, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5,
       GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_HR,
       GUMBO_TAG_HTML, GUMBO_TAG_IFRAME, GUMBO_TAG_IMG, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN,
       GUMBO_TAG_LI, GUMBO_TAG_LINK, GUMBO_TAG_LISTING, GUMBO_TAG_MAIN, GUMBO_TAG_MARQUEE,
       GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NAV, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES,
       GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PARAM,
       GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE, GUMBO_TAG_SCRIPT, GUMBO_TAG_SECTION, GUMBO_TAG_SELECT,
       GUMBO_TAG_SOURCE, GUMBO_TAG_STYLE, GUMBO_TAG_SUMMARY, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY,
       GUMBO_TAG_TD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT, GUMBO_TAG_TH,
       GUMBO_TAG_THEAD, GUMBO_TAG_TITLE, GUMBO_TAG_TR, GUMBO_TAG_TRACK, GUMBO_TAG_UL,
       GUMBO_TAG_WBR, GUMBO_TAG_XMP, GUMBO_TAG_SVG, GUMBO_TAG_MATH, GUMBO_TAG_FOREIGNOBJECT,
       GUMBO_TAG_DESC, GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT,
       GUMBO_TAG_ANNOTATION_XML},
      kSpecial);
  set({GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
       GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
       GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U},
      kFormatting);
  set({GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
       GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_SVG,
       GUMBO_TAG_MATH, GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_MI, GUMBO_TAG_MO,
       GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML},
      kScopeBoundary);
  set({GUMBO_TAG_APPLET, GUMBO_TAG_OBJECT, GUMBO_TAG_MARQUEE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TD,
       GUMBO_TAG_TH, GUMBO_TAG_CAPTION},
      kMarker);
  set({GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE, GUMBO_TAG_BLOCKQUOTE,
       GUMBO_TAG_CENTER, GUMBO_TAG_DETAILS, GUMBO_TAG_DIR, GUMBO_TAG_DIV,
       GUMBO_TAG_DL, GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE, GUMBO_TAG_FOOTER,
       GUMBO_TAG_FORM, GUMBO_TAG_HEADER, GUMBO_TAG_HGROUP, GUMBO_TAG_HR, GUMBO_TAG_MAIN,
       GUMBO_TAG_MENU, GUMBO_TAG_NAV, GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_SECTION,
       GUMBO_TAG_SUMMARY, GUMBO_TAG_UL, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
       GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_PRE, GUMBO_TAG_LISTING, GUMBO_TAG_LI, GUMBO_TAG_DD,
       GUMBO_TAG_DT, GUMBO_TAG_PLAINTEXT, GUMBO_TAG_TABLE, GUMBO_TAG_XMP},
      kClosesP);
  set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE, GUMBO_TAG_XMP,
       GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT},
      kRawText);
  set({GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BODY, GUMBO_TAG_FRAMESET}, kIgnored);
  set({GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE}, kTableScope);
  set({GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY, GUMBO_TAG_BR,
       GUMBO_TAG_CENTER, GUMBO_TAG_CODE, GUMBO_TAG_DD, GUMBO_TAG_DIV, GUMBO_TAG_DL, GUMBO_TAG_DT,
       GUMBO_TAG_EM, GUMBO_TAG_EMBED, GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4,
       GUMBO_TAG_H5, GUMBO_TAG_H6, GUMBO_TAG_HEAD, GUMBO_TAG_HR, GUMBO_TAG_I, GUMBO_TAG_IMG,
       GUMBO_TAG_LI, GUMBO_TAG_LISTING, GUMBO_TAG_MENU, GUMBO_TAG_META, GUMBO_TAG_NOBR,
       GUMBO_TAG_OL, GUMBO_TAG_P, GUMBO_TAG_PRE, GUMBO_TAG_RUBY, GUMBO_TAG_S, GUMBO_TAG_SMALL,
       GUMBO_TAG_SPAN, GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE, GUMBO_TAG_SUB, GUMBO_TAG_SUP,
       GUMBO_TAG_TABLE, GUMBO_TAG_TT, GUMBO_TAG_U, GUMBO_TAG_UL, GUMBO_TAG_VAR},
      kBreaksForeign);  // font breaks out only with some attributes: never assumed
  return f;
}

// Built once, on the first call, and shared by all models afterwards.
const TagFlags& flags() {
  static const TagFlags table = build_flags();
  return table;
}

// One open element. The scope fields are computed when it is pushed and hold -1 when there is no
// such boundary. They stay valid while it is open because nothing below it can leave the stack
// first, so a scope question needs only the top entry and no walk down the stack.
struct Entry {
  int name;
  int scope;        // index of the nearest default-scope boundary, this entry included
  int button_scope;
  int list_scope;
  int table_scope;
  int special;      // index of the nearest special element
  std::uint32_t list_mark;  // markers: the list's length when they opened
  int list_index;           // formatting elements: their entry in the list, or -1
  bool foreign;        // this element is SVG or MathML
  bool child_foreign;  // its children are parsed as foreign content
};

// State is not reset between scans, so one model serves one call of run().
class TreeModel {
 public:
  explicit TreeModel(std::string_view html) : html_(html), open_(GUMBO_TAG_LAST + 1) {}

  std::size_t run();

 private:
  int tag_id(std::string_view name);
  // Unknown tags have no flags, so they behave as ordinary phrasing elements such as span.
  std::uint16_t tag_flags(int id) const {
    return id <= GUMBO_TAG_LAST ? flags()[id] : 0;
  }
  // Orphans count as if they were open, because the builder will put them back on its stack.
  // Closing an element implicitly therefore does not lower the depth if it is a formatting element
  // still in the list.
  std::size_t depth() const { return stack_.size() + live_orphans_; }
  int top_index() const { return static_cast<int>(stack_.size()) - 1; }
  int open_index(int id) const {
    const auto& v = open_[id];
    return v.empty() ? -1 : v.back();
  }
  // The element is in scope when the nearest boundary is not above it. With p at 0 and button at
  // 1, button_scope is 1 and 1 <= 0 fails, so a new p leaves the outer one open. k >= 0 also
  // proves the stack is not empty before back() is read.
  bool in_scope(int id, int Entry::*scope) const {
    const int k = open_index(id);
    return k >= 0 && stack_.back().*scope <= k;
  }
  // A list_index of -2 marks a new element; 0 or more names the orphan being reopened. Returns
  // false, with nothing changed but over_, when the limit would be passed.
  bool push(int id, bool foreign_context, std::uint64_t identity = 0, int list_index = -2);
  void pop_to(int index);  // pops entries down to, and including, `index`
  void pop_one(bool implicit);
  void remove_orphan(int id);
  void kill(std::size_t list_index);
  void reconstruct();
  void compact();
  // Entries before this position belong to content outside the innermost open marker and are
  // neither reopened nor matched from inside it.
  std::size_t last_marker() const { return markers_.empty() ? 0 : markers_.back(); }
  void start_tag(int id, bool self_closing, std::uint64_t identity);
  void end_tag(int id);
  std::size_t skip_tag_rest(std::size_t p, bool& self_closing) const;

  std::string_view html_;
  std::vector<Entry> stack_;
  // Indices are in ascending order, so back() is the innermost open element of that tag.
  std::vector<std::vector<int>> open_;  // per tag id, stack indices where it is open
  // The builder's list of active formatting elements. An entry closed
  // implicitly stays in the list (an orphan, still counted in the depth)
  // until the builder reopens it; at most three identical ones are kept.
  struct Formatting {
    int name;
    std::uint64_t identity;
    int stack_index;  // -1 for an orphan
    bool alive;
  };
  std::vector<Formatting> list_;
  std::vector<std::size_t> markers_;  // list positions of the open markers
  // Entries of list_ that are alive with a stack_index of -1. Code that changes either property
  // must adjust this count, or depth() goes wrong.
  std::size_t live_orphans_ = 0;
  // Live entries of list_, open or orphaned; compared with list_.size() to decide when compacting
  // pays.
  std::size_t alive_ = 0;
  std::unordered_map<std::string, int> unknown_ids_;
  bool over_ = false;
  std::string name_buf_;
};

// Known tags keep their Gumbo number. Other names are numbered from GUMBO_TAG_LAST + 1 in order of
// first appearance: the first gets exactly the index that open_ gains on the next line, so ids and
// open_ must grow together. The name must be lowercase for <X-Y> and <x-y> to share an id.
int TreeModel::tag_id(std::string_view name) {
  const GumboTag tag = gumbo_tagn_enum(name.data(), static_cast<unsigned>(name.size()));
  if (tag != GUMBO_TAG_UNKNOWN) return tag;
  auto [it, inserted] =
      unknown_ids_.try_emplace(std::string(name), GUMBO_TAG_LAST + 1 + unknown_ids_.size());
  if (inserted) open_.emplace_back();
  return it->second;
}

bool TreeModel::push(int id, bool foreign_context, std::uint64_t identity, int list_index) {
  // Tested before any state changes. With 3000 entries counted, 3000 + 1 exceeds the limit and the
  // element is refused.
  if (depth() + 1 > MAX_NESTING_DEPTH) {
    over_ = true;
    return false;
  }
  const int index = static_cast<int>(stack_.size());
  const std::uint16_t f = tag_flags(id);
  Entry e{};
  e.name = id;
  // Points into stack_, so it must not be used after the push_back at the end.
  const Entry* parent = stack_.empty() ? nullptr : &stack_.back();
  // Either this entry is the boundary itself, or the parent's answer still holds for it.
  auto nearest = [&](bool here, int Entry::*field) {
    return here ? index : (parent ? parent->*field : -1);
  };
  const bool boundary = (f & kScopeBoundary) != 0;
  e.scope = nearest(boundary, &Entry::scope);
  e.button_scope = nearest(boundary || id == GUMBO_TAG_BUTTON, &Entry::button_scope);
  e.list_scope =
      nearest(boundary || id == GUMBO_TAG_OL || id == GUMBO_TAG_UL, &Entry::list_scope);
  e.table_scope = nearest((f & kTableScope) != 0, &Entry::table_scope);
  e.special = nearest((f & kSpecial) != 0, &Entry::special);
  // Taken before the element can add itself to the list, so closing a marker cuts the list back to
  // what it was outside.
  e.list_mark = static_cast<std::uint32_t>(list_.size());
  e.list_index = -1;
  e.foreign = foreign_context || id == GUMBO_TAG_SVG || id == GUMBO_TAG_MATH;
  // Integration points: the element is foreign, but its children are parsed as HTML again. In
  // <svg><foreignObject><div> the div therefore does not break out of the svg.
  const bool integration =
      foreign_context && (id == GUMBO_TAG_FOREIGNOBJECT || id == GUMBO_TAG_DESC ||
                          id == GUMBO_TAG_TITLE || id == GUMBO_TAG_MI || id == GUMBO_TAG_MO ||
                          id == GUMBO_TAG_MN || id == GUMBO_TAG_MS || id == GUMBO_TAG_MTEXT ||
                          id == GUMBO_TAG_ANNOTATION_XML);
  e.child_foreign = e.foreign && !integration;
  if (f & kMarker) markers_.push_back(list_.size());
  if (list_index >= 0) {  // an orphan reopened
    e.list_index = list_index;
    list_[list_index].stack_index = index;
  } else if (list_index == -2 && (f & kFormatting) && !e.foreign) {
    // At most three identical entries after the last marker; the earliest
    // goes. The look-back is bounded: a miss keeps more, never fewer.
    int same = 0;
    // The loop runs backwards and overwrites this on each match, so it ends as the lowest matching
    // index. On a fourth identical <b>, the first is killed and three stay live.
    std::size_t earliest = 0;
    const std::size_t stop = std::max(last_marker(), list_.size() > 64 ? list_.size() - 64 : 0);
    for (std::size_t i = list_.size(); i > stop; --i) {
      const Formatting& x = list_[i - 1];
      if (x.alive && x.identity == identity) {
        ++same;
        earliest = i - 1;
      }
    }
    if (same >= 3) kill(earliest);
    list_.push_back({id, identity, index, true});
    ++alive_;
    e.list_index = static_cast<int>(list_.size()) - 1;
  }
  stack_.push_back(e);
  open_[id].push_back(index);
  return true;
}

// Takes an entry out of play but leaves its slot, so indices held by stack entries, markers and
// loops stay valid. An element still open stays on the stack and in the depth; with list_index at
// -1 it just no longer becomes an orphan when closed implicitly.
void TreeModel::kill(std::size_t i) {
  Formatting& x = list_[i];
  if (!x.alive) return;
  x.alive = false;
  --alive_;
  if (x.stack_index < 0) {
    --live_orphans_;
  } else {
    stack_[x.stack_index].list_index = -1;
  }
}

// Drops dead slots and renumbers everything that points into the list. new_index maps an old
// position to the number of live entries before it, with one extra element because a mark may
// equal list_.size(). For live, dead, live the map is 0, 1, 1, 2: a mark at the end moves from 3
// to 2, and one on the dead slot moves to the next survivor.
void TreeModel::compact() {
  std::vector<std::size_t> new_index(list_.size() + 1);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < list_.size(); ++i) {
    new_index[i] = kept;
    if (list_[i].alive) list_[kept++] = list_[i];
  }
  new_index[list_.size()] = kept;
  list_.resize(kept);
  for (Entry& e : stack_) {
    if (e.list_index >= 0) e.list_index = static_cast<int>(new_index[e.list_index]);
    e.list_mark = static_cast<std::uint32_t>(new_index[e.list_mark]);
  }
  for (std::size_t& m : markers_) m = new_index[m];
}

// Puts orphans back on the stack, as the builder does before phrasing content. With b open and i
// and u orphaned, the walk back stops after b, then i and u are reopened in that order.
void TreeModel::reconstruct() {
  if (live_orphans_ == 0) return;
  // Orphans after the last entry still open are reopened in list order.
  std::size_t i = list_.size();
  // Orphans before the last marker or beyond the look-back are not reopened here, but they remain
  // in live_orphans_ and so in the depth.
  const std::size_t stop = std::max(last_marker(), list_.size() > 256 ? list_.size() - 256 : 0);
  while (i > stop) {
    const Formatting& x = list_[i - 1];
    if (x.alive && x.stack_index >= 0) break;
    --i;
  }
  // push does not compact or resize the list when reopening, so i and x stay valid across the
  // call.
  for (; i < list_.size(); ++i) {
    Formatting& x = list_[i];
    if (!x.alive || x.stack_index >= 0) continue;
    // Must come before push, which would otherwise count the element twice. At 2999 open plus 1
    // orphan the depth is 3000; after the decrement it is 2999, so the push fits and the depth is
    // again 3000.
    --live_orphans_;  // it moves from the orphans to the stack
    if (!push(x.name, false, x.identity, static_cast<int>(i))) {
      ++live_orphans_;
      return;
    }
  }
}

// `implicit` tells an element swept away by another tag from one closed in its own right. Only the
// first kind leaves its formatting entry behind as an orphan.
void TreeModel::pop_one(bool implicit) {
  // Copied, because the entry is needed after it has left the stack.
  const Entry e = stack_.back();
  stack_.pop_back();
  open_[e.name].pop_back();
  if (e.list_index >= 0) {
    Formatting& x = list_[e.list_index];
    if (implicit) {
      x.stack_index = -1;  // the builder reopens it inside whatever comes next
      ++live_orphans_;
    } else {
      x.stack_index = -1;
      x.alive = false;
      --alive_;
    }
  }
  // Closing a marker discards the formatting opened inside it, orphans included. In <td><b>x</td>
  // the b is popped first and becomes an orphan, then closing the td kills it, so rows of such
  // cells do not add up. kill runs before pop_back to keep the counters right.
  if (tag_flags(e.name) & kMarker) {
    markers_.pop_back();
    while (list_.size() > e.list_mark) {
      kill(list_.size() - 1);
      list_.pop_back();
    }
  }
  // Done last, when stack, markers and counters agree. Waiting until at most a quarter of a long
  // list is live keeps the cost small: 4097 slots with 1000 live are compacted, with 1100 live
  // they are not.
  if (list_.size() > 4096 && list_.size() > 4 * alive_) compact();
}

void TreeModel::pop_to(int index) {
  while (top_index() > index) pop_one(true);
  // The target itself is closed explicitly, everything above it implicitly. For <p><b></p> the b
  // becomes an orphan and the p is gone, so the depth drops from 2 to 1.
  if (top_index() == index) pop_one(false);
}

// Drops the latest orphan with this tag, whatever its attributes. In <p><b></p></b> the late end
// tag finds no open b, and this keeps the orphan from being reopened later.
void TreeModel::remove_orphan(int id) {
  if (live_orphans_ == 0) return;
  // Bounded look-back: an orphan not found stays counted, which only errs on
  // the side of cutting.
  const std::size_t stop = std::max(last_marker(), list_.size() > 64 ? list_.size() - 64 : 0);
  for (std::size_t i = list_.size(); i > stop; --i) {
    const Formatting& x = list_[i - 1];
    if (x.alive && x.stack_index < 0 && x.name == id) {
      kill(i - 1);
      return;
    }
  }
}

void TreeModel::start_tag(int id, bool self_closing, std::uint64_t identity) {
  std::uint16_t f = tag_flags(id);
  bool foreign = !stack_.empty() && stack_.back().child_foreign;
  // An HTML tag such as div inside svg ends the foreign content: entries are popped until the top
  // one holds HTML children, then the tag is handled as HTML.
  if (foreign && (f & kBreaksForeign)) {
    while (!stack_.empty() && stack_.back().child_foreign) pop_one(true);
    foreign = !stack_.empty() && stack_.back().child_foreign;
  }
  if (foreign) {
    if (!self_closing) push(id, true);
    return;
  }
  if (f & kIgnored) return;
  if (f & kVoid) {
    // Phrasing voids (img, br, input, ...) reopen closed formatting first.
    if (!(f & kSpecial) || id == GUMBO_TAG_IMG || id == GUMBO_TAG_BR ||
        id == GUMBO_TAG_INPUT || id == GUMBO_TAG_EMBED || id == GUMBO_TAG_WBR ||
        id == GUMBO_TAG_AREA || id == GUMBO_TAG_KEYGEN) {
      reconstruct();
    }
    return;
  }
  // A table part is accepted inside a table of its own scope, or when a template is open.
  const bool table_part = id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || id == GUMBO_TAG_TR ||
                          id == GUMBO_TAG_TBODY || id == GUMBO_TAG_THEAD ||
                          id == GUMBO_TAG_TFOOT || id == GUMBO_TAG_CAPTION ||
                          id == GUMBO_TAG_COLGROUP;
  // Outside a table the builder drops these tags.
  if (table_part && !in_scope(GUMBO_TAG_TABLE, &Entry::table_scope) &&
      open_index(GUMBO_TAG_TEMPLATE) < 0) {
    return;
  }
  // Comes before the tag's own rules and before reconstruct, so formatting inside the closed p is
  // already orphaned when it may be reopened.
  if ((f & kClosesP) && in_scope(GUMBO_TAG_P, &Entry::button_scope)) {
    pop_to(open_index(GUMBO_TAG_P));
  }
  switch (id) {
    case GUMBO_TAG_LI:
      // The builder stops looking at a special element other than
      // address, div or p; stopping at those too only counts more.
      if (in_scope(GUMBO_TAG_LI, &Entry::list_scope) &&
          stack_.back().special <= open_index(GUMBO_TAG_LI)) {
        pop_to(open_index(GUMBO_TAG_LI));
      }
      break;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT: {
      // The larger index is the inner of the two. In <dl><dt>term<dd> it is the dt at 1, nothing
      // special lies above it, and it closes.
      const int k = std::max(open_index(GUMBO_TAG_DD), open_index(GUMBO_TAG_DT));
      if (k >= 0 && stack_.back().scope <= k && stack_.back().special <= k) pop_to(k);
      break;
    }
    case GUMBO_TAG_H1: case GUMBO_TAG_H2: case GUMBO_TAG_H3:
    case GUMBO_TAG_H4: case GUMBO_TAG_H5: case GUMBO_TAG_H6: {
      const int top = stack_.empty() ? -1 : stack_.back().name;
      // The range test relies on h1 to h6 being consecutive in GumboTag. Only a heading on top of
      // the stack is closed; one with something open above it stays.
      if (top >= GUMBO_TAG_H1 && top <= GUMBO_TAG_H6) pop_one(false);
      break;
    }
    case GUMBO_TAG_BUTTON:
      if (in_scope(GUMBO_TAG_BUTTON, &Entry::scope)) pop_to(open_index(GUMBO_TAG_BUTTON));
      break;
    case GUMBO_TAG_A:
    case GUMBO_TAG_NOBR: {
      const int k = open_index(id);
      if (k >= 0 && stack_.back().special <= k) pop_to(k);
      // An earlier element closed implicitly must go too, or it would be reopened around the new
      // one.
      remove_orphan(id);
      break;
    }
    case GUMBO_TAG_OPTION:
      if (!stack_.empty() && stack_.back().name == GUMBO_TAG_OPTION) pop_one(false);
      break;
    case GUMBO_TAG_OPTGROUP:
      if (!stack_.empty() && stack_.back().name == GUMBO_TAG_OPTION) pop_one(false);
      // Only inside a select does an optgroup close the one before it.
      if (open_index(GUMBO_TAG_SELECT) >= 0 && !stack_.empty() &&
          stack_.back().name == GUMBO_TAG_OPTGROUP) {
        pop_one(false);
      }
      break;
    case GUMBO_TAG_SELECT:
      if (open_index(GUMBO_TAG_SELECT) >= 0) {
        pop_to(open_index(GUMBO_TAG_SELECT));
        return;  // a select inside a select only closes the outer one
      }
      break;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH: {
      const int k = std::max(open_index(GUMBO_TAG_TD), open_index(GUMBO_TAG_TH));
      // Closes the previous cell only within the same table: for a cell in a nested table,
      // table_scope is the inner table, above k, and the outer cell stays open.
      if (k >= 0 && stack_.back().table_scope <= k) pop_to(k);
      const int top = stack_.empty() ? -1 : stack_.back().name;
      // Adds the tbody and tr the builder implies. <table><td> thus opens four elements with two
      // tags, and 750 repeats reach 3000. If one of these pushes fails, the cut still lands on the
      // td's own '<'.
      if (top != GUMBO_TAG_TR) {
        if (top != GUMBO_TAG_TBODY && top != GUMBO_TAG_THEAD && top != GUMBO_TAG_TFOOT) {
          if (!push(GUMBO_TAG_TBODY, false)) return;
        }
        if (!push(GUMBO_TAG_TR, false)) return;
      }
      break;
    }
    case GUMBO_TAG_TR: {
      if (in_scope(GUMBO_TAG_TR, &Entry::table_scope)) pop_to(open_index(GUMBO_TAG_TR));
      const int top = stack_.empty() ? -1 : stack_.back().name;
      if (top == GUMBO_TAG_TABLE && !push(GUMBO_TAG_TBODY, false)) return;
      break;
    }
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TFOOT: {
      const int k = std::max({open_index(GUMBO_TAG_TBODY), open_index(GUMBO_TAG_THEAD),
                              open_index(GUMBO_TAG_TFOOT)});
      if (k >= 0 && stack_.back().table_scope <= k) pop_to(k);
      break;
    }
    default:
      break;
  }
  if (over_) return;
  // Formatting and phrasing elements reopen closed formatting elements
  // first; blocks do not.
  const bool reopens = (f & kFormatting) || !(f & kSpecial) || id == GUMBO_TAG_BUTTON ||
                       id == GUMBO_TAG_APPLET || id == GUMBO_TAG_MARQUEE ||
                       id == GUMBO_TAG_OBJECT || id == GUMBO_TAG_SELECT ||
                       id == GUMBO_TAG_OPTION || id == GUMBO_TAG_OPTGROUP ||
                       id == GUMBO_TAG_MATH || id == GUMBO_TAG_SVG || id == GUMBO_TAG_XMP;
  if (reopens) reconstruct();
  if (over_) return;
  // A failure needs no handling here: it sets over_, which run() checks after each start tag.
  push(id, false, identity);
}

void TreeModel::end_tag(int id) {
  const std::uint16_t f = tag_flags(id);
  const bool foreign = !stack_.empty() && stack_.back().child_foreign;
  if (!foreign && (f & (kVoid | kIgnored))) return;
  const int k = open_index(id);
  if (k < 0) {
    // No such element is open, but one closed implicitly may still be waiting to be reopened.
    if (f & kFormatting) remove_orphan(id);
    return;
  }
  // Checking the entry at k keeps an HTML element of the same name outside the foreign part from
  // being closed by this shortcut.
  if (foreign && stack_[k].foreign) {
    pop_to(k);
    return;
  }
  if (f & kFormatting) {
    // With a special element above it the builder moves nodes around but
    // keeps as many open; without one it closes up to the element.
    if (stack_.back().special <= k) pop_to(k);
    return;
  }
  // Picks which boundary can block this end tag. In <div><table><td></div> the td is the nearest
  // default boundary, above the div, so the tag is ignored.
  int Entry::*scope = &Entry::scope;
  if (id == GUMBO_TAG_P) scope = &Entry::button_scope;
  if (id == GUMBO_TAG_LI) scope = &Entry::list_scope;
  if (f & kTableScope || id == GUMBO_TAG_TD || id == GUMBO_TAG_TH || id == GUMBO_TAG_TR ||
      id == GUMBO_TAG_TBODY || id == GUMBO_TAG_THEAD || id == GUMBO_TAG_TFOOT ||
      id == GUMBO_TAG_CAPTION) {
    scope = &Entry::table_scope;
  }
  if (!(f & kSpecial)) {
    // Any other end tag closes only up to the first special element.
    if (stack_.back().special <= k) pop_to(k);
    return;
  }
  if (stack_.back().*scope <= k) pop_to(k);
}

// From just after a tag name to just after its '>' (or the end), honouring
// quoted attribute values.
std::size_t TreeModel::skip_tag_rest(std::size_t p, bool& self_closing) const {
  const std::size_t n = html_.size();
  self_closing = false;
  while (p < n) {
    const char c = html_[p];
    if (c == '>') {
      return p + 1;
    }
    if (c == '/') {
      // Only a '/' directly before '>' counts, so a stray slash earlier in the tag leaves the flag
      // false.
      self_closing = p + 1 < n && html_[p + 1] == '>';
      ++p;
      continue;
    }
    if (is_space(c)) {
      ++p;
      continue;
    }
    // An attribute name, then an optional value.
    while (p < n && !is_space(html_[p]) && html_[p] != '>' && html_[p] != '/' &&
           (html_[p] != '=' || p == 0)) {
      ++p;
    }
    while (p < n && is_space(html_[p])) ++p;
    // Also consumes an '=' that no name precedes, so the loop advances on that input too.
    if (p < n && html_[p] == '=') {
      ++p;
      while (p < n && is_space(html_[p])) ++p;
      // A '>' inside quotes does not end the tag, and an unclosed quote runs to the end of the
      // text. In an unquoted value '/' is part of the value, so <a href=x/> is not self-closing.
      if (p < n && (html_[p] == '"' || html_[p] == '\'')) {
        const std::size_t close = html_.find(html_[p], p + 1);
        p = close == std::string_view::npos ? n : close + 1;
      } else {
        while (p < n && !is_space(html_[p]) && html_[p] != '>') ++p;
      }
    }
  }
  return n;
}

std::size_t TreeModel::run() {
  const std::size_t n = html_.size();
  std::size_t p = 0;
  while (p < n) {
    const std::size_t lt = html_.find('<', p);
    if (lt == std::string_view::npos || lt + 1 >= n) break;
    p = lt + 1;
    const char c = html_[p];
    if (c == '!') {
      if (html_.compare(p, 3, "!--") == 0) {
        // The earliest end any reading of the comment allows.
        std::size_t end;
        // "<!-->" and "<!--->" are complete, empty comments. The match above guarantees that p + 3
        // is within the text, which compare needs.
        if (p + 3 < n && html_[p + 3] == '>') {
          end = p + 4;
        } else if (html_.compare(p + 3, 2, "->") == 0) {
          end = p + 5;
        } else {
          const std::size_t a = html_.find("-->", p + 3);
          const std::size_t b = html_.find("--!>", p + 3);
          // A missing terminator counts as the end of the text, so an unclosed comment swallows
          // the rest.
          end = std::min(a == std::string_view::npos ? n : a + 3,
                         b == std::string_view::npos ? n : b + 4);
        }
        p = end;
      } else {
        const std::size_t gt = html_.find('>', p);
        p = gt == std::string_view::npos ? n : gt + 1;
      }
      continue;
    }
    if (c == '?') {
      const std::size_t gt = html_.find('>', p);
      p = gt == std::string_view::npos ? n : gt + 1;
      continue;
    }
    const bool closing = c == '/';
    const std::size_t name_start = closing ? p + 1 : p;
    // A '<' without a letter after it is plain text, as in "a < b"; scanning goes on from the next
    // byte.
    if (name_start >= n || !is_alpha(html_[name_start])) {
      if (closing) {  // "</ x>" and "</>" are bogus comments or nothing
        const std::size_t gt = html_.find('>', p);
        p = gt == std::string_view::npos ? n : gt + 1;
      }
      continue;
    }
    std::size_t q = name_start;
    name_buf_.clear();
    while (q < n && !is_space(html_[q]) && html_[q] != '/' && html_[q] != '>') {
      name_buf_.push_back(lower(html_[q]));
      ++q;
    }
    const int id = tag_id(name_buf_);
    bool self_closing = false;
    const std::size_t after = skip_tag_rest(q, self_closing);
    if (closing) {
      end_tag(id);
      p = after;
      continue;
    }
    std::uint64_t identity = 0;
    if (tag_flags(id) & kFormatting) {
      // Identical formatting elements: same name and same attribute text.
      identity = std::hash<std::string_view>{}(html_.substr(q, after - q)) * 0x9E3779B97F4A7C15ull +
                 static_cast<std::uint64_t>(id);
    }
    start_tag(id, self_closing, identity);
    if (over_) return lt;
    p = after;
    // Raw text applies only if the element was really pushed and its parent holds HTML. A title
    // inside svg is an ordinary foreign element, and the tags in it still nest.
    const bool foreign_parent = stack_.size() >= 2 && stack_[stack_.size() - 2].child_foreign;
    if (!stack_.empty() && stack_.back().name == id && !foreign_parent) {
      if (id == GUMBO_TAG_PLAINTEXT) break;  // no tag follows
      if (tag_flags(id) & kRawText) {
        // Raw text runs to the first "</name" that ends a tag name.
        const std::string_view name = name_buf_;
        std::size_t s = p;
        while (true) {
          s = html_.find("</", s);
          if (s == std::string_view::npos) {
            s = n;
            break;
          }
          // Just past the name: the byte here must end it, so "</scripts>" does not close a
          // script.
          const std::size_t e = s + 2 + name.size();
          if (starts_with_ci(html_, s + 2, name) &&
              (e >= n || is_space(html_[e]) || html_[e] == '/' || html_[e] == '>')) {
            break;
          }
          s += 2;
        }
        // Stops at the "</" rather than after it, so the next turn reads the end tag and pops the
        // element.
        p = s;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t deep_nesting_cut_offset(std::string_view html) {
  const std::size_t lt_count = static_cast<std::size_t>(std::count(html.begin(), html.end(), '<'));
  if (lt_count <= MAX_NESTING_DEPTH) return std::string_view::npos;
  TreeModel model(html);
  return model.run();
}

bool cut_deep_nesting(std::string& html) {
  const std::size_t at = deep_nesting_cut_offset(html);
  if (at == std::string::npos) return false;
  // Elements open at the cut are left without end tags; the parser closes them at the end of the
  // input.
  html.resize(at);
  return true;
}

}  // namespace quarnel::parse
