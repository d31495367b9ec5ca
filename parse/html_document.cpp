#include "parse/html_document.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarnel::parse {
namespace {

// The blocks of one size class live in chunks of their own, aligned to the
// chunk size, so a block's class is read from its chunk's header and the
// block carries none: gumbo's nodes and attributes (128 and 104 bytes) and
// its many short strings take about their own size, not the next power of
// two and a header (which doubled a document's tree). Freed blocks go to
// their class's free list, so gumbo's temporaries are reused; nothing goes
// back to the system until the document goes.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* chunk : chunks_) std::free(chunk);
    for (const auto& [big, bytes] : big_) std::free(big);
  }

  void* allocate(std::size_t size) {
    const int cls = class_of(size);
    if (cls == kBigClass) return allocate_big(size);
    if (unsigned char* block = free_[cls]) {
      free_[cls] = *reinterpret_cast<unsigned char**>(block);
      return block;
    }
    const std::size_t block_size = class_size(cls);
    if (left_[cls] < block_size) {
      unsigned char* chunk = new_chunk(kChunkSize, cls);
      chunks_.push_back(chunk);
      next_[cls] = chunk + kChunkHeader;
      left_[cls] = kChunkSize - kChunkHeader;
    }
    unsigned char* block = next_[cls];
    next_[cls] += block_size;
    left_[cls] -= block_size;
    return block;
  }

  void deallocate(void* ptr) {
    if (ptr == nullptr) return;
    auto* block = static_cast<unsigned char*>(ptr);
    unsigned char* chunk = chunk_of(block);
    const int cls = *reinterpret_cast<const std::int32_t*>(chunk);
    if (cls == kBigClass) {
      if (auto it = big_.find(chunk); it != big_.end()) {
        big_bytes_ -= it->second;
        big_.erase(it);
      }
      std::free(chunk);
      return;
    }
    *reinterpret_cast<unsigned char**>(block) = free_[cls];
    free_[cls] = block;
  }

  // The memory the arena holds from the system.
  std::size_t bytes() const { return chunks_.size() * kChunkSize + big_bytes_; }

  static void* gumbo_allocate(void* self, std::size_t size) {
    return static_cast<Arena*>(self)->allocate(size);
  }
  static void gumbo_deallocate(void* self, void* ptr) {
    static_cast<Arena*>(self)->deallocate(ptr);
  }

 private:
  static constexpr std::size_t kChunkSize = 64 * 1024;  // also the chunks' alignment
  static constexpr std::size_t kChunkHeader = 16;       // the class
  // Small classes: 8, 16, ... kSmallMax bytes, so blocks are 8-byte
  // aligned, as gumbo's structures (pointers and counts) need.
  static constexpr std::size_t kStep = 8;
  static constexpr std::size_t kSmallMax = 1024;
  static constexpr int kSmallClasses = static_cast<int>(kSmallMax / kStep);
  static constexpr int kMediumClasses = 4;  // 2, 4, 8 and 16 KiB
  static constexpr int kClasses = kSmallClasses + kMediumClasses;
  static constexpr int kBigClass = -1;  // a chunk of its own, of whole chunk sizes

  static int class_of(std::size_t size) {
    if (size <= kSmallMax) return size == 0 ? 0 : static_cast<int>((size - 1) / kStep);
    for (int m = 0; m < kMediumClasses; ++m) {
      if (size <= (std::size_t{2048} << m)) return kSmallClasses + m;
    }
    return kBigClass;
  }
  static std::size_t class_size(int cls) {
    return cls < kSmallClasses ? (static_cast<std::size_t>(cls) + 1) * kStep
                               : std::size_t{2048} << (cls - kSmallClasses);
  }
  static unsigned char* chunk_of(unsigned char* block) {
    return reinterpret_cast<unsigned char*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkSize - 1));
  }
  static unsigned char* new_chunk(std::size_t bytes, int cls) {
    auto* chunk = static_cast<unsigned char*>(std::aligned_alloc(kChunkSize, bytes));
    if (chunk == nullptr) throw std::bad_alloc();
    *reinterpret_cast<std::int32_t*>(chunk) = cls;
    return chunk;
  }
  // Its block starts within the first chunk size, so its chunk is found as
  // any block's is.
  void* allocate_big(std::size_t size) {
    if (size > SIZE_MAX - kChunkHeader - kChunkSize) throw std::bad_alloc();
    const std::size_t bytes = (size + kChunkHeader + kChunkSize - 1) / kChunkSize * kChunkSize;
    unsigned char* chunk = new_chunk(bytes, kBigClass);
    big_.emplace(chunk, bytes);
    big_bytes_ += bytes;
    return chunk + kChunkHeader;
  }

  unsigned char* free_[kClasses] = {};
  unsigned char* next_[kClasses] = {};
  std::size_t left_[kClasses] = {};
  std::vector<void*> chunks_;
  std::unordered_map<void*, std::size_t> big_;  // chunk, bytes
  std::size_t big_bytes_ = 0;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool ends_tag_name(std::string_view text, std::size_t at) {
  if (at >= text.size()) return true;
  const char c = text[at];
  return is_space(c) || c == '/' || c == '>';
}

bool name_at(std::string_view text, std::size_t at, std::string_view name) {
  if (text.size() < at || text.size() - at < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (lower(text[at + i]) != name[i]) return false;
  }
  return ends_tag_name(text, at + name.size());
}

// Past the '>' that ends the tag whose name starts at `p`; quoted attribute
// values may hold '>'.
std::size_t skip_tag(std::string_view text, std::size_t p) {
  char quote = 0;
  bool in_value = false;
  for (; p < text.size(); ++p) {
    const char c = text[p];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '>') return p + 1;
    if (c == '=') {
      in_value = true;
      continue;
    }
    if (in_value && (c == '"' || c == '\'')) quote = c;
    if (!is_space(c) && c != '=') in_value = false;
  }
  return text.size();
}

// The '<' of the first "</name" ending a tag name at or after `p`, or npos.
std::size_t find_end_tag(std::string_view text, std::size_t p, std::string_view name) {
  while ((p = text.find("</", p)) != std::string_view::npos) {
    if (name_at(text, p + 2, name)) return p;
    p += 2;
  }
  return std::string_view::npos;
}

struct Renamed {
  std::vector<std::size_t> starts;  // offsets of the '<' of start tags
  std::vector<std::size_t> names;   // offsets of every renamed name
};

// Renames noscript tags to noframes, a raw-text element of the same length
// that gumbo accepts in the head and in the body alike: gumbo then treats the
// contents as text, as a browser with scripting on does. Comments, attribute
// values and the contents of other raw-text elements are left alone.
// Whether "<noscript" (any case) occurs at all: most pages have none, and
// then nothing is renamed.
bool mentions_noscript(std::string_view text) {
  for (std::size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
    if (text.size() - p > 8 && lower(text[p + 1]) == 'n' && lower(text[p + 2]) == 'o' &&
        name_at(text, p + 1, "noscript")) {
      return true;
    }
  }
  return false;
}

Renamed rename_noscript(std::string& html) {
  if (!mentions_noscript(html)) return {};
  static constexpr std::string_view kRawText[] = {"script", "style",   "textarea", "title",
                                                  "xmp",    "iframe",  "noembed",  "noframes",
                                                  "plaintext"};
  Renamed out;
  const std::string_view text = html;
  std::size_t p = 0;
  while ((p = text.find('<', p)) != std::string_view::npos) {
    const std::size_t name = p + 1;
    if (text.compare(name, 3, "!--") == 0) {
      const std::size_t end = text.find("-->", name + 3);
      p = end == std::string_view::npos ? text.size() : end + 3;
      continue;
    }
    const char first = name < text.size() ? lower(text[name]) : '\0';
    if (first < 'a' || first > 'z') {  // end tags, bogus comments, a lone '<'
      p = name;
      continue;
    }
    if (name_at(text, name, "noscript")) {
      std::memcpy(&html[name], "noframes", 8);
      out.starts.push_back(p);
      out.names.push_back(name);
      const std::size_t close = find_end_tag(text, skip_tag(text, name), "noscript");
      if (close == std::string_view::npos) break;
      std::memcpy(&html[close + 2], "noframes", 8);
      out.names.push_back(close + 2);
      p = close + 10;
      continue;
    }
    bool raw = false;
    for (std::string_view r : kRawText) {
      if (!name_at(text, name, r)) continue;
      raw = true;
      if (r == "plaintext") return out;
      const std::size_t close = find_end_tag(text, skip_tag(text, name), r);
      p = close == std::string_view::npos ? text.size() : close + 2;
      break;
    }
    if (!raw) p = skip_tag(text, name);
  }
  return out;
}

}  // namespace

struct HtmlDocument::State {
  Arena arena;
  std::string text;
  GumboOutput* output = nullptr;
};

HtmlDocument::HtmlDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
// The arena frees the whole tree; gumbo_destroy_output is never called.
HtmlDocument::~HtmlDocument() = default;

const GumboNode* HtmlDocument::document() const { return state_->output->document; }

std::size_t HtmlDocument::tree_bytes() const { return state_->arena.bytes(); }
const GumboNode* HtmlDocument::root() const { return state_->output->root; }

HtmlDocument HtmlDocument::parse(std::string_view html) {
  auto state = std::make_unique<State>();
  state->text.assign(html);
  const Renamed renamed_tags = rename_noscript(state->text);
  const std::vector<std::size_t>& renamed = renamed_tags.starts;
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Arena::gumbo_allocate;
  options.deallocator = &Arena::gumbo_deallocate;
  options.userdata = &state->arena;
  options.max_errors = 0;  // errors are not used; recording them costs time
  state->output = gumbo_parse_with_options(&options, state->text.data(), state->text.size());

  // One pass over the tree: names renamed tags back, drops subtrees below
  // MAX_TREE_DEPTH.
  struct Item {
    GumboNode* node;
    std::size_t depth;
  };
  std::vector<Item> stack;
  stack.push_back({state->output->document, 0});
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    GumboNode* node = item.node;
    GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      GumboElement& element = node->v.element;
      if (element.tag == GUMBO_TAG_NOFRAMES && !renamed.empty() &&
          std::binary_search(renamed.begin(), renamed.end(), element.start_pos.offset)) {
        element.tag = GUMBO_TAG_NOSCRIPT;
      }
      children = &element.children;
      if (item.depth >= MAX_TREE_DEPTH) children->length = 0;
    }
    if (children == nullptr) continue;
    for (unsigned i = children->length; i > 0; --i) {
      stack.push_back({static_cast<GumboNode*>(children->data[i - 1]), item.depth + 1});
    }
  }
  // Names read from the source point into the text; give them back their
  // own bytes.
  for (std::size_t name : renamed_tags.names) {
    std::memcpy(&state->text[name], html.data() + name, 8);
  }
  return HtmlDocument(std::move(state));
}

}  // namespace quarnel::parse
