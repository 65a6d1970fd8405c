// new Set(args) with 3 items
const args = [1, 2, 3];
let n = 0;
for (let i = 0; i < 300000; i++) n += new Set(args).size;
n;
