let words = "the quick brown fox jumps over the lazy dog the end".split(" ");
let counts = #{};
for w in words { if w in counts { counts[w] += 1; } else { counts[w] = 1; } }
let rows = [];
for k in counts.keys() { rows.push([k, counts[k]]); }
rows.sort(|a, b| if b[1] != a[1] { b[1] - a[1] } else if a[0] < b[0] { -1 } else { 1 });
let nums = [5, 3, 9, 1];
nums.sort();
[rows, nums, nums.filter(|x| x > 2).map(|x| x * x).reduce(|s, x| s + x, 0)]
