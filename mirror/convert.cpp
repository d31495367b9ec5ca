// The convert-links pass over the saved documents, on the blocking pool.
// A document is rewritten over its own name, with its downloaded text
// first kept beside it in an undo copy ("<name>.quarnel-tmp"): a run
// stopped at any moment leaves every document whole, either converted and
// recorded as such, or as downloaded, or (mid-write) with its undo copy
// beside it, which the next run puts back before anything reads the
// document (restore_undo_copies). The undo copies of a batch go once the
// state file records its documents as converted. A document converted
// before is rewritten again only from its ".orig" backup, never from its
// converted text.
#include <sys/stat.h>

#include "core/async/blocking_pool.h"
#include "mirror/in_place.h"
#include "mirror/run_state.h"

namespace quarnel::mirror {

std::string undo_copy_path(std::string_view document_path) {
  return std::string(document_path) + std::string(kUndoSuffix);
}

ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, const ConvertInput& input) {
  return convert_documents(folder, input.documents, input.targets, input.backup_converted);
}

ConvertResult convert_documents(const core::fs::ConfinedFolder& folder, std::span<const FilePtr> documents,
                                const LinkTargets& targets, bool backup_converted) {
  ConvertResult result;
  for (const FilePtr& ptr : documents) {
    const FileEntry& document = *ptr;
    const std::string backup = document.path + ".orig";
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
    auto rewritten =
        rewrite_links(*source, document.kind, *url, document.path, document.charset, targets);
    if (!rewritten) continue;
    auto fd = folder.open_file(document.path, O_WRONLY);
    if (!fd) continue;
    struct stat before {};
    const bool timed = ::fstat(fd->get(), &before) == 0;
    std::optional<std::string> undo;
    if (!document.converted) {
      if (backup_converted) (void)folder.write_file(backup, *source);
      // Without its undo copy the document is not touched.
      undo = undo_copy_path(document.path);
      if (!folder.write_file(*undo, *source)) {
        (void)folder.remove_file(*undo);
        continue;
      }
    }
    const std::string shown = folder.path_of(document.path).string();
    if (overwrite_file(fd->get(), *rewritten, shown)) {
      // Put the downloaded text back; the undo copy stays when that fails too.
      if (!overwrite_file(fd->get(), *source, shown) && undo) (void)folder.remove_file(*undo);
      continue;
    }
    if (timed) {
      stamp_file(fd->get(), std::chrono::system_clock::time_point(
                                std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                    std::chrono::seconds(before.st_mtim.tv_sec) +
                                    std::chrono::nanoseconds(before.st_mtim.tv_nsec))));
    }
    fd->reset();
    result.converted.push_back({document.url, rewritten->size()});
    if (undo) result.undo.push_back(std::move(*undo));
  }
  return result;
}

void restore_undo_copies(const core::fs::ConfinedFolder& folder, std::vector<FileEntry>& files) {
  for (const FileEntry& entry : files) {
    if (entry.kind == FileKind::other) continue;
    const std::string undo = undo_copy_path(entry.path);
    auto status = folder.status(undo);
    if (!status || !*status || !(*status)->regular) continue;
    // A whole copy of a document not yet recorded as converted is its text
    // as downloaded; any other (cut short, or of a converted document) goes.
    if (!entry.converted && (*status)->size == entry.size) {
      if (folder.rename(undo, entry.path)) continue;
    }
    (void)folder.remove_file(undo);
  }
}

}  // namespace quarnel::mirror
