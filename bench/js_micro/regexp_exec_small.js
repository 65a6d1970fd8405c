// exec of a small pattern with groups on a short text, 300k times
const r = /(\d+)-(\d+)/;
let n = 0;
for (let i = 0; i < 300000; i++) { const m = r.exec('ab 12-34 cd'); n += m[1].length; }
n;
