// b.push(...[i, 2, 3])
let n = 0;
for (let i = 0; i < 300000; i++) { const b = []; b.push(...[i, 2, 3]); n += b.length; }
n;
