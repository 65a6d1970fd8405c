// t = o.m(yield t, i) in a generator
const o = { m(a, b) { return (a | 0) + b; } };
function* g() { let t = 0; for (let i = 0; i < 300000; i++) t = o.m(yield t, i) & 1023; return t; }
const it = g();
let r = it.next(), n = 0;
while (!r.done) { r = it.next(n++ & 7); }
r.value;
