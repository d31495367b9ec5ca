// Accepting a finding for the whole crawl or for one URL, through a modal
// dialog that takes an optional note, and restoring an accepted finding.
// The backend calls run on the screen's task runner; on success the right
// panel, the URL grid's rows and the findings reload, on failure a toast
// says why and nothing reloads.
#pragma once

#include <optional>
#include <string>

#include "app/screens/crawl/crawl_screen.h"

class QWidget;

namespace quarnel::app::screens {

// The dialog's body: the whole-crawl text without a URL, the one-URL text with it.
std::string accept_dialog_body(const std::string& rule, const std::optional<std::string>& url);
// Opens the dialog over `window`; Accept hands the trimmed note to confirm_accept.
void open_accept_dialog(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url,
                        QWidget* window);
void confirm_accept(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url,
                    const std::string& note);
void restore_accepted(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url);

}  // namespace quarnel::app::screens
