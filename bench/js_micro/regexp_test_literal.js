// test of a literal in a 200-character line, 100k times
const line = 'GET /index.html HTTP/1.1 200 '.repeat(6) + 'user-agent: bench error=42';
const r = /error=/;
let n = 0;
for (let i = 0; i < 100000; i++) if (r.test(line)) n++;
n;
