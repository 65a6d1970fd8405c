// Promise.all over 50,000 async calls, each suspended at an await.
const items = Array.from({ length: 50000 }, (_, i) => ({ id: i, v: i % 97 }));
async function step(i) { const r = await items[i]; return r.v * 2 + 1 }
Promise.all(items.map((_, i) => step(i).then((n) => n % 7))).then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0)));
