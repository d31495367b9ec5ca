fn bump(by) { this.count += by; this.count }
let obj = #{count: 1, name: "x"};
obj.bump(2);
obj.bump(3);
let arr = [#{count: 0}];
arr[0].bump(5);
let o2 = #{v: 7, get: || this.v * 2};
[obj.count, arr[0].count, o2.get()]
