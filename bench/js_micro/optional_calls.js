// o.m?.(i), z?.m(i), o?.m(i)
const o = { m(x) { return x; } };
let z = null, s = 0;
for (let i = 0; i < 300000; i++) { s += o.m?.(i); s += z?.m(i) ?? 1; s += o?.m(i); }
s;
