// The convert-links pass over the saved documents, on the blocking pool,
// one document after another. Each document is rewritten through a
// temporary file and a rename, so a failure at any step leaves it exactly
// as it was; a document converted before is rewritten again only from its
// ".orig" backup, never from its converted text.
#include "core/async/blocking_pool.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

std::vector<FileEntry> convert_documents(const core::fs::ConfinedFolder& folder,
                                         const ConvertInput& input) {
  std::vector<FileEntry> converted;
  for (const FileEntry& document : input.documents) {
    const std::string backup = document.path + ".orig";
    const std::string temporary = document.path + ".quarnel-tmp";
    std::string source_path = document.path;
    if (document.converted) {
      auto status = folder.status(backup);
      if (!status || !*status || !(*status)->regular) continue;
      source_path = backup;
    }
    auto source = folder.read_file(source_path);
    if (!source) continue;
    auto url = core::Url::parse(document.url);
    if (!url) continue;
    std::optional<std::chrono::system_clock::time_point> modified;
    if (auto status = folder.status(document.path); status && *status) modified = (*status)->modified;
    auto rewritten =
        rewrite_links(*source, document.kind, *url, document.path, document.charset, input.targets);
    if (!rewritten) continue;
    if (!document.converted && input.backup_converted) (void)folder.write_file(backup, *source);
    if (auto written = folder.write_file(temporary, *rewritten); !written) {
      (void)folder.remove_file(temporary);
      continue;
    }
    if (auto renamed = folder.rename(temporary, document.path); !renamed) {
      (void)folder.remove_file(temporary);
      continue;
    }
    if (modified) (void)folder.set_modified_time(document.path, *modified);
    FileEntry entry = document;
    entry.converted = true;
    entry.size = rewritten->size();
    converted.push_back(std::move(entry));
  }
  return converted;
}

}  // namespace quarnel::mirror
