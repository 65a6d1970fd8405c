// a class with methods, an accessor, fields and a private field, made in a loop
let s = 0;
for (let i = 0; i < 100000; i++) {
  class C { a() {} b() {} get c() { return 1; } static d = 4; e = 5; #g = 7; g() { return this.#g; } }
  s += C.d;
}
s;
