// s += this.#a in a method
class C {
  #a = 1;
  run(n) { let s = 0; for (let i = 0; i < n; i++) s += this.#a; return s; }
}
new C().run(1000000);
