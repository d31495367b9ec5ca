// Internal: the Encoding Standard's decoders for the CJK multi-byte
// encodings, appending UTF-8 to `out` with U+FFFD for each error.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::encoding_internal {

void decode_gb18030(std::string_view in, std::string& out);  // also GBK
void decode_big5(std::string_view in, std::string& out);
void decode_euc_jp(std::string_view in, std::string& out);
void decode_iso_2022_jp(std::string_view in, std::string& out);
void decode_shift_jis(std::string_view in, std::string& out);
void decode_euc_kr(std::string_view in, std::string& out);

}  // namespace quarnel::core::encoding_internal
