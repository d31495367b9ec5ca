/*
 * Turns a State into compact JSON and puts it in a folder as the state file. Both write_state_json
 * overloads end in the same replace_file call with the text from state_json, which relies on the
 * record descriptions at the end for the field names. Those strings are the format on disk:
 * changing one changes what is written and what is looked for in files already saved. Redirects go
 * through a codec of their own that keeps them sorted.
 */
#include "mirror/state.h"

#include "mirror/paths.h"

namespace quarnel::mirror {

namespace json = core::json;

// The key is written first, so the writer must already be inside an open object. Values keep their
// order and duplicates, and an empty list still gives its key with an empty array.
void write_string_list_field(json::Writer& out, std::string_view key,
                             const std::vector<std::string>& values) {
  out.key(key);
  out.begin_array();
  for (const std::string& value : values) out.string(value);
  out.end_array();
}

std::string state_json(const State& state) {
  std::string text;
  // Only a starting capacity; longer states make the string grow.
  text.reserve(128);
  json::Writer out(text, json::Form::compact, json::FloatStyle::record);
  json::write_json(out, state);
  return text;
}

core::Result<void, core::CoreError> write_state_json(const State& state,
                                                     const core::fs::ConfinedFolder& folder) {
  // The whole text is built in memory before the folder is asked to replace anything, and the
  // outcome of the replacement goes back to the caller as it is.
  return folder.replace_file(kStateFileName, kStateTempFileName, state_json(state));
}

core::Result<void, core::CoreError> write_state_json(const State& state,
                                                     const std::filesystem::path& folder) {
  auto confined = core::fs::ConfinedFolder::open(folder);
  // A folder that cannot be opened ends the call here, before any JSON is built.
  if (!confined) return core::fail(std::move(confined).error());
  return write_state_json(state, *confined);
}

}  // namespace quarnel::mirror

namespace quarnel::core::json {

namespace {

// The redirects in ascending byte order of their keys, as std::map keeps them.
struct SortedMapCodec {
  using value_type = std::map<std::string, std::string>;
  static constexpr std::string_view expecting = "a map";
  static bool read(TextReader& in, value_type& out) {
    OrderedMap<std::string> map;
    // Reading into a local map first means a failed read leaves out as it was; it is cleared only
    // once the whole map has been read.
    if (!MapCodec<StringCodec>::read(in, map)) return false;
    out.clear();
    for (auto& [key, value] : map) out.insert_or_assign(key, value);
    return true;
  }
  // The same steps for a value that is already parsed. Keep the two in line, or the same redirects
  // could load differently depending on the reader.
  static bool read(ValueReader& in, const Value& v, value_type& out) {
    OrderedMap<std::string> map;
    if (!MapCodec<StringCodec>::read(in, v, map)) return false;
    out.clear();
    for (auto& [key, value] : map) out.insert_or_assign(key, value);
    return true;
  }
  static void write(Writer& out, const value_type& v) {
    out.begin_object();
    // Walking a std::map makes the output independent of the order in which redirects were added:
    // /b, /B, /a are written as /B, /a, /b, since capitals have lower byte values.
    for (const auto& [key, value] : v) {
      out.key(key);
      out.string(value);
    }
    out.end_object();
  }
};

}  // namespace

RecordDesc<mirror::FileEntry> JsonRecord<mirror::FileEntry>::describe() {
  using T = mirror::FileEntry;
  return RecordDesc<T>("FileEntry", {
                                        field<&T::url>("url"),
                                        field<&T::path>("path"),
                                        field<&T::kind>("kind"),
                                        field<&T::content_type>("content_type").defaulted(),
                                        field<&T::charset>("charset").defaulted(),
                                        field<&T::etag>("etag").defaulted(),
                                        field<&T::last_modified>("last_modified").defaulted(),
                                        field<&T::remote_size>("remote_size").defaulted(),
                                        field<&T::size>("size").defaulted(),
                                        field<&T::converted>("converted").defaulted(),
                                        field<&T::links>("links").defaulted(),
                                        field<&T::nofollow>("nofollow").defaulted(),
                                    });
}

RecordDesc<mirror::Item> JsonRecord<mirror::Item>::describe() {
  using T = mirror::Item;
  return RecordDesc<T>("Item", {
                                   field<&T::url>("url"),
                                   field<&T::depth>("depth"),
                                   field<&T::requisite>("requisite"),
                                   field<&T::referer>("referer").defaulted(),
                                   field<&T::traversal_only>("traversal_only").defaulted(),
                                   field<&T::seed>("seed").defaulted(),
                                   field<&T::referer_charset>("referer_charset").defaulted(),
                               });
}

// The redirects field names its codec explicitly, which is what ties it to the sorted form above;
// the other fields leave the choice to their type.
RecordDesc<mirror::State> JsonRecord<mirror::State>::describe() {
  using T = mirror::State;
  return RecordDesc<T>("State", {
                                    field<&T::version>("version"),
                                    field<&T::finished>("finished"),
                                    field<&T::seeds>("seeds"),
                                    field<&T::files>("files"),
                                    field<&T::redirects, SortedMapCodec>("redirects"),
                                    field<&T::queue>("queue"),
                                    field<&T::seen>("seen"),
                                    field<&T::bytes_downloaded>("bytes_downloaded").defaulted(),
                                });
}

}  // namespace quarnel::core::json
