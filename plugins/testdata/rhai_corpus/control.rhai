let i = 0;
let r = loop {
  i += 1;
  if i % 3 == 0 { continue; }
  if i > 20 { break i * 2; }
};
do { i -= 1; } until i < 5;
while i > 0 { i -= 2; }
let v = if i < 0 { "neg" } else if i == 0 { "zero" } else { "pos" };
[r, i, v]
