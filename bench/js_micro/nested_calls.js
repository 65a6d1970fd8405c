// f(i, f(s, i))
function f(a, b) { return (a + b) & 1023; }
let s = 0;
for (let i = 0; i < 500000; i++) s = f(i, f(s, i));
s;
