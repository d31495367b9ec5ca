// What travels from the dispatch loops, the pause task and the run to the
// writer task.
#pragma once

#include <memory>
#include <variant>

#include "core/async/channel.h"
#include "crawler/crawl_store.h"
#include "crawler/processed_page.h"

namespace quarnel::crawler {

namespace writer {
struct Page {
  std::unique_ptr<ProcessedPage> page;
  // The record as the store will write it, when the page job encoded it; the
  // page's record then keeps only what the writer's counts and events read.
  std::unique_ptr<EncodedPage> encoded;
};
// Answered once the writer has stored its current batch.
struct Flush {
  std::shared_ptr<core::async::Channel<bool>> reply;
};
struct Finish {};
}  // namespace writer

using WriterMessage = std::variant<writer::Page, writer::Flush, writer::Finish>;

}  // namespace quarnel::crawler
