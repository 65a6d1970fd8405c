// /error/i and /timeout|refused/ over 64-character log lines, 40k lines
const lines = [];
for (let i = 0; i < 1000; i++) {
  const kind = i % 50 === 0 ? 'ERROR db connection refused' : i % 33 === 0 ? 'WARN  upstream timeout' : 'INFO  request served in 12 ms';
  lines.push(('2024-05-01T12:00:00Z ' + kind + ' id=' + (10000 + i)).padEnd(64, ' '));
}
let n = 0;
for (let k = 0; k < 40; k++) n += lines.filter(l => /error/i.test(l) || /timeout|refused/.test(l)).length;
n;
