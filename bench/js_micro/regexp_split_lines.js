// split of a 750 KB text into lines by /\r?\n/, 5 times
const parts = [];
for (let i = 0; i < 10000; i++) parts.push(('line ' + i + ' of the text with some words in it').padEnd(74, '.') + (i % 2 ? '\r' : ''));
const text = parts.join('\n');
let n = 0;
for (let i = 0; i < 5; i++) n += text.split(/\r?\n/).length;
n;
