// Findings handed to an AI coding agent: the brief of one URL's findings
// saved as Markdown (Fix with AI), and the whole crawl's package as a ZIP
// (Resolve findings with AI). A save dialog asks for the file; the backend
// and the file write run on the screen's task runner; the outcome is a toast.
#pragma once

#include <QWidget>
#include <string>

#include "app/exports/export_destination.h"
#include "app/screens/crawl/crawl_screen.h"

namespace quarnel::app::screens {

inline constexpr std::string_view kFixBriefName = "quarnel-fix-findings.md";
inline constexpr std::string_view kFixPackageName = "quarnel-ai-fix.zip";

// Where the brief's save prompt opens: Downloads, else the home folder,
// else the working directory. (The package's prompt ends in the temporary
// folder instead: default_export_folder.)
std::string default_save_folder(const KnownFolders& folders = system_known_folders());

// The brief of `url` written to `path`; the toast shows only while the
// detail panel still shows that URL.
void save_fix_brief(CrawlScreen& screen, const std::string& url, const std::string& path);
// The crawl's package written to `path`.
void save_fix_package(CrawlScreen& screen, const std::string& path);

// The flows from their buttons: the save dialog, then the step above.
void fix_with_ai_clicked(CrawlScreen& screen, const std::string& url, QWidget* window);
// The confirmation first, then the save dialog.
void resolve_with_ai_clicked(CrawlScreen& screen, QWidget* window);

}  // namespace quarnel::app::screens
