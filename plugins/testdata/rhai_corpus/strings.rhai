let s = "  Héllo, Wörld  ";
s.trim();
let parts = s.split(", ");
let out = [];
for p in parts { out.push(p.to_upper()); out.push(p.len()); }
let t = `${s}:${out}`;
t.replace("L", "l");
t.sub_string(2, 5) + t[-1] + t.index_of('W')
