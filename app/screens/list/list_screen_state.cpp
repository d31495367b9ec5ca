/*
 * Turns a parsed list into footer texts and a crawl configuration without touching a widget.
 */
#include "app/screens/list/list_screen_state.h"

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {

ListFooter list_footer(const ParsedUrlList& parsed, bool busy) {
  ListFooter footer;
  const std::uint64_t n = parsed.urls.size();
  footer.crawl_label = translate_plural("compare.list.crawl", n).str();
  footer.crawl_enabled = n > 0 && !busy;
  // Replaces the plain number in the text while n still picks the plural form: 1500 gives "1,500
  // valid URLs" here, but "Crawl 1500 URLs" on the button.
  const TextArg grouped[] = {arg("n", ui::format_count(n))};
  footer.valid_text = translate_plural("compare.list.valid", n, grouped).str();
  if (parsed.ignored > 0)
    footer.ignored_text = translate_plural("compare.list.ignored", parsed.ignored).str();
  return footer;
}

core::CrawlConfig list_crawl_config(core::CrawlConfig defaults, const ParsedUrlList& parsed) {
  defaults.start_urls = parsed.urls;
  defaults.mode = core::CrawlMode::list;
  return defaults;
}

}  // namespace quarnel::app::screens
