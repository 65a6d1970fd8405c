target => 1; get => 1; of => of; async => async; async get => get;
await => 1; static => 1; f(set => 1, from => 2); x = implements => 1;
async function f() { async target => await target; }
await / 2 / x; yield / 2; async / 2 / x; let => 1;
