/*
 * Turns one space-separated string of words per language into a table of hash sets, so that a
 * look-up costs one hash instead of a scan. The source strings are compile-time constants, and the
 * splitting runs at the first call of the accessor, which then hands out the same table by
 * reference. Position in the table follows position in the constant array, and callers may index
 * by it, so a new language belongs at the end unless those callers change too. Words are stored
 * byte for byte as written, with no folding, so an entry with a capital would not match
 * lower-cased page text.
 */
#include "analysis/stop_words.h"

#include <utility>

namespace quarnel::analysis {
namespace {

// clang-format off
constexpr std::pair<std::string_view, std::string_view> kLists[] = {
  {"en", "a about above after again against all am an and any are aren't as at be because been before being below between both but by can can't cannot could couldn't did didn't do does doesn't doing don't down during each few for from further had hadn't has hasn't have haven't having he he'd he'll he's her here here's hers herself him himself his how how's i i'd i'll i'm i've if in into is isn't it it's its itself let's me more most mustn't my myself no nor not of off on once only or other ought our ours ourselves out over own same shan't she she'd she'll she's should shouldn't so some such than that that's the their theirs them themselves then there there's these they they'd they'll they're they've this those through to too under until up very was wasn't we we'd we'll we're we've were weren't what what's when when's where where's which while who who's whom why why's with won't would wouldn't you you'd you'll you're you've your yours yourself yourselves s t"},
  {"it", "a ad al allo alla alle agli ai anche che chi ci come con contro cui da dal dallo dalla dalle dagli dai degli dei del dello della delle di dove e ed è era essere gli ha hanno ho i il in io la le lei lo loro lui ma me mi mia mie miei mio ne nei nel nella nelle negli nello non noi nostra nostre nostri nostro o per perché più quale quali quando quanto quella quelle quelli quello questa queste questi questo se si sia sono su sua sue suoi suo sul sulla sulle sugli sui sullo te ti tra fra tu tua tue tuoi tuo tutti tutto un una uno vi voi vostra vostre vostri vostro l' un' dell' all' nell' sull' dall'"},
  {"fr", "a à au aux avec ce ces cet cette dans de des du elle elles en est et être il ils je j' l' la le les leur leurs lui ma mais me même mes moi mon ne nos notre nous on ou où par pas pour qu' que quel quelle quelles quels qui sa se ses si son sur ta te tes toi ton tu un une vos votre vous y d' c' s' n' m' t' qu aux entre sans sous très plus comme aussi ainsi donc car"},
  {"de", "aber alle als also am an auch auf aus bei bin bis bist da damit dann das dass daß dein deine dem den der des dich die dies diese dieser dieses dir doch dort du durch ein eine einem einen einer eines er es euch euer für hat hatte hier ich ihm ihn ihr ihre im in ist ja jede jeder kann kein keine mein meine mich mir mit nach nicht noch nur oder ohne sehr sein seine sich sie sind so über um und uns unser unter von vor war was weil wenn wer wie wir wird wo zu zum zur"},
  {"es", "a al algo ante como con contra cual cuando de del desde donde e el ella ellas ellos en entre era es esa esas ese eso esos esta estas este esto estos fue ha han hasta hay la las le les lo los más mi mis mucho muy ni no nos nosotros o os otra otro para pero por porque que quien se sea sin sobre su sus también tu tus un una uno unos y ya yo"},
  {"pt", "a ao aos as até com como da das de dela dele deles do dos e é ela elas ele eles em entre era essa esse esta este eu foi há isso isto já mais mas me meu minha muito na nas não nem no nos nós o os ou para pela pelas pelo pelos por qual quando que quem se sem seu sua são também te tem um uma uns você vocês à às"},
  {"nl", "aan al als bij dat de den der deze die dit door dus een en er geen had heb heeft hem het hier hij hoe haar ik in is je kan maar me mij met mijn na naar niet nog nu of om omdat onder ons ook op over reeds te tot u uit van veel voor want waren was wat we wel wij zal ze zei zelf zich zij zijn zo zou"},
  {"pl", "a aby ale am bardzo bez bo by być był była było były co czy dla do gdy go i ich ja jak jako je jego jej jest już ku która które który lub ma mi mnie mogą może my na nad nam nas nie nim niż o od oraz po pod ponad przed przez przy się są ta tak także tam te ten to tu ty tylko u w we wiele wszystko z za ze że"},
  {"tr", "acaba ama ancak artık bana ben beni benim bir biz bu çok çünkü da daha de değil diye en gibi hem hep hepsi her için ile ise kadar ki kim mi mı mu mü ne neden nerede nasıl o sanki siz şey şu ve veya ya yani"},
};
// clang-format on

StopWordTable build_table() {
  StopWordTable table;
  for (const auto& [code, text] : kLists) {
    // The code stays a view into a string literal, which lives as long as the program, so the list
    // can keep it without owning a copy.
    StopWordList list{code, {}};
    std::size_t pos = 0;
    while (pos < text.size()) {
      // After the last word find gives npos, and the clamp to the text's size makes that word end
      // at the end of the text.
      const std::size_t end = std::min(text.find(' ', pos), text.size());
      // The test drops the empty word that two spaces in a row would give. The set drops repeats,
      // such as "aux", which stands twice in the French text.
      if (end > pos) list.words.emplace(text.substr(pos, end - pos));
      // Steps over the space. For "a al" the words are [0,1) and [2,4); pos then becomes 5, past
      // the size of 4, and the loop ends.
      pos = end + 1;
    }
    table.push_back(std::move(list));
  }
  return table;
}

}  // namespace

const StopWordTable& stop_word_table() {
  // Initialisation of a local static is thread-safe, so concurrent first callers wait for one
  // build. The reference stays valid until static destruction at program exit.
  static const StopWordTable table = build_table();
  return table;
}

}  // namespace quarnel::analysis
