// global replace and split by patterns over a 50 KB text, 10 times
const text = 'alpha beta, gamma; delta '.repeat(2000);
let n = 0;
for (let i = 0; i < 10; i++) {
  n += text.replace(/a(m|l)/g, '<$1>').length;
  n += text.split(/[,;] /).length;
}
n;
