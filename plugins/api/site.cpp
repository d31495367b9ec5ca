#include "plugins/api/site.h"

#include <exception>
#include <optional>

#include "plugins/api/json_values.h"
#include "plugins/api/page_view.h"
#include "plugins/call_limits.h"
#include "plugins/shared_page_walk.h"
#include "plugins/stored_columns.h"
#include "store/crawl_reader.h"
#include "store/typed_page_key.h"

namespace quarnel::plugins {

using rhai::NativeContext;
using rhai::Value;

namespace {

struct SiteObj final : rhai::CustomObj {
  std::string_view type_name() const override { return "Site"; }
};

store::CrawlReader& site_reader(NativeContext& ctx) {
  if (thread_in_site_callback()) ctx.fail(kInCallbackMessage);
  store::CrawlReader* reader = thread_site_context();
  if (!reader) ctx.fail(kNoSiteMessage);
  return *reader;
}

[[noreturn]] void data_source(NativeContext& ctx, const store::StoreError& error) {
  ctx.fail("data source: " + error.to_string());
}

[[noreturn]] void timed_out() {
  rhai::EvalError e = rhai::make_error(rhai::ErrorKind::terminated, "Script terminated: " + std::string(kTimeoutToken));
  e.value = Value::string(kTimeoutToken);
  rhai::raise(std::move(e));
}

// A walk that calls back into the script: the flag is set for its length,
// a callback's error stops it and is raised once the store has finished.
class Walk {
 public:
  explicit Walk(NativeContext& ctx) : ctx_(ctx) { thread_in_site_callback() = true; }
  ~Walk() { thread_in_site_callback() = false; }

  // Inside the store's visitor: false stops the walk.
  bool visit(const Value& fn, Value item) {
    if (deadline_passed()) {
      timed_out_ = true;
      return false;
    }
    try {
      Value args[1] = {std::move(item)};
      Value result = ctx_.call(fn, args);
      return !(result.is_bool() && !result.as_bool());
    } catch (...) {
      error_ = std::current_exception();
      return false;
    }
  }

  void finish(const store::StoreResult<void>& walked) {
    thread_in_site_callback() = false;
    if (!walked) data_source(ctx_, walked.error());
    if (error_) std::rethrow_exception(error_);
    if (timed_out_) timed_out();
  }

 private:
  NativeContext& ctx_;
  std::exception_ptr error_;
  bool timed_out_ = false;
};

// The page map of a stored page: the crawl keeps an HTML page's links in its
// link table, not in the stored record, so they are read back from there.
store::StoreResult<Value> stored_page_view(store::CrawlReader& reader, const core::PageRecord& record,
                                           std::size_t page_text_bytes) {
  const core::CrawlConfig config = reader.crawl_config();
  if (!record.data || !record.data->links.empty()) return build_page_view(record, config, page_text_bytes);
  auto links = reader.links_from(record.url);
  if (!links) return core::fail(std::move(links).error());
  return build_page_view(record, config, page_text_bytes, &*links);
}

// The crawl's key of a URL a script names, as every other caller's: any
// spelling the crawl keys to a page finds it (HTTP://..., /%7Et.html, #x),
// a query typed in UTF-8 the page a Shift_JIS link keyed.
store::StoreResult<std::string> page_key(store::CrawlReader& reader, std::string_view url) {
  return store::typed_page_key(reader, url);
}

}  // namespace

Value make_site_value() {
  return Value::adopt(new SiteObj());
}

void register_site_functions(rhai::Engine& engine, std::size_t page_text_bytes, std::size_t max_array_size) {
  using rhai::kCustom;
  using rhai::kFnPtr;
  using rhai::kInt;
  using rhai::kString;
  using Args = std::span<Value>;

  engine.register_fn("count", {kCustom}, [](NativeContext& ctx, Args) {
    auto n = site_reader(ctx).page_count();
    if (!n) data_source(ctx, n.error());
    return Value::integer(static_cast<std::int64_t>(*n));
  });
  engine.register_fn("page", {kCustom, kString}, [page_text_bytes](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    auto key = page_key(reader, a[1].string_view());
    if (!key) data_source(ctx, key.error());
    auto record = reader.page_record(*key);
    if (!record) data_source(ctx, record.error());
    if (!*record) return Value();
    auto view = stored_page_view(reader, **record, page_text_bytes);
    if (!view) data_source(ctx, view.error());
    return std::move(*view);
  });
  engine.register_fn("urls", {kCustom, kInt}, [max_array_size](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    const std::int64_t limit = a[1].as_int();
    const std::size_t n =
        limit <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(limit), max_array_size);
    std::vector<Value> out;
    if (n == 0) return Value::array(std::move(out));
    bool late = false;
    auto walked = reader.all_page_records([&](const core::PageRecord& r) {
      if (deadline_passed()) {
        late = true;
        return false;
      }
      out.push_back(Value::string(std::string_view(r.url)));
      return out.size() < n;
    });
    if (!walked) data_source(ctx, walked.error());
    if (late) timed_out();
    return Value::array(std::move(out));
  });
  engine.register_fn("each_page", {kCustom, kFnPtr}, [page_text_bytes](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    const Value fn = a[1];
    Walk walk(ctx);
    const core::CrawlConfig config = reader.crawl_config();
    auto visit = [&](const core::PageRecord& r, const std::vector<core::Link>& links) {
      const bool from_table = r.data && r.data->links.empty();
      const LazyPageView view(r, config, page_text_bytes, from_table ? &links : nullptr);
      return walk.visit(fn, view.value());
    };
    // A crawl-end hook's first walk takes its pages from the read the pass
    // shares; other walks read the crawl, the pages' links coming with them
    // in one pass beside the records.
    if (SharedPageWalk* shared = thread_site_extras().walk) {
      // Waiting for pages that another hook holds back is not this hook's time.
      auto not_charged = [](std::chrono::steady_clock::duration waited) {
        CallLimits& limits = thread_call_limits();
        if (limits.deadline) *limits.deadline += waited;
      };
      if (auto ended = shared->walk(thread_site_extras().seat, visit, not_charged)) {
        walk.finish(*ended ? store::StoreResult<void>() : core::fail(std::move(*ended).error()));
        return Value();
      }
    }
    auto walked = reader.all_page_records_with_links(visit);
    walk.finish(walked);
    return Value();
  });
  engine.register_fn("each_link", {kCustom, kFnPtr}, [](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    const Value fn = a[1];
    Walk walk(ctx);
    const core::CrawlConfig config = reader.crawl_config();
    auto walked = reader.all_links([&](const core::Link& l) { return walk.visit(fn, build_link_view(l, config)); });
    walk.finish(walked);
    return Value();
  });
  engine.register_fn("inlinks", {kCustom, kString}, [max_array_size](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    auto key = page_key(reader, a[1].string_view());
    if (!key) data_source(ctx, key.error());
    // The links the page's Inlinks figure counts, as every inlinks list.
    auto links = reader.counted_links_to_at_most(*key, max_array_size);
    if (!links) data_source(ctx, links.error());
    return collect_link_views(*links, max_array_size, reader.crawl_config());
  });
  engine.register_fn("outlinks", {kCustom, kString}, [max_array_size](NativeContext& ctx, Args a) {
    store::CrawlReader& reader = site_reader(ctx);
    auto key = page_key(reader, a[1].string_view());
    if (!key) data_source(ctx, key.error());
    auto links = reader.links_from_at_most(*key, max_array_size);
    if (!links) data_source(ctx, links.error());
    return collect_link_views(*links, max_array_size, reader.crawl_config());
  });
  engine.register_fn("issues", {kCustom}, [max_array_size](NativeContext& ctx, Args) {
    auto findings = site_reader(ctx).findings_at_most(max_array_size);
    if (!findings) data_source(ctx, findings.error());
    std::vector<Value> out;
    out.reserve(findings->size());
    for (const store::Finding& f : *findings) out.push_back(build_finding_view(f));
    return Value::array(std::move(out));
  });
  engine.register_fn("to_string", {kCustom}, [](NativeContext&, Args) { return Value::string(std::string_view("Site")); });
  // Not a Site function: it reads what the plug-in itself stored, not the
  // crawl, so an each_page callback may call it.
  engine.register_fn("stored_column", {kString, kString}, [](NativeContext& ctx, Args a) {
    if (!thread_site_context()) ctx.fail(kNoSiteMessage);
    const SiteExtras& extras = thread_site_extras();
    if (!extras.columns || !extras.plugin_id) return Value();
    auto value = extras.columns->column(*extras.plugin_id, std::string(a[0].string_view()),
                                        std::string(a[1].string_view()));
    return value ? from_json_value(*value, ctx) : Value();
  });
}

}  // namespace quarnel::plugins
