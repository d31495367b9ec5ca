#include "parse/html_document.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarnel::parse {
namespace {

// Size-class free lists over large chunks: gumbo allocates many small
// objects, and nothing is handed back to the system until the document goes.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() {
    for (void* chunk : chunks_) std::free(chunk);
    for (void* big : big_) std::free(big);
  }

  void* allocate(std::size_t size) {
    const std::size_t need = size + kHeader;
    if (need > kMaxClassSize) {
      auto* block = static_cast<unsigned char*>(std::malloc(need));
      if (block == nullptr) throw std::bad_alloc();
      block[0] = kBigClass;
      big_.insert(block);
      return block + kHeader;
    }
    // The smallest class whose blocks hold `need` bytes.
    const int cls = need <= kMinClassSize ? 0 : static_cast<int>(std::bit_width(need - 1)) - kMinClassShift;
    if (free_[cls] != nullptr) {
      unsigned char* block = free_[cls];
      free_[cls] = *reinterpret_cast<unsigned char**>(block + kHeader);
      return block + kHeader;
    }
    const std::size_t block_size = kMinClassSize << cls;
    if (chunk_left_ < block_size) {
      const std::size_t chunk_size = std::max<std::size_t>(kChunkSize, block_size);
      chunk_pos_ = static_cast<unsigned char*>(std::malloc(chunk_size));
      if (chunk_pos_ == nullptr) throw std::bad_alloc();
      chunks_.push_back(chunk_pos_);
      chunk_left_ = chunk_size;
    }
    unsigned char* block = chunk_pos_;
    chunk_pos_ += block_size;
    chunk_left_ -= block_size;
    block[0] = static_cast<unsigned char>(cls);
    return block + kHeader;
  }

  void deallocate(void* ptr) {
    if (ptr == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(ptr) - kHeader;
    if (block[0] == kBigClass) {
      big_.erase(block);
      std::free(block);
      return;
    }
    *reinterpret_cast<unsigned char**>(ptr) = free_[block[0]];
    free_[block[0]] = block;
  }

  static void* gumbo_allocate(void* self, std::size_t size) {
    return static_cast<Arena*>(self)->allocate(size);
  }
  static void gumbo_deallocate(void* self, void* ptr) {
    static_cast<Arena*>(self)->deallocate(ptr);
  }

 private:
  static constexpr std::size_t kHeader = 16;  // keeps 16-byte alignment
  static constexpr int kMinClassShift = 5;
  static constexpr std::size_t kMinClassSize = std::size_t{1} << kMinClassShift;  // 32
  static constexpr int kClasses = 12;  // 32 B .. 64 KiB
  static constexpr std::size_t kMaxClassSize = kMinClassSize << (kClasses - 1);
  static constexpr unsigned char kBigClass = 255;
  static constexpr std::size_t kChunkSize = 256 * 1024;

  unsigned char* free_[kClasses] = {};
  std::vector<void*> chunks_;
  std::unordered_set<void*> big_;
  unsigned char* chunk_pos_ = nullptr;
  std::size_t chunk_left_ = 0;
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
