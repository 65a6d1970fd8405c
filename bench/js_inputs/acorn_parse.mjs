// The Node.js side of bench/js_parse.sh: parses each file given on the
// command line with acorn (as a script, the newest syntax) and prints
// "<file> <MB/s>" from the median of RUNS timed parses after warm-up.
import { readFileSync } from 'node:fs';
import { parse } from 'acorn';

const runs = Number(process.env.RUNS ?? 10);
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, 'utf8');
  const bytes = Buffer.byteLength(text);
  const options = { ecmaVersion: 'latest', sourceType: 'script' };
  for (let i = 0; i < 3; i++) parse(text, options);
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = process.hrtime.bigint();
    parse(text, options);
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  times.sort((a, b) => a - b);
  console.log(`${file} ${(bytes / 1e6 / times[Math.floor(runs / 2)]).toFixed(1)}`);
}
