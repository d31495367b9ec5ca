let s = "ab";
for i in 0..20 { s += s; }
let a = [];
loop { a.push(a.len()); }
