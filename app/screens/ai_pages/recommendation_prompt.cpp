/*
 * Makes the run label from a time and puts a label, with the crawl's id, into the translated
 * prompt text.
 */
#include "app/screens/ai_pages/recommendation_prompt.h"

#include "app/i18n/translate.h"

namespace quarnel::app::ai_pages {

std::string run_label(std::time_t now) {
  std::tm local{};
  // A time that cannot be converted gives an empty label.
  if (localtime_r(&now, &local) == nullptr) return {};
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &local);
  return buffer;
}

std::string recommendation_prompt(std::string_view crawl_id, std::string_view label) {
  const TextArg args[] = {arg("crawl", crawl_id), arg("label", label)};
  return translate("ai_pages.tests.prompt").str() + "\n\n" +
         translate("ai_pages.tests.prompt.run", std::nullopt, args).str();
}

}  // namespace quarnel::app::ai_pages
