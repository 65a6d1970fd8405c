// a mixin that makes a class with a private field per call
const Counted = Base => class extends Base { #n = 0; bump() { return ++this.#n; } };
class Base {}
let s = 0;
for (let i = 0; i < 100000; i++) { const C = Counted(Base); s += new C().bump(); }
s;
