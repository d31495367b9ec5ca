fn risky(n) { if n > 2 { throw #{code: n}; } n }
let caught = [];
for n in 0..5 {
  try { caught.push(risky(n)); } catch (e) { caught.push(e.code * 10); }
}
try { 1 / 0 } catch (e) { caught.push(e) }
try { [1][5] } catch (e) { caught.push(type_of(e)) }
caught
