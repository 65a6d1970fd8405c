// 2M evaluations of `class {}`: memory must stay flat
let n = 0;
for (let i = 0; i < 2000000; i++) { const C = class {}; if (C) n++; }
n;
