let m = #{b: [1, 2], a: #{x: "y"}, "key with space": ()};
m.a.x += "z";
m.b.push(3);
m["new"] = m.keys();
let n = 0;
for k in m.keys() { if k in m { n += 1; } }
m.remove("b");
`${m} ${n} ${m.values().len()}`
