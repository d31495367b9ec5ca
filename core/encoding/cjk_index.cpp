/*
 * Builds the pointer to code point tables for the CJK encodings by running ICU over each pointer,
 * so the full tables need not be stored. A request in cjk_index picks a source row, whose function
 * turns a pointer into the bytes of its character; build feeds those bytes to ICU, filters the
 * result and then lays the corrections over it. The finished vector lives in a static, and callers
 * get a view of it. Four-byte gb18030 pointers take another path: they are computed from a short
 * list of runs by binary search, without ICU.
 */
#include "core/encoding/cjk_index.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <vector>

namespace quarnel::core::encoding_internal {
namespace {

// Serves two kinds of table. In the correction lists an entry replaces one pointer's result, so
// their order doesn't matter. In kGb18030Ranges an entry opens a run that lasts until the next
// entry's pointer, so that list must stay sorted by pointer for the binary search.
struct Correction {
  uint32_t pointer;
  uint32_t code_point;  // 0: no entry
};

// Big5: entries ICU's Big5-HKSCS (2008) lacks or has in the Private Use Area.
constexpr Correction kBig5Corrections[] = {
    {1008, 0x9F97},  {1016, 0x9F96},  {1099, 0x31C0},  {1100, 0x31C1},  {1101, 0x31C2},
    {1102, 0x31C3},  {1103, 0x31C4},  {1105, 0x31C5},  {1108, 0x31C6},  {1109, 0x31C7},
    {1112, 0x31C8},  {1114, 0x31C9},  {1115, 0x31CA},  {1116, 0x31CB},  {1117, 0x31CC},
    {1119, 0x31CD},  {1120, 0x31CE},  {1170, 0x23DA},  {1171, 0x23DB},  {1730, 0x9FA6},
    {1772, 0x9FA7},  {1779, 0x9FA8},  {1812, 0x9FA9},  {1814, 0x9FAA},  {1816, 0x9FAB},
    {1821, 0x9FAC},  {1844, 0x9FAD},  {1845, 0x9FAE},  {1847, 0x9FAF},  {1866, 0x9FB2},
    {1892, 0x9FB3},  {2082, 0x7BB8},  {2088, 0x7C06},  {2103, 0x7CCE},  {2114, 0x7DD2},
    {2123, 0x7E1D},  {2148, 0x8005},  {2151, 0x8028},  {2221, 0x83C1},  {2239, 0x84A8},
    {2244, 0x840F},  {2303, 0x89A6},  {2304, 0x89A9},  {2354, 0x8D77},  {2400, 0x90FD},
    {2413, 0x92B9},  {2477, 0x975C},  {2498, 0x97FF},  {2605, 0x9F16},  {2673, 0x8503},
    {2746, 0x5159},  {2747, 0x515B},  {2748, 0x515D},  {2749, 0x515E},  {2771, 0x936E},
    {2780, 0x7479},  {2990, 0x6D67},  {3087, 0x799B},  {3259, 0x9097},  {3301, 0x975D},
    {3436, 0x701E},  {3451, 0x5B28},  {4136, 0x7201},  {4138, 0x77D7},  {4141, 0x7E87},
    {4182, 0x99D6},  {4206, 0x91D4},  {4220, 0x60DE},  {4230, 0x6FB6},  {4241, 0x8F36},
    {4258, 0x4FBB},  {4273, 0x71DF},  {4279, 0x9104},  {4282, 0x9DF0},  {4294, 0x83CF},
    {4329, 0x5C10},  {4330, 0x79E3},  {4349, 0x5A67},  {4419, 0x8F0B},  {4422, 0x7B51},
    {4494, 0x62D0},  {4624, 0x6062},  {4694, 0x75F9},  {4708, 0x6C4A},  {4742, 0x9B2E},
    {4748, 0x9F17},  {4815, 0x50ED},  {4828, 0x5F0C},  {4902, 0x880F},  {4922, 0x62CE},
    {4982, 0x7468},  {4992, 0x7162},  {4997, 0x7250},  {5432, 0x2400},  {5433, 0x2401},
    {5434, 0x2402},  {5435, 0x2403},  {5436, 0x2404},  {5437, 0x2405},  {5438, 0x2406},
    {5439, 0x2407},  {5440, 0x2408},  {5441, 0x2409},  {5442, 0x240A},  {5443, 0x240B},
    {5444, 0x240C},  {5445, 0x240D},  {5446, 0x240E},  {5447, 0x240F},  {5448, 0x2410},
    {5449, 0x2411},  {5450, 0x2412},  {5451, 0x2413},  {5452, 0x2414},  {5453, 0x2415},
    {5454, 0x2416},  {5455, 0x2417},  {5456, 0x2418},  {5457, 0x2419},  {5458, 0x241A},
    {5459, 0x241B},  {5460, 0x241C},  {5461, 0x241D},  {5462, 0x241E},  {5463, 0x241F},
    {5464, 0x2421},  {10942, 0x5EF4}, {10946, 0x65E0}, {10948, 0x7676}, {10950, 0x96B6},
    {10957, 0x3003}, {10958, 0x4EDD}, {11204, 0x31CF}, {11210, 0x9FB0}, {11212, 0x9FB1},
    {19028, 0x5029}, {19035, 0x507D}, {19088, 0x5305}, {19096, 0x5344}, {19112, 0x537F},
    {19162, 0x5605}, {19240, 0x5A77}, {19299, 0x5E75}, {19305, 0x5ED0}, {19326, 0x5F58},
    {19355, 0x60A4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675E}, {19553, 0x6C9C},
    {19554, 0x6E1D}, {19557, 0x6E2F}, {19611, 0x716E}, {19643, 0x732A}, {19672, 0x745C},
    {19697, 0x74E9}, {19748, 0x7809},
};

// gb18030: pointer 6555 and the GB18030-2022 moves out of the Private Use Area,
// which ICU 72 predates.
constexpr Correction kGb18030Corrections[] = {
    {6555, 0x3000},  {7182, 0xFE10},  {7183, 0xFE12},  {7184, 0xFE11},  {7185, 0xFE13},
    {7186, 0xFE14},  {7187, 0xFE15},  {7188, 0xFE16},  {7201, 0xFE17},  {7202, 0xFE18},
    {7208, 0xFE19},  {23775, 0x9FB4}, {23783, 0x9FB5}, {23788, 0x9FB6}, {23789, 0x9FB7},
    {23795, 0x9FB8}, {23812, 0x9FB9}, {23829, 0x9FBA}, {23845, 0x9FBB},
};

// index-gb18030-ranges: (pointer, code point) where each linear run starts.
constexpr Correction kGb18030Ranges[] = {
    {0, 0x80},       {36, 0xA5},        {38, 0xA9},      {45, 0xB2},      {50, 0xB8},
    {81, 0xD8},      {89, 0xE2},        {95, 0xEB},      {96, 0xEE},      {100, 0xF4},
    {103, 0xF8},     {104, 0xFB},       {105, 0xFD},     {109, 0x102},    {126, 0x114},
    {133, 0x11C},    {148, 0x12C},      {172, 0x145},    {175, 0x149},    {179, 0x14E},
    {208, 0x16C},    {306, 0x1CF},      {307, 0x1D1},    {308, 0x1D3},    {309, 0x1D5},
    {310, 0x1D7},    {311, 0x1D9},      {312, 0x1DB},    {313, 0x1DD},    {341, 0x1FA},
    {428, 0x252},    {443, 0x262},      {544, 0x2C8},    {545, 0x2CC},    {558, 0x2DA},
    {741, 0x3A2},    {742, 0x3AA},      {749, 0x3C2},    {750, 0x3CA},    {805, 0x402},
    {819, 0x450},    {820, 0x452},      {7922, 0x2011},  {7924, 0x2017},  {7925, 0x201A},
    {7927, 0x201E},  {7934, 0x2027},    {7943, 0x2031},  {7944, 0x2034},  {7945, 0x2036},
    {7950, 0x203C},  {8062, 0x20AD},    {8148, 0x2104},  {8149, 0x2106},  {8152, 0x210A},
    {8164, 0x2117},  {8174, 0x2122},    {8236, 0x216C},  {8240, 0x217A},  {8262, 0x2194},
    {8264, 0x219A},  {8374, 0x2209},    {8380, 0x2210},  {8381, 0x2212},  {8384, 0x2216},
    {8388, 0x221B},  {8390, 0x2221},    {8392, 0x2224},  {8393, 0x2226},  {8394, 0x222C},
    {8396, 0x222F},  {8401, 0x2238},    {8406, 0x223E},  {8416, 0x2249},  {8419, 0x224D},
    {8424, 0x2253},  {8437, 0x2262},    {8439, 0x2268},  {8445, 0x2270},  {8482, 0x2296},
    {8485, 0x229A},  {8496, 0x22A6},    {8521, 0x22C0},  {8603, 0x2313},  {8936, 0x246A},
    {8946, 0x249C},  {9046, 0x254C},    {9050, 0x2574},  {9063, 0x2590},  {9066, 0x2596},
    {9076, 0x25A2},  {9092, 0x25B4},    {9100, 0x25BE},  {9108, 0x25C8},  {9111, 0x25CC},
    {9113, 0x25D0},  {9131, 0x25E6},    {9162, 0x2607},  {9164, 0x260A},  {9218, 0x2641},
    {9219, 0x2643},  {11329, 0x2E82},   {11331, 0x2E85}, {11334, 0x2E89}, {11336, 0x2E8D},
    {11346, 0x2E98}, {11361, 0x2EA8},   {11363, 0x2EAB}, {11366, 0x2EAF}, {11370, 0x2EB4},
    {11372, 0x2EB8}, {11375, 0x2EBC},   {11389, 0x2ECB}, {11682, 0x2FFC}, {11686, 0x3004},
    {11687, 0x3018}, {11692, 0x301F},   {11694, 0x302A}, {11714, 0x303F}, {11716, 0x3094},
    {11723, 0x309F}, {11725, 0x30F7},   {11730, 0x30FF}, {11736, 0x312A}, {11982, 0x322A},
    {11989, 0x3232}, {12102, 0x32A4},   {12336, 0x3390}, {12348, 0x339F}, {12350, 0x33A2},
    {12384, 0x33C5}, {12393, 0x33CF},   {12395, 0x33D3}, {12397, 0x33D6}, {12510, 0x3448},
    {12553, 0x3474}, {12851, 0x359F},   {12962, 0x360F}, {12973, 0x361B}, {13738, 0x3919},
    {13823, 0x396F}, {13919, 0x39D1},   {13933, 0x39E0}, {14080, 0x3A74}, {14298, 0x3B4F},
    {14585, 0x3C6F}, {14698, 0x3CE1},   {15583, 0x4057}, {15847, 0x4160}, {16318, 0x4338},
    {16434, 0x43AD}, {16438, 0x43B2},   {16481, 0x43DE}, {16729, 0x44D7}, {17102, 0x464D},
    {17122, 0x4662}, {17315, 0x4724},   {17320, 0x472A}, {17402, 0x477D}, {17418, 0x478E},
    {17859, 0x4948}, {17909, 0x497B},   {17911, 0x497E}, {17915, 0x4984}, {17916, 0x4987},
    {17936, 0x499C}, {17939, 0x49A0},   {17961, 0x49B8}, {18664, 0x4C78}, {18703, 0x4CA4},
    {18814, 0x4D1A}, {18962, 0x4DAF},   {19043, 0x9FA6}, {33469, 0xE76C}, {33470, 0xE7C8},
    {33471, 0xE7E7}, {33484, 0xE815},   {33485, 0xE819}, {33490, 0xE81F}, {33497, 0xE827},
    {33501, 0xE82D}, {33505, 0xE833},   {33513, 0xE83C}, {33520, 0xE844}, {33536, 0xE856},
    {33550, 0xE865}, {37845, 0xF92D},   {37921, 0xF97A}, {37948, 0xF996}, {38029, 0xF9E8},
    {38038, 0xF9F2}, {38064, 0xFA10},   {38065, 0xFA12}, {38066, 0xFA15}, {38069, 0xFA19},
    {38075, 0xFA22}, {38076, 0xFA25},   {38078, 0xFA2A}, {39108, 0xFE32}, {39109, 0xFE45},
    {39113, 0xFE53}, {39114, 0xFE58},   {39115, 0xFE67}, {39116, 0xFE6C}, {39265, 0xFF5F},
    {39394, 0xFFE6}, {189000, 0x10000},
};

// jis0212: ICU's EUC-JP (JIS X 0212 part) has Roman numerals the index lacks.
constexpr Correction kJis0212Corrections[] = {
    {7708, 0}, {7709, 0}, {7710, 0}, {7711, 0}, {7712, 0}, {7713, 0}, {7714, 0},
    {7715, 0}, {7716, 0}, {7717, 0}, {7718, 0}, {7719, 0}, {7720, 0}, {7721, 0},
    {7722, 0}, {7723, 0}, {7724, 0}, {7725, 0}, {7726, 0}, {7727, 0}, {7730, 0},
};

// One row per index: how to get it out of ICU and what to change afterwards. The bytes function
// must give a sequence for each pointer below size, and at most four bytes, the buffer build
// passes it.
struct IndexSource {
  const char* converter;  // ICU's name for the encoding the index serves
  // Number of pointers, as lead bytes times trail bytes: 188 * 60 = 11280 for windows-31j, with
  // 188 trails to a lead.
  uint32_t size;
  // The bytes that the encoding's decoder turns into this pointer.
  int (*bytes)(uint32_t pointer, char* out);
  // ICU maps user-defined areas to the Private Use Area; the standard's
  // index has no entries there (gb18030's index does keep PUA entries).
  bool drop_private_use;
  // Each pointer listed must be below size, because build uses it directly as a subscript. Null
  // with a count of 0 leaves ICU's filtered result as it is.
  const Correction* corrections;
  size_t correction_count;
};

// Both bytes jump over a gap. Leads run 0x81..0x9F and go on at 0xE0; trails run 0x40..0x7E and go
// on at 0x80, leaving out 0x7F. Pointer 5828 is 31 * 188, so lead 31 becomes 0xE0 and trail 0
// becomes 0x40.
int shift_jis_bytes(uint32_t p, char* out) {
  uint32_t lead = p / 188, trail = p % 188;
  out[0] = char(lead < 0x1F ? lead + 0x81 : lead + 0xC1);
  out[1] = char(trail < 0x3F ? trail + 0x40 : trail + 0x41);
  return 2;
}
// 0x8F is the EUC-JP prefix that selects JIS X 0212; without it the two bytes after it would be
// read as JIS X 0208. Pointer 7708 is 82 * 94 + 0, which gives 0x8F 0xF3 0xA1.
int jis0212_bytes(uint32_t p, char* out) {
  out[0] = char(0x8F);
  out[1] = char(p / 94 + 0xA1);
  out[2] = char(p % 94 + 0xA1);
  return 3;
}
// Trails run straight from 0x41 to 0xFE with no gap, so some pointers name pairs that are no
// character, such as pointer 62 with trail 0x7F. Those depend on build leaving 0 where ICU reports
// an error.
int euc_kr_bytes(uint32_t p, char* out) {
  out[0] = char(p / 190 + 0x81);
  out[1] = char(p % 190 + 0x41);
  return 2;
}
// Covers the two-byte form only. Trails leave out 0x7F: 0..62 become 0x40..0x7E and 63..189 become
// 0x80..0xFE. Pointer 6555 is 34 * 190 + 95, which gives 0xA3 0xA0.
int gb18030_bytes(uint32_t p, char* out) {
  uint32_t trail = p % 190;
  out[0] = char(p / 190 + 0x81);
  out[1] = char(trail < 0x3F ? trail + 0x40 : trail + 0x41);
  return 2;
}
// The 157 trails are 63 from 0x40..0x7E and 94 from 0xA1..0xFE, hence the larger offset from trail
// 63 on: 63 + 0x62 = 0xA1. Pointer 1099 is 7 * 157, which gives 0x88 0x40.
int big5_bytes(uint32_t p, char* out) {
  uint32_t trail = p % 157;
  out[0] = char(p / 157 + 0x81);
  out[1] = char(trail < 0x3F ? trail + 0x40 : trail + 0x62);
  return 2;
}

// The enum value is the subscript, so the rows must keep the order of CjkIndex; a new enumerator
// needs its row at the same position.
const IndexSource& source(CjkIndex which) {
  static const IndexSource kSources[] = {
      // windows-31j is ICU's ibm-943_P15A-2003, the Windows code page 932 table.
      {"windows-31j", 188 * 60, shift_jis_bytes, true, nullptr, 0},
      {"EUC-JP", 94 * 94, jis0212_bytes, true, kJis0212Corrections, std::size(kJis0212Corrections)},
      {"windows-949", 190 * 126, euc_kr_bytes, true, nullptr, 0},
      {"gb18030", 190 * 126, gb18030_bytes, false, kGb18030Corrections,
       std::size(kGb18030Corrections)},
      // ibm-1375_P100-2008 is Big5-HKSCS:2008, which the standard's index follows.
      {"ibm-1375_P100-2008", 157 * 126, big5_bytes, true, kBig5Corrections,
       std::size(kBig5Corrections)},
  };
  return kSources[static_cast<int>(which)];
}

// Covers the area in the Basic Multilingual Plane and planes 15 and 16. The second test needs no
// upper bound, since a surrogate pair can't go past 0x10FFFF.
bool is_private_use(uint32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000;
}

// Asks ICU about one pointer at a time, so that a bad sequence can't shift or swallow the ones
// after it. Pointers that ICU rejects, or that the filters drop, keep the 0 they start with. If
// the converter doesn't open, the result holds the corrections alone.
std::vector<uint32_t> build(const IndexSource& s) {
  std::vector<uint32_t> index(s.size, 0);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(s.converter, &status);
  if (U_SUCCESS(status)) {
    // ICU's default callback substitutes U+FFFD for bad input and reports success, which would
    // look like a real entry. With the stop callback the call fails instead, and the pointer is
    // skipped.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (uint32_t p = 0; p < s.size; ++p) {
      char bytes[4];
      int n = s.bytes(p, bytes);
      UChar units[8];
      UChar* target = units;
      const char* source = bytes;
      // ICU functions do nothing when status already holds a failure, so the error of one pointer
      // must be cleared before the next. The reset likewise drops bytes and error state left in
      // the converter.
      status = U_ZERO_ERROR;
      ucnv_reset(cnv);
      // The true argument marks the end of input, so a sequence that still waits for more bytes is
      // reported as an error instead of being held back. The call moves target past the units it
      // wrote.
      ucnv_toUnicode(cnv, &target, units + 8, &source, bytes + n, nullptr, true, &status);
      if (U_FAILURE(status)) continue;
      uint32_t c = 0;
      ptrdiff_t len = target - units;
      // An entry holds a single code point, so only one plain unit or one surrogate pair counts.
      // Other output, such as a letter followed by a combining mark, leaves c at 0.
      if (len == 1 && !(units[0] >= 0xD800 && units[0] <= 0xDFFF)) {
        c = units[0];
      } else if (len == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 &&
                 units[1] <= 0xDFFF) {
        // Each surrogate carries ten bits: 0xD840 0xDC0B gives 0x10000 + (0x40 << 10) + 0x0B =
        // 0x2000B.
        c = 0x10000 + ((uint32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
      }
      // ICU decodes a few byte pairs to ASCII or controls; no index entry is ASCII.
      if (c < 0x80 || (s.drop_private_use && is_private_use(c))) c = 0;
      index[p] = c;
    }
    ucnv_close(cnv);
  }
  // Comes last so that a correction wins over both ICU's answer and the filters above. A code
  // point of 0 removes the entry.
  for (size_t i = 0; i < s.correction_count; ++i)
    index[s.corrections[i].pointer] = s.corrections[i].code_point;
  return index;
}

}  // namespace

// The span points into a static vector, so callers may keep it while the program runs and must not
// free it.
std::span<const uint32_t> cjk_index(CjkIndex which) {
  // Function-local statics: built once, thread-safe, only for encodings in use.
  switch (which) {
    // Each case needs a static of its own: a single one shared by the cases would keep the index
    // of whichever encoding was asked for first.
    case CjkIndex::kJis0208: {
      static const std::vector<uint32_t> index = build(source(which));
      return index;
    }
    case CjkIndex::kJis0212: {
      static const std::vector<uint32_t> index = build(source(which));
      return index;
    }
    case CjkIndex::kEucKr: {
      static const std::vector<uint32_t> index = build(source(which));
      return index;
    }
    case CjkIndex::kGb18030: {
      static const std::vector<uint32_t> index = build(source(which));
      return index;
    }
    case CjkIndex::kBig5: {
      static const std::vector<uint32_t> index = build(source(which));
      return index;
    }
  }
  // A value outside the enumerators gets an empty span.
  return {};
}

// Finds the run that holds the pointer and adds the distance from its start. Pointer 40 lies
// between the starts 38 and 45, so it gives 0xA9 + 2 = 0xAB.
uint32_t gb18030_ranges_code_point(uint32_t pointer) {
  // The last run below the gap starts at 39394 with 0xFFE6, so 39419 is 0xFFFF; the run from
  // 189000 ends at 1237575 with 0x10FFFF. Without this test, pointers in the gap would get code
  // points by counting on past 0xFFFF.
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
  // A single exception inside the run that starts at 820, which would otherwise give 0x1E3F.
  if (pointer == 7457) return 0xE7C7;
  // Yields the first run that starts after the pointer, or the end of the table for pointers from
  // 189000 on; the run wanted is the one before it.
  auto it = std::upper_bound(std::begin(kGb18030Ranges), std::end(kGb18030Ranges), pointer,
                             [](uint32_t p, const Correction& r) { return p < r.pointer; });
  --it;  // the first entry's pointer is 0, so there is always one at or below
  return it->code_point + (pointer - it->pointer);
}

// Hashing the pointer with its code point makes an entry that moved change the result, even though
// empty entries are skipped. Builds the index if this is its first use.
uint64_t cjk_index_checksum(CjkIndex which) {
  uint64_t h = 0xcbf29ce484222325ull;
  auto eat = [&](uint32_t v) {
    // Takes the low byte first by shifting, so the sum is the same on machines of either byte
    // order. The product is meant to wrap modulo 2^64.
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  };
  auto index = cjk_index(which);
  for (uint32_t p = 0; p < index.size(); ++p) {
    if (index[p] == 0) continue;
    eat(p);
    eat(index[p]);
  }
  return h;
}

}  // namespace quarnel::core::encoding_internal
