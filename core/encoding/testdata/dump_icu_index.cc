// Prints ICU's decoding of every pointer of one Encoding Standard index as a
// JSON array (a code point, an array for several, null when unmapped), for
// `node generate_tables.js diff INDEX` to compare with the standard's. The
// differences are the corrections in ../cjk_index.cpp.
//
// Not part of the build (the build takes *.cpp):
//   g++ -std=c++20 dump_icu_index.cc -o /tmp/dump $(pkg-config --cflags --libs icu-uc)
//   /tmp/dump big5 ibm-1375_P100-2008 | node generate_tables.js diff big5
#include <unicode/ucnv.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> decode(UConverter* cnv, const std::string& bytes) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  UChar buf[16];
  UChar* target = buf;
  const char* source = bytes.data();
  status = U_ZERO_ERROR;
  ucnv_toUnicode(cnv, &target, buf + 16, &source, bytes.data() + bytes.size(), nullptr, true,
                 &status);
  std::vector<uint32_t> out;
  if (U_FAILURE(status)) return out;
  for (UChar* p = buf; p < target; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c < 0xDC00 && p + 1 < target) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
      ++p;
    }
    out.push_back(c);
  }
  return out;
}

// The bytes each index's decoder turns into `p`, as in ../cjk_index.cpp.
std::string bytes_for(const std::string& index, int p) {
  std::string b;
  if (index == "jis0208") {
    int l = p / 188, t = p % 188;
    b += char(l < 0x1F ? l + 0x81 : l + 0xC1);
    b += char(t < 0x3F ? t + 0x40 : t + 0x41);
  } else if (index == "jis0212") {
    b += char(0x8F);
    b += char(p / 94 + 0xA1);
    b += char(p % 94 + 0xA1);
  } else if (index == "euc-kr") {
    b += char(p / 190 + 0x81);
    b += char(p % 190 + 0x41);
  } else if (index == "gb18030") {
    int t = p % 190;
    b += char(p / 190 + 0x81);
    b += char(t < 0x3F ? t + 0x40 : t + 0x41);
  } else if (index == "big5") {
    int t = p % 157;
    b += char(p / 157 + 0x81);
    b += char(t < 0x3F ? t + 0x40 : t + 0x62);
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INDEX ICU-CONVERTER\n", argv[0]);
    return 2;
  }
  std::string index = argv[1];
  int size = index == "jis0208"   ? 188 * 60
             : index == "jis0212" ? 94 * 94
             : index == "big5"    ? 157 * 126
                                  : 190 * 126;
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(argv[2], &status);
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "ICU has no converter %s\n", argv[2]);
    return 1;
  }
  std::printf("[");
  for (int p = 0; p < size; ++p) {
    auto cps = decode(cnv, bytes_for(index, p));
    std::printf("%s", p ? "," : "");
    if (cps.empty()) {
      std::printf("null");
    } else if (cps.size() == 1) {
      std::printf("%u", cps[0]);
    } else {
      std::printf("[");
      for (size_t i = 0; i < cps.size(); ++i) std::printf("%s%u", i ? "," : "", cps[i]);
      std::printf("]");
    }
  }
  std::printf("]\n");
  ucnv_close(cnv);
}
