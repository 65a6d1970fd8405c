// Awaited async calls that return at once: a call, a settled promise and a
// resumption each.
async function f(x) { return x + 1 }
(async () => { let n = 0; for (let i = 0; i < 300000; i++) n = await f(n); console.log(n) })();
