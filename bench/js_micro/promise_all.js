// Promise.all over 100,000 derived promises, each a job on a settled one.
const ps = [];
for (let i = 0; i < 100000; i++) ps.push(Promise.resolve(i).then((x) => x * 2));
Promise.all(ps).then((a) => console.log(a.length, a[99999]));
