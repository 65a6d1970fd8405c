// A chain of 100,000 reactions registered while pending, then run in turn.
let p = Promise.resolve(0);
for (let i = 0; i < 100000; i++) p = p.then((v) => v + 1);
p.then((v) => console.log(v));
