// a class with one private field, made in a loop
let s = 0;
for (let i = 0; i < 200000; i++) {
  class C { #g = 7; g() { return this.#g; } }
  s += 1;
}
s;
