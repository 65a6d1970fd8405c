// r.toString() of a 1 KiB pattern
const r = new RegExp('a/b'.repeat(341) + 'c', 'g');
let n = 0;
for (let i = 0; i < 100000; i++) n += r.toString().length;
n;
