// The service's messages name a crawl by its id ("crawl '20261228-101010-
// shop.test' is not running"), which the window never shows. Before such a
// message reaches the window it names the crawl as the user knows it, its
// start URL, in the window's language; a message of another form stays as
// it is.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::app {

// How the user knows the crawl of an id: its start URL; none when unknown.
using CrawlLabelOf = std::function<std::optional<std::string>(const std::string& id)>;

// `message` as the window shows it. A known form ("crawl '<id>' is not
// running", possibly after a kind such as "conflict: ") becomes its
// translated sentence; any other text naming a crawl id gets the label in
// the id's place. A crawl without a label keeps its id.
std::string crawl_message_text(std::string_view message, const CrawlLabelOf& label_of);
// The translated sentence of a message of a known form; none for any other.
std::optional<std::string> known_crawl_message(std::string_view message, const CrawlLabelOf& label_of);

}  // namespace quarnel::app
