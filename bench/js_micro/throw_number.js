// throw i, caught
let s = 0;
for (let i = 0; i < 1000000; i++) { try { throw i; } catch (e) { s += e; } }
s;
