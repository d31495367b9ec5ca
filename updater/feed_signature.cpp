/*
 * Reads an Ed25519 public key from base64 text and verifies a manifest's detached signature with
 * it. parse_update_key() yields a key only if its 32 bytes encode a point on the curve, which
 * is_curve_point() works out with OpenSSL big numbers. verify_manifest_signature() does not repeat
 * that test, so keys should come from the parser. Malformed input and failed library calls give
 * false or an empty result.
 */
#include "updater/feed_signature.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "core/text/unicode.h"
#include "render/base64.h"

namespace quarnel::updater {
namespace {

// integral_constant turns the free function into a deleter type that converts to the function
// pointer when called, so no deleter has to be passed.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;
using Bn = Owned<BIGNUM, BN_free>;
using BnCtx = Owned<BN_CTX, BN_CTX_free>;
using Pkey = Owned<EVP_PKEY, EVP_PKEY_free>;
using MdCtx = Owned<EVP_MD_CTX, EVP_MD_CTX_free>;

// The text's bytes as base64; anything outside ASCII cannot decode, which is
// what reading the file as UTF-8 with replacement characters amounts to.
std::optional<std::string> decode(std::string_view text) {
  auto bytes = render::base64_decode(core::text::trim_white_space(text));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

bool is_curve_point(const std::array<std::uint8_t, 32>& encoded) {
  // y is the little-endian number without its top bit, which is x's sign.
  std::array<std::uint8_t, 32> big{};
  // The encoding is little-endian and BN_bin2bn() wants big-endian; big[0] is therefore
  // encoded[31], with the sign in its top bit.
  for (std::size_t i = 0; i < 32; ++i) big[i] = encoded[31 - i];
  const bool x_odd = (big[0] & 0x80) != 0;
  big[0] &= 0x7f;
  BnCtx ctx(BN_CTX_new());
  Bn p(BN_new()), y(BN_bin2bn(big.data(), 32, nullptr)), d(BN_new()), u(BN_new()), v(BN_new()), t(BN_new());
  if (!ctx || !p || !y || !d || !u || !v || !t) return false;
  // p = 2^255 - 19
  if (!BN_set_bit(p.get(), 255) || !BN_sub_word(p.get(), 19)) return false;
  // Refuses a second spelling of a small y: p + 1 fits in 255 bits and would otherwise mean the
  // same as 1.
  if (BN_cmp(y.get(), p.get()) >= 0) return false;
  // d = -121665 / 121666 mod p
  Bn num(BN_new()), den(BN_new());
  if (!num || !den || !BN_set_word(num.get(), 121665) || !BN_set_word(den.get(), 121666)) return false;
  if (!BN_mod_inverse(den.get(), den.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(d.get(), num.get(), den.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx.get())) return false;
  // x^2 = (y^2 - 1) / (d y^2 + 1)
  if (!BN_mod_sqr(t.get(), y.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_sub(u.get(), t.get(), BN_value_one(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(v.get(), d.get(), t.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_add(v.get(), v.get(), BN_value_one(), p.get(), ctx.get())) return false;
  if (!BN_mod_inverse(v.get(), v.get(), p.get(), ctx.get())) return false;
  if (!BN_mod_mul(t.get(), u.get(), v.get(), p.get(), ctx.get())) return false;
  // For y = 1 the fraction is 0 and so is x; with the sign bit set that encoding is refused.
  if (BN_is_zero(t.get())) return !x_odd;  // x = 0 has no negative
  // From here the sign no longer matters, since x and p - x are both roots; only the existence of
  // one counts.
  Bn x(BN_mod_sqrt(nullptr, t.get(), p.get(), ctx.get()));
  if (!x) {
    // A non-residue: no point. Its error must not reach the next TLS call.
    ERR_clear_error();
    return false;
  }
  Bn check(BN_new());
  if (!check || !BN_mod_sqr(check.get(), x.get(), p.get(), ctx.get())) return false;
  return BN_cmp(check.get(), t.get()) == 0;
}

std::optional<UpdateKey> parse_update_key(std::string_view text) {
  const auto bytes = decode(text);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  UpdateKey key;
  for (std::size_t i = 0; i < 32; ++i) key.bytes[i] = static_cast<std::uint8_t>((*bytes)[i]);
  if (!is_curve_point(key.bytes)) return std::nullopt;
  return key;
}

bool verify_manifest_signature(const UpdateKey& key, std::string_view manifest, std::string_view signature) {
  const auto bytes = decode(signature);
  if (!bytes || bytes->size() != 64) return false;
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.bytes.data(), key.bytes.size()));
  MdCtx md(EVP_MD_CTX_new());
  if (!pkey || !md) return false;
  // Ed25519 hashes internally, so no digest is named and the manifest goes in whole, byte for byte
  // as it was signed.
  if (EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Gives 1 for a good signature and 0 or a negative number otherwise, so anything but 1 is
  // refused.
  return EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                          reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size()) == 1;
}

}  // namespace quarnel::updater
