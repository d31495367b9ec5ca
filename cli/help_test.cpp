/*
 * Renders the short help of one made-up command and compares the whole text, so padding, section
 * order and built-in rows are checked together.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

namespace quarnel::cli {
namespace {

// Columns line up by characters, not bytes: "größe" is five wide.
TEST(Help, NonAsciiNamesAlignByCharacters) {
  CommandSpec command;
  command.about = "Measures";
  CommandSpec size;
  // Five characters but seven bytes in UTF-8: counted in bytes, "list" would be followed by five
  // spaces instead of three.
  size.name = "größe";
  size.about = "Sizes";
  CommandSpec list;
  list.name = "list";
  list.about = "Lists";
  command.subcommands = {size, list};
  ArgSpec street;
  street.id = "street";
  street.long_name = "straße";
  street.value_name = "STRASSE";
  street.help_text = "Street";
  command.args.push_back(std::move(street));
  ArgSpec place;
  place.id = "place";
  place.positional = true;
  place.value_name = "ORT";
  place.help_text = "Ort…";
  ArgSpec town;
  town.id = "town";
  town.positional = true;
  // "  [STÄDTE]" is ten wide and "  [ORT]" seven, hence the 10 - 7 + 2 = 5 spaces after the
  // latter.
  town.value_name = "STÄDTE";
  town.help_text = "Städte";
  command.args.push_back(std::move(place));
  command.args.push_back(std::move(town));
  // The defaults stay on, which is why the "help" and "--version" rows appear below without being
  // declared.
  HelpContext context;
  context.path = "tool";
  EXPECT_EQ(render_help(command, context, false),
            "Measures\n\n"
            "Usage: tool [OPTIONS] [ORT] [STÄDTE] <COMMAND>\n\n"
            "Commands:\n"
            "  größe  Sizes\n"
            "  list   Lists\n"
            "  help   Print this message or the help of the given subcommand(s)\n\n"
            "Arguments:\n"
            "  [ORT]     Ort…\n"
            "  [STÄDTE]  Städte\n\n"
            "Options:\n"
            "      --straße <STRASSE>  Street\n"
            "  -h, --help              Print help (see more with '--help')\n"
            "  -V, --version           Print version\n");
}

}  // namespace
}  // namespace quarnel::cli
