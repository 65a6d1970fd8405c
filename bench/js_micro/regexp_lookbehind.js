// prices, model numbers and years by lookbehind in a 100 KB price list, 5 times
const rows = [];
for (let i = 0; i < 1000; i++) rows.push(`Item ${i}: Widget model ${1000 + i % 9000} costs $${(i * 37) % 500}.${String(i % 100).padStart(2, '0')} (was $${(i * 41) % 600}) since 20${10 + i % 15}\n`);
const text = rows.join('');
let n = 0;
for (let i = 0; i < 5; i++) {
  n += text.match(/(?<=\$)\d+(?:\.\d+)?/g).length;
  n += text.replace(/(?<=model )\d+/g, 'N').length;
  n += text.match(/(?<![\w$])\d{4}(?!\d)/g).length;
}
n;
