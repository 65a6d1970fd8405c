// r.source of a 64-byte pattern
const r = new RegExp('a/b'.repeat(21) + 'c');
let n = 0;
for (let i = 0; i < 200000; i++) n += r.source.length;
n;
