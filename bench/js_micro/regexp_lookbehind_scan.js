// scans of a 586 KB price list and of 20,000 indented keys by lookbehinds of unbounded bodies
const rows = [];
for (let i = 0; i < 20000; i++) rows.push(`item${i}: price:  ${i % 1000} qty: ${i % 10}\n`);
const text = rows.join('');
const keys = '  key: value\n'.repeat(20000);
let n = 0;
n += text.match(/(?<=price:\s*)\d+/g).length;
n += text.replace(/(?<=\w+)\s+(?=qty)/g, '_').length;
n += keys.match(/(?<=^\s*)\w+(?=:)/gm).length;
n;
