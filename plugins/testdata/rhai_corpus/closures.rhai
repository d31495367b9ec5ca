let total = 0;
let add = |x| total += x;
for i in 0..10 { add.call(i); }
let f = |a, b| a * b + total;
let g = f.curry(3);
fn apply(fp, v) { fp.call(v) }
apply(g, 4)
