/*
 * Splits a message around the first quoted id after "crawl '" and puts the caller's label, or else
 * the id itself, in its place. A bare or kind-prefixed message whose tail equals a kForms entry
 * becomes that entry's translated sentence, and its kind is dropped. Other mentions are put
 * together again from the split pieces, with their wording kept.
 */
#include "app/backend/service/crawl_message_text.h"

#include "app/i18n/translate.h"

namespace quarnel::app {

namespace {

constexpr std::string_view kOpening = "crawl '";

// What the service says after "crawl '<id>'", and the window's sentence.
struct KnownForm {
  std::string_view rest;
  std::string_view key;
};

constexpr KnownForm kForms[] = {
    {" is not running", "app.notice.crawl_not_running"},
    {" is already running", "app.notice.crawl_already_running"},
    {" is already starting", "app.notice.crawl_already_starting"},
    {" is running; stop it first", "app.notice.crawl_running_stop_first"},
    {" is still in use", "app.notice.crawl_in_use"},
    {" is not open (use open_crawl with its path)", "app.notice.crawl_not_open"},
};

// A leading "kind: " of service_error_text, or nothing.
bool is_kind_prefix(std::string_view text) {
  // "conflict: " passes as lowercase letters before ": ", while "the " fails for want of the
  // colon.
  if (text.empty()) return true;
  if (!text.ends_with(": ")) return false;
  text.remove_suffix(2);
  for (char c : text) {
    if (!(c >= 'a' && c <= 'z') && c != '_') return false;
  }
  // A bare ": " has no kind before it and is refused.
  return !text.empty();
}

}  // namespace

namespace {

// The two views point into the message passed in, so a mention must not outlive it.
struct CrawlMention {
  std::string_view before, rest;
  std::string shown;
};

std::optional<CrawlMention> crawl_mention(std::string_view message, const CrawlLabelOf& label_of) {
  const std::size_t open = message.find(kOpening);
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t id_start = open + kOpening.size();
  const std::size_t close = message.find('\'', id_start);
  // An unclosed quote or an empty id counts as no mention, which leaves such a message unchanged.
  if (close == std::string_view::npos || close == id_start) return std::nullopt;
  const std::string id(message.substr(id_start, close - id_start));
  // Calling an empty std::function would throw, hence the test first.
  const std::optional<std::string> label = label_of ? label_of(id) : std::nullopt;
  return CrawlMention{message.substr(0, open), message.substr(close + 1),
                      label && !label->empty() ? *label : id};
}

}  // namespace

std::optional<std::string> known_crawl_message(std::string_view message, const CrawlLabelOf& label_of) {
  const std::optional<CrawlMention> mention = crawl_mention(message, label_of);
  if (!mention || !is_kind_prefix(mention->before)) return std::nullopt;
  for (const KnownForm& form : kForms) {
    if (mention->rest != form.rest) continue;
    const TextArg args[] = {arg("crawl", mention->shown)};
    return translate(form.key, std::nullopt, args).str();
  }
  return std::nullopt;
}

std::string crawl_message_text(std::string_view message, const CrawlLabelOf& label_of) {
  if (auto known = known_crawl_message(message, label_of)) return std::move(*known);
  // For an unlisted form this looks the label up a second time.
  const std::optional<CrawlMention> mention = crawl_mention(message, label_of);
  if (!mention) return std::string(message);
  return std::string(mention->before) + std::string(kOpening) + mention->shown + "'" + std::string(mention->rest);
}

}  // namespace quarnel::app
