let name = "world";
let n = 3;
let nested = `outer ${ `inner ${name} ${n * 2}` } done`;
let multi = `line one
line two ${ [1, 2, 3].len() } and `` a backtick`;
let chars = [];
for c in nested { if c == 'o' { chars.push(c); } }
[nested, multi, chars.len()]
