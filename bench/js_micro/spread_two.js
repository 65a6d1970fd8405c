// [...a, ...b, i]
const a = [1, 2, 3], b = [4, 5];
let n = 0;
for (let i = 0; i < 300000; i++) n += [...a, ...b, i].length;
n;
