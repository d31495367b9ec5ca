let a = 9223372036854775807;
let b = -9223372036854775808;
let x = [0x7f, 0b1010, 0o17, 1_000, 2 ** 10, 7 % 3, -7 / 2, 1 << 5, 255 >> 2, 5 & 3, 5 | 3, 5 ^ 3];
let f = [1.5 + 2, 10 / 4.0, 1e300 * 1e10, 0.1 + 0.2, floor(2.5), round(2.5), sqrt(16)];
try { a + 1 } catch (e) { x.push(e) }
try { b - 1 } catch (e) { x.push(e) }
[x, f, abs(-3), min(1, 2.5), parse_int("-12"), parse_float("3.25"), to_int(9.99)]
