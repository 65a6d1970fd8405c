// new RegExp(r.source, r.flags) of a 1 KiB pattern
const r = new RegExp('a/b'.repeat(341) + 'c', 'g');
let n = 0;
for (let i = 0; i < 20000; i++) n += new RegExp(r.source, r.flags).lastIndex + 1;
n;
