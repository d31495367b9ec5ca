// The service's failures as the window says them: in the window's language,
// a folder another download writes into with what to do, a refused file with
// its cause, a crawl message of a known form, else the kind in words with the
// engine's sentence.
#include "app/backend/service/service_error_text.h"

#include <gtest/gtest.h>

#include <regex>

#include "app/backend/backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

using service::ServiceError;
using service::ServiceErrorKind;

// Each row leads service_error_text down one path: a held folder with and without a process, a
// system error with and without a path, a known crawl message, then the plain kinds. The texts are
// compared whole, so a changed translation or a changed order of checks shows up here.
TEST(ServiceErrorText, EveryKindTheWindowMeetsIsSaidInTheWindowsLanguage) {
  register_translations();
  // This is EPERM, while a later row uses permission_denied, which is EACCES. Both must read
  // "keine Berechtigung", since system_cause_text gives them one text.
  const std::error_code denied = std::make_error_code(std::errc::operation_not_permitted);
  // The message stands in the error but must not reach the window: the folder and process in the
  // expected sentences come from the error's own fields.
  const std::string in_use = "the folder /srv/copy is in use by another mirror";
  const struct {
    const char* locale;
    ServiceError error;
    std::string shown;
  } cases[] = {
      {"de", ServiceError::folder_in_use("/srv/copy", 4494, in_use + " (pid 4494)"),
       "Ein Download in /srv/copy läuft bereits (Prozess 4494). Warten Sie, bis er beendet ist, oder wählen Sie einen "
       "anderen Ordner."},
      {"de", ServiceError::folder_in_use("/srv/copy", 0, in_use),
       "Ein Download in /srv/copy läuft bereits. Warten Sie, bis er beendet ist, oder wählen Sie einen anderen "
       "Ordner."},
      {"en", ServiceError::folder_in_use("/srv/copy", 4494, in_use + " (pid 4494)"),
       "A download into /srv/copy is already running (process 4494). Wait until it has finished, or choose another "
       "folder."},
      {"de", ServiceError::from_io(denied, "/data/settings.json"),
       "/data/settings.json konnte nicht verwendet werden: keine Berechtigung"},
      {"de", ServiceError::from_io(std::make_error_code(std::errc::permission_denied), "/data/x"),
       "/data/x konnte nicht verwendet werden: keine Berechtigung"},
      {"ja", ServiceError::from_io(std::make_error_code(std::errc::no_space_on_device), "/data/x"),
       "/data/x を使用できませんでした: ディスクがいっぱいです"},
      {"de", ServiceError::from_io(std::make_error_code(std::errc::read_only_file_system)),
       "Dateifehler: das Laufwerk ist schreibgeschützt"},
      // A cause without a text of ours keeps the system's words.
      {"de", ServiceError::from_io(std::make_error_code(std::errc::too_many_files_open), "/data/x"),
       "/data/x konnte nicht verwendet werden: " + std::make_error_code(std::errc::too_many_files_open).message()},
      {"de", ServiceError::conflict("crawl '20261228-101010-shop.test' is already running"),
       "Der Crawl von 20261228-101010-shop.test läuft bereits."},
      {"de", ServiceError::not_found("profile 'Shop' does not exist"), "Nicht gefunden: profile 'Shop' does not exist"},
      {"de", ServiceError::invalid_input("hours must be between 1 and 8784"),
       "Nicht angenommen: hours must be between 1 and 8784"},
      {"de", ServiceError{ServiceErrorKind::Storage, "storage: the crawl file is locked"},
       "Fehler in der Crawl-Datei: the crawl file is locked"},
      {"de", ServiceError::network("timed out"), "Netzwerkfehler: timed out"},
      {"de", ServiceError::config("bad profile"), "Konfigurationsfehler: bad profile"},
      {"de", ServiceError::render("no browser"), "Fehler beim Rendern: no browser"},
      {"de", ServiceError::plugin("boom"), "Plug-in-Fehler: boom"},
      {"de", ServiceError::internal("oops"), "Interner Fehler: oops"},
      {"de", ServiceError::io("disk"), "Dateifehler: disk"},
  };
  // The rows switch between languages and a locale stays set until the next call, so it is set
  // anew for each row. The message is printed on failure because all rows share one expectation.
  for (const auto& c : cases) {
    set_current_locale(c.locale);
    EXPECT_EQ(service_error_text(c.error), c.shown) << c.error.message;
  }
  set_current_locale("de");
  EXPECT_EQ(no_crawl_open_text(),
            "Kein Crawl geöffnet. Starten Sie einen Crawl oder öffnen Sie einen aus dem Verlauf.");
  set_current_locale("en");
  // Ties the English table entry to the constant kNoCrawlOpen: changing the wording of one without
  // the other fails here.
  EXPECT_EQ(no_crawl_open_text(), kNoCrawlOpen);
}

// Covers the three ways through settings_not_saved_text: the failed path is the settings file, it
// is another path, or there is no system error at all.
TEST(ServiceErrorText, ASettingsFileThatCannotBeWrittenIsNamedWithItsCause) {
  register_translations();
  set_current_locale("de");
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  // The error's path equals the file being saved, which selects the sentence that also says the
  // setting stays as it was.
  EXPECT_EQ(settings_not_saved_text(ServiceError::from_io(denied, "/d/settings.json"), "/d/settings.json"),
            "Die Einstellungen konnten nicht in /d/settings.json gespeichert werden: keine Berechtigung. Die "
            "Einstellung bleibt, wie sie war.");
  // Another folder's failure (a new data folder) names that folder, not the settings.
  EXPECT_EQ(settings_not_saved_text(ServiceError::from_io(std::make_error_code(std::errc::not_a_directory), "/d/f"),
                                    "/d/settings.json"),
            "/d/f konnte nicht verwendet werden: kein Ordner");
  // A refused value carries no system error, so the settings file is not mentioned and the text is
  // that of the InvalidInput kind.
  EXPECT_EQ(settings_not_saved_text(ServiceError::invalid_input("MCP port must be between 1 and 65535"),
                                    "/d/settings.json"),
            "Nicht angenommen: MCP port must be between 1 and 65535");
  // The locale outlives the test, so it is put back to English for whatever runs next in the same
  // process.
  set_current_locale("en");
}

// What the service hands the window as records (a notice's kind, a refusal's
// reason, an analysis phase, a file the system refused) is worded through
// the tables alone: in the keys-only locale no English is left.
TEST(ServiceErrorText, TheServicesRecordsAreWordedThroughTheTablesAlone) {
  register_translations();
  // In this locale a translated text comes out as its key, so text that bypassed the tables can be
  // told from text that went through them.
  set_current_locale("xx-keys");
  // One or more words of lowercase letters, digits, underscores and dots, with single spaces
  // between them. A path fails on its slash, an ordinary sentence on its capital letter or colon.
  const std::regex keys_only("[a-z0-9_.]+( [a-z0-9_.]+)*");
  auto notice = [](service::NoticeKind kind, std::optional<ServiceError> cause) {
    service::Notice n;
    n.kind = kind;
    n.subject = "20261230-101010-shop";
    n.cause = std::move(cause);
    // Read from n.cause, because `cause` has been moved from by now.
    n.error = n.cause.has_value();
    return n;
  };
  const std::error_code full = std::make_error_code(std::errc::no_space_on_device);
  // The English ending and the path in this message would both break the pattern if
  // file_error_text passed the message on. It uses the code and the path it is given instead.
  core::CoreError write_failed = core::CoreError::io("cannot write /x/a.csv: No space left on device", full);
  // The notices and errors are worded while the table is built, so the keys-only locale has to be
  // set before this point.
  const struct {
    const char* what;
    std::string text;
  } texts[] = {
      {"crawl failed", notice_text(notice(service::NoticeKind::crawl_failed, ServiceError::internal("boom")))},
      {"browser installed", notice_text(notice(service::NoticeKind::browser_installed, std::nullopt))},
      {"browser failed", notice_text(notice(service::NoticeKind::browser_install_failed,
                                            ServiceError::from_io(full, "/data/chrome")))},
      {"pause failed", notice_text(notice(service::NoticeKind::control_failed,
                                          ServiceError::from_io(full, "/data/crawls/x.quarnel")))},
      {"name unusable", service_error_text(ServiceError::invalid_input("the new name is empty")
                                               .with_reason(service::ServiceErrorReason::name_unusable))},
      {"name taken", service_error_text(ServiceError::conflict("/c/x.quarnel already exists")
                                            .with_reason(service::ServiceErrorReason::name_taken, "/c/x.quarnel"))},
      {"name reserved", service_error_text(ServiceError::invalid_input("'con' is a name the system keeps")
                                               .with_reason(service::ServiceErrorReason::name_reserved, "con.quarnel"))},
      {"an export refused", file_error_text(write_failed, "/x/a.csv")},
  };
  // regex_match needs the whole text to fit; a search would be content with one key in the middle
  // of an English sentence. EXPECT lets the remaining rows run after a failure.
  for (const auto& t : texts) EXPECT_TRUE(std::regex_match(t.text, keys_only)) << t.what << ": " << t.text;
  set_current_locale("ja");
  // The same error as above, now in a real language, shows that path and cause do reach the
  // sentence.
  EXPECT_EQ(file_error_text(write_failed, "/x/a.csv"), "/x/a.csv を使用できませんでした: ディスクがいっぱいです");
  // internal("boom") has no crawl cause code, so crawl_failure_text returns nothing and the notice
  // falls back to the message.
  EXPECT_EQ(notice_text(notice(service::NoticeKind::crawl_failed, ServiceError::internal("boom"))),
            "クロールに失敗しました: boom");
  set_current_locale("en");
}

// A crawl's failure reads by its cause code in the window's language, not as
// the engine's English sentence, with the system's reason where known.
TEST(ServiceErrorText, AFailedCrawlIsSaidByItsCause) {
  register_translations();
  using R = service::ServiceErrorReason;
  // Builds a crawl_failed notice that differs between rows in reason and system error alone. Kind
  // and message stay the same, so a difference in the shown text comes from those two. The default
  // error_code is zero, which tests as false and adds no system reason.
  const auto failed = [](R reason, std::error_code system = {}) {
    // None of this sentence may appear in the expected texts: a known reason takes its place.
    ServiceError error(service::ServiceErrorKind::Storage, "flushing the store failed: storage: disk I/O error");
    error.reason = reason;
    error.system_error = system;
    service::Notice n;
    n.kind = service::NoticeKind::crawl_failed;
    n.subject = "20261230-101010-shop";
    n.cause = std::move(error);
    n.error = true;
    return notice_text(n);
  };
  // The first row has a system error and so ends in a second part after a colon, the full disk.
  // The others stop after the cause.
  const struct {
    const char* locale;
    R reason;
    std::error_code system;
    const char* shown;
  } cases[] = {
      {"ja", R::crawl_storage_failed, std::make_error_code(std::errc::no_space_on_device),
       "クロールに失敗しました: データを保存できませんでした: ディスクがいっぱいです"},
      {"ja", R::crawl_file_lost, {}, "クロールに失敗しました: 実行中にファイルが移動または削除されました"},
      {"de", R::crawl_worker_failed, {}, "Crawl fehlgeschlagen: der Crawler hat bei einem internen Fehler angehalten"},
      {"en", R::crawl_analysis_failed, {}, "Crawl failed: the analysis after the crawl failed"},
  };
  for (const auto& c : cases) {
    set_current_locale(c.locale);
    // The cause is checked inside the whole notice, so this also covers how notice_text puts it
    // into the crawl_failed sentence.
    EXPECT_EQ(failed(c.reason, c.system), c.shown);
  }
  set_current_locale("en");
}

// Why the managed browser could not be installed or started reads by its
// cause in the window's language, in the notice, the settings card and the
// system notification alike; an error without a cause keeps its own text.
TEST(ServiceErrorText, ABrowserFailureIsSaidByItsCause) {
  // Checks the same causes by two routes: browser_failure_or_message, and a browser_install_failed
  // notice, which goes through service_error_text.
  register_translations();
  using R = service::ServiceErrorReason;
  // The message mentions HTTP 404 whatever the arguments are, while the status is a field of its
  // own. A row with status 0 therefore shows that the number is not picked out of the message: the
  // text falls back to the message as a whole.
  const auto error = [](R reason, std::uint16_t status = 0) {
    ServiceError e = ServiceError::render("download failed: https://dl.test/chrome.zip: HTTP 404 Not Found");
    e.reason = reason;
    e.http_status = status;
    return e;
  };
  const struct {
    const char* locale;
    ServiceError error;
    const char* shown;
  } cases[] = {
      {"ja", error(R::browser_download_status, 404), "ブラウザーのダウンロードサーバーがステータス 404 で応答しました"},
      {"ja", error(R::browser_unreachable), "ブラウザーのダウンロードサーバーに接続できませんでした。ネットワーク接続を確認してください"},
      {"de", error(R::browser_download_corrupt),
       "Der heruntergeladene Browser stimmte nicht mit seiner Prüfsumme überein und wurde nicht installiert: Versuchen "
       "Sie es erneut"},
      {"de", error(R::browser_launch_failed), "Der Browser konnte nicht gestartet werden"},
      {"ja", error(R::browser_unsupported_platform),
       "このシステム用の管理ブラウザーはありません。Chrome または Chromium をご自身でインストールしてください"},
      // Without a cause, or a status, the layer's own text.
      {"ja", error(R::unspecified), "download failed: https://dl.test/chrome.zip: HTTP 404 Not Found"},
      {"ja", error(R::browser_download_status, 0), "download failed: https://dl.test/chrome.zip: HTTP 404 Not Found"},
  };
  for (const auto& c : cases) {
    // Stops the test if the locale is not accepted, since the texts would then be compared in the
    // wrong language.
    ASSERT_TRUE(set_current_locale(c.locale));
    EXPECT_EQ(browser_failure_or_message(c.error), c.shown) << c.locale;
    service::Notice n;
    n.kind = service::NoticeKind::browser_install_failed;
    // The same error is reused as the notice's cause, so both routes are held to one expected
    // text.
    n.cause = c.error;
    n.error = true;
    const std::string notice = notice_text(n);
    // Tells the two sorts of rows apart: those with a browser cause that can be worded, and those
    // that fall back to the message.
    if (browser_failure_text(c.error)) {
      // With a cause the same sentence closes the notice, after the words saying that the
      // installation failed.
      EXPECT_TRUE(notice.ends_with(c.shown)) << notice;
    } else {
      // Without one, service_error_text puts the message into the sentence for its kind, which the
      // notice wraps once more, so the check is just that the message is in there somewhere.
      EXPECT_NE(notice.find(c.shown), std::string::npos) << notice;
    }
  }
  // A file the system refused names the file and its cause.
  set_current_locale("ja");
  // The kind is Render and the message is English, yet neither may show: with no browser cause,
  // the system error and the path together lead to the file sentence. If either were missing,
  // browser_failure_or_message would return this message as it stands.
  ServiceError refused = ServiceError::render("io: /data/chromium/downloads: Permission denied");
  refused.system_error = std::make_error_code(std::errc::permission_denied);
  refused.path = "/data/chromium/downloads";
  EXPECT_EQ(browser_failure_or_message(refused), "/data/chromium/downloads を使用できませんでした: アクセス権がありません");
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app
