fn fib(n) { if n < 2 { n } else { fib(n - 1) + fib(n - 2) } }
fn down(n) { if n == 0 { 0 } else { down(n - 1) } }
fn forever(n) { forever(n + 1) }
let a = fib(12);
let b = down(8);
a + b
