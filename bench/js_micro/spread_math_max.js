// Math.max(...a) with 4 items
const a = [3, 9, 1, 4];
let s = 0;
for (let i = 0; i < 500000; i++) s += Math.max(...a);
s;
