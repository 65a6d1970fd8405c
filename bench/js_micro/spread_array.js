// [...args] with 3 items
const args = [1, 2, 3];
let n = 0;
for (let i = 0; i < 500000; i++) n += [...args].length;
n;
