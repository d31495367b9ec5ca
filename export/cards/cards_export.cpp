/*
 * Writes the AI files of one crawl into a folder. export_cards first collects each eligible page
 * as a card with a trimmed page copy, then settles the names of the Markdown copies, and then
 * builds and writes one output after another, the optional ones as the options ask. Every file
 * goes through write_export_file, which keeps it beneath the opened folder and decides how an
 * existing name is treated. The first error ends the run and is returned, and files written before
 * it stay in place.
 */
#include "export/cards/cards_export.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "analysis/cards/page_card.h"
#include "core/json/json.h"
#include "core/os_random.h"
#include "core/text/ascii.h"
#include "export/cards/card_lists.h"
#include "export/cards/card_markdown.h"
#include "export/cards/export_path.h"
#include "export/cards/llms_txt.h"
#include "export/cards/product_feeds.h"

namespace quarnel::exporting::cards {

namespace fs = std::filesystem;

namespace {

using Status = core::Result<void, core::CoreError>;

// The copy of a page the writers keep: what no writer reads is dropped, so
// the list of every eligible page stays small.
core::PageRecord export_copy(const core::PageRecord& page) {
  // The copy starts empty and takes over named fields only. A writer that comes to read another
  // field of the page finds it empty until it is added here.
  core::PageRecord copy;
  copy.url = page.url;
  copy.link_score = page.link_score;
  copy.fetch.rendered_html = page.fetch.rendered_html;
  copy.fetch.body = page.fetch.body;
  // The body is read by the one charset rule, which needs the response's
  // Content-Type.
  copy.fetch.content_type = page.fetch.content_type;
  // Header names are compared without regard to case, and each Content-Type header is kept in its
  // order, so the charset rule sees what the response sent.
  for (const core::Header& header : page.fetch.headers) {
    if (core::text::ascii_iequals(header.first, "content-type")) copy.fetch.headers.push_back(header);
  }
  // A page without parsed data stays without it, so writers must still test data before reading
  // it.
  if (page.data) {
    core::PageData data;
    data.titles = page.data->titles;
    data.meta_descriptions = page.data->meta_descriptions;
    data.h1 = page.data->h1;
    data.lang = page.data->lang;
    data.text = page.data->text;
    data.structured.json_ld = page.data->structured.json_ld;
    // The Markdown is read as far as the crawl read the page, and ends
    // with the cut mark when it was cut.
    data.size_cut_at = page.data->size_cut_at;
    data.nesting_cut_at = page.data->nesting_cut_at;
    copy.data = std::move(data);
  }
  return copy;
}

// The eligible pages in stored order, or the cancellation.
core::Result<CardSources, core::CoreError> collect_sources(store::CrawlReader& reader,
                                                           const std::atomic<bool>& cancel) {
  CardSources sources;
  bool cancelled = false;
  // The callback returns true to go on and false to stop. Stopping is no error to the reader, so a
  // flag outside the callback records why the walk ended.
  auto read = reader.all_page_records([&](const core::PageRecord& page) {
    if (cancel.load(std::memory_order_acquire)) {
      cancelled = true;
      return false;
    }
    if (!analysis::cards::is_card_page(page)) return true;
    // When the lookup yields nothing, the card is built from the page record with an empty
    // property list.
    auto stored = reader.card_properties(page.url);
    core::Card card = analysis::cards::build_page_card(page, stored ? *stored : std::vector<core::CardProperty>{});
    // The card is built from the full record before the page is trimmed, so it can rest on fields
    // that the kept copy lacks.
    sources.push_back({std::move(card), export_copy(page)});
    return true;
  });
  if (!read) return core::fail(std::move(read).error());
  // The flag is read once more, because cancelling may come after the last page was visited, or
  // when there was no page to visit.
  if (cancelled || cancel.load(std::memory_order_acquire)) {
    return core::fail(core::CoreError::other(std::string(kExportCancelled)));
  }
  return sources;
}

}  // namespace

std::string utc_today() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime shares one between threads.
  gmtime_r(&now, &utc);
  // A date such as 2024-05-06 takes ten characters and a terminator.
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &utc);
  return date;
}

namespace {

// A FIFO or device beneath the folder, written where it stands (it cannot be
// replaced); a FIFO that nothing reads is refused, not waited on.
Status write_in_place(const core::fs::ConfinedFolder& folder, const std::string& relative,
                      const std::string& shown, std::string_view bytes) {
  // Messages name the path the caller asked for. It differs from the one opened when a link was
  // followed to reach the device.
  const std::string path = folder.path_of(shown).string();
  // O_NONBLOCK makes opening a FIFO without a reader fail at once with ENXIO, the error tested
  // next, where a plain open would wait. O_NOCTTY keeps a terminal device from becoming the
  // process's controlling terminal. Neither O_CREAT nor O_TRUNC is given, so opening creates and
  // empties nothing.
  auto fd = folder.open_file(relative, O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (!fd) {
    if (fd.error().system_error == std::errc::no_such_device_or_address) {
      return core::fail(core::CoreError::io(path + ": nothing reads this FIFO"));
    }
    return core::fail(std::move(fd).error());
  }
  struct stat st {};
  // The check is made on the open descriptor, not on the name. The caller found neither a regular
  // file nor a directory here, so seeing one now means the name was changed in between, and
  // nothing has been written yet.
  if (::fstat(fd->get(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    return core::fail(core::CoreError::io(path + ": changed while it was opened; nothing was written"));
  }
  // Non-blocking mode was wanted for the open only. Left on, a write to a FIFO whose buffer is
  // full would fail with EAGAIN when it should wait for the reader.
  const int flags = ::fcntl(fd->get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return core::fail(core::CoreError::io(path + ": " + std::strerror(errno)));
  }
  // write_all returns an errno value, with 0 for success, so the branch is taken on failure. The
  // code is also attached to the error for callers that test it.
  if (const int code = core::fs::write_all(fd->get(), bytes)) {
    return core::fail(core::CoreError::io(path + ": " + std::strerror(code), std::error_code(code, std::generic_category())));
  }
  return {};
}

}  // namespace

Status write_export_file(const core::fs::ConfinedFolder& folder, const std::string& relative, std::string_view bytes) {
  if (auto made = folder.create_parent_folders(relative); !made) return made;
  // What the name holds decides, as for every output file: a link is
  // followed while it stays inside the folder (to a file, or to nothing:
  // the file is made where it points; one leading out is replaced itself,
  // never followed), a FIFO or a device is written in place, and only a
  // regular file (or nothing) is replaced.
  std::string name = relative;
  // There are two levels to test: the result fails when the name could not be looked up, and the
  // value inside it is empty when nothing stands there.
  auto status = folder.status(name);
  if (!status) return core::fail(std::move(status).error());
  // After a link is followed, both the name and the status describe its target, and the checks
  // below judge that. If it cannot be followed beneath the folder, both still describe the link.
  if (*status && (*status)->symlink) {
    if (auto followed = folder.followed_beneath(name)) {
      name = std::move(*followed);
      status = folder.status(name);
      if (!status) return core::fail(std::move(status).error());
    }
  }
  // The error names the path as requested, even when the directory was reached through a link.
  if (*status && (*status)->directory) {
    return core::fail(core::CoreError::io(folder.path_of(relative).string() + ": " + std::strerror(EISDIR)));
  }
  if (*status && (*status)->socket) {
    return core::fail(core::CoreError::io(folder.path_of(relative).string() + ": a socket cannot take an output"));
  }
  // A link not followed is itself replaced.
  if (*status && !(*status)->regular && !(*status)->symlink) return write_in_place(folder, name, relative, bytes);
  // A temporary name of its own: two exports into one folder never share one.
  const std::size_t slash = name.rfind('/');
  const std::string parent = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string temporary = parent + "." + name.substr(slash + 1) + "." + core::random_uuid_hex() + ".tmp";
  // A regular file keeps its permission bits when it is replaced. A new file, or one that takes
  // the place of a link, is asked for with 0666.
  const mode_t mode = *status && (*status)->regular ? (*status)->mode : 0666;
  // On failure the temporary file is removed as far as possible, and the error of the replacement
  // is returned, not that of the removal.
  if (auto replaced = folder.replace_file(name, temporary, bytes, mode); !replaced) {
    (void)folder.remove_file(temporary);
    return replaced;
  }
  return {};
}

core::Result<CardsExportSummary, core::CoreError> export_cards(store::CrawlReader& reader,
                                                               const core::CardsExportOptions& options,
                                                               const fs::path& folder,
                                                               const std::atomic<bool>& cancel,
                                                               const ExportDate& today) {
  // The folder is opened before the crawl is read, so an unusable destination fails before any
  // page is collected.
  auto opened = core::fs::ConfinedFolder::create(folder);
  if (!opened) return core::fail(std::move(opened).error());
  const core::fs::ConfinedFolder& out = *opened;
  auto collected = collect_sources(reader, cancel);
  if (!collected) return core::fail(std::move(collected).error());
  CardSources& sources = *collected;

  CardsExportSummary summary;
  summary.cards = sources.size();
  // One set of taken names serves the Markdown and the JSON-LD files alike.
  ExportNames seen;
  // The copies' names are settled first: llms.txt links to them.
  std::vector<std::string> markdown_names;
  // Entry i belongs to sources[i], and both lists must keep that order. The names are made even
  // when no copies are written, since llms_txt takes them too.
  markdown_names.reserve(sources.size());
  for (const CardSource& s : sources) {
    markdown_names.push_back(unique_export_name(seen, url_to_export_path(s.card.url, "md")));
  }
  if (options.markdown) {
    for (std::size_t i = 0; i < sources.size(); ++i) {
      // Records are stored without their HTML: it is read for its copy only,
      // so the export never holds every page's HTML at once.
      core::FetchResult& fetch = sources[i].page.fetch;
      // HTML is fetched only when neither form is present, and only HTML fetched here is released
      // again below.
      const bool load = fetch.body.empty() && !fetch.rendered_html;
      if (load) {
        auto html = reader.page_html(sources[i].card.url);
        if (!html) return core::fail(std::move(html).error());
        // A page with no stored HTML is no error: its copy is then made from the heading and text.
        if (*html) {
          fetch.body = std::move((*html)->body);
          fetch.rendered_html = std::move((*html)->rendered);
        }
      }
      const std::string text = card_markdown(sources[i], options, today());
      if (load) {
        // Swapping with an empty buffer gives the memory back, while clear() would keep the
        // capacity for each page already written.
        core::Bytes().swap(fetch.body);
        fetch.rendered_html.reset();
      }
      if (auto w = write_export_file(out, "pages/" + markdown_names[i], text); !w) {
        return core::fail(std::move(w).error());
      }
      ++summary.files;
    }
  }
  if (options.llms) {
    if (auto w = write_export_file(out, "llms.txt", llms_txt(sources, options, markdown_names)); !w) {
      return core::fail(std::move(w).error());
    }
    ++summary.files;
  }
  if (options.openai_feed) {
    const FeedBuild feed = openai_feed_jsonl(sources, options);
    if (auto w = write_export_file(out, "feeds/openai.jsonl", feed.content); !w) return core::fail(std::move(w).error());
    ++summary.files;
    // Rows add up over both feeds, while skipped takes the larger count, so a product missing from
    // both is not counted twice. If ten products lose three in one feed and two in the other, the
    // summary says 15 rows and 3 skipped.
    summary.feed_rows += feed.rows;
    summary.skipped = std::max(summary.skipped, feed.skipped);
  }
  if (options.merchant_feed) {
    const FeedBuild feed = merchant_feed_tsv(sources, options.include_unverified_price);
    if (auto w = write_export_file(out, "feeds/merchant.tsv", feed.content); !w) return core::fail(std::move(w).error());
    ++summary.files;
    summary.feed_rows += feed.rows;
    summary.skipped = std::max(summary.skipped, feed.skipped);
  }
  if (options.jsonld) {
    for (const CardSource& s : sources) {
      // The test comes before the name is made, so a card that needs no document takes no name
      // from the set.
      if (!needs_jsonld(s.card)) continue;
      const std::string name = unique_export_name(seen, url_to_export_path(s.card.url, "json"));
      const std::string text = core::json::serialize(card_jsonld(s.card), core::json::Form::pretty);
      if (auto w = write_export_file(out, "jsonld/" + name, text); !w) return core::fail(std::move(w).error());
      ++summary.files;
    }
  }
  // This file and the next two are written whatever the options say, even when there is no card.
  if (auto w = write_export_file(out, "verification.csv", verification_csv(sources)); !w) {
    return core::fail(std::move(w).error());
  }
  // The suggestions read from the crawl again, so unlike the other texts they can fail and are
  // checked before they are written.
  auto suggestions = content_suggestions_csv(sources, reader);
  if (!suggestions) return core::fail(std::move(suggestions).error());
  if (auto w = write_export_file(out, "content-suggestions.csv", *suggestions); !w) {
    return core::fail(std::move(w).error());
  }
  if (auto w = write_export_file(out, "HOW-TO-PUBLISH.md", how_to_publish_text(options.openai_feed, options.merchant_feed));
      !w) {
    return core::fail(std::move(w).error());
  }
  // The three are verification.csv, content-suggestions.csv and HOW-TO-PUBLISH.md, counted
  // together once all of them are written.
  summary.files += 3;
  return summary;
}

// Only the two feed paragraphs depend on the arguments; the rest is fixed text. The order of the
// appends is the order of the sections.
std::string how_to_publish_text(bool openai_feed, bool merchant_feed) {
  std::string out =
      "# How to publish these files\n"
      "\n"
      "These files were generated by Quarnel. Publishing them is up to whoever manages the website: Quarnel never "
      "uploads\n"
      "anything and never contacts the assistants that read the files.\n"
      "\n"
      "## Markdown copies\n"
      "\n"
      "Upload the `pages/` folder keeping its paths, so `/p/x` stays `/p/x.md`.\n"
      "Add this tag to the `<head>` of every page that has a copy:\n"
      "\n"
      "```html\n"
      "<link rel=\"alternate\" type=\"text/markdown\" href=\"/p/x.md\">\n"
      "```\n"
      "\n"
      "## llms.txt\n"
      "\n"
      "Upload `llms.txt` at the root of the site (`https://www.example.com/llms.txt`).\n"
      "\n"
      "## Product feeds\n"
      "\n";
  if (openai_feed) {
    out +=
        "`feeds/openai.jsonl` follows the OpenAI product feed specification. Upload it where OpenAI accepts feeds\n"
        "(see the OpenAI product feed specification). Access to the feed is decided by OpenAI, not by Quarnel.\n"
        "\n";
  }
  if (merchant_feed) {
    out +=
        "`feeds/merchant.tsv` is a tab-separated Google Merchant Center feed. Upload it in Merchant Center\n"
        "(see the Merchant Center help page). Access is decided by Google, not by Quarnel.\n"
        "\n";
  }
  out +=
      "## What is not here\n"
      "\n"
      "- Nothing was published for you, and no assistant is guaranteed to read these files.\n"
      "- Inferences and suggestions are in `content-suggestions.csv`: they are text to add to the real pages, not "
      "facts.\n"
      "- `verification.csv` lists the values the page does not confirm: fix the page or the structured data first.\n";
  return out;
}

core::Result<CardsExportSummary, core::CoreError> AiFilesExporter::export_cards(store::CrawlReader& reader,
                                                                                const core::CardsExportOptions& options,
                                                                                const fs::path& folder,
                                                                                const std::atomic<bool>& stop) {
  // The namespace is needed: inside the member, a bare export_cards would find the member itself
  // and not the free function. The date argument is left to that function's default.
  return cards::export_cards(reader, options, folder, stop);
}

}  // namespace quarnel::exporting::cards
