// default sort() of 200k short strings
const a = [];
let x = 12345;
for (let i = 0; i < 200000; i++) { x = (x * 1103515245 + 12345) % 2147483648; a.push('k' + (x % 100000)); }
a.sort();
a[0] + a[a.length - 1];
