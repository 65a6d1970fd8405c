// search of a word in a 1 MB log, its match and an anchored test, 5 times
const log = 'INFO request served in 12 ms\n'.repeat(35000) + 'ERROR disk full\n';
let n = 0;
for (let i = 0; i < 5; i++) n += log.search(/ERROR (\w+)/) + log.match(/disk (\w+)/)[1].length + /^WARN/.test(log);
n;
