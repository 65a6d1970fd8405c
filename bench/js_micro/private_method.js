// this.#m() in a method
class C {
  #m() { return 1; }
  run(n) { let s = 0; for (let i = 0; i < n; i++) s += this.#m(); return s; }
}
new C().run(500000);
