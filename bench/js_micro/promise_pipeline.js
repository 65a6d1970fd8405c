// Three reactions per item over 40,000 items, all pending at once, and
// Promise.all over them.
const items = Array.from({ length: 40000 }, (_, i) => ({ id: i, v: i % 97 }));
Promise.all(items.map((x) => Promise.resolve(x).then((r) => ({ ...r, w: r.v * 2 })).then((r) => r.w + 1).then((n) => n % 7)))
  .then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0)));
