let a = [];
for i in 0..5000 { a = [a]; }
let m = #{};
for i in 0..100 { m = #{inner: m}; }
`${a.len()} ${m.len()}` + a.to_string().len()
