// f(...args) with 3 items
function f(a, b, c) { return a + b + c; }
const args = [1, 2, 3];
let s = 0;
for (let i = 0; i < 500000; i++) s += f(...args);
s;
