o.default / 2; x.in / 2; a?.of / 2; obj.static / 2;
var get = 4; get / 2; of / 2 / x; for (x of /a/g) ;
[(a)] = 1; [a = (b)] = c; ({ a: (b) } = c); [x, (y)] = 1; ({ a: (this).a } = 1);
[ xCover = (0, function() {}) ] = [];
for (const target of a) {} for (let get of a) {} for (var async of a) {}
class A { #x; #y; m() { return this.#x + #y in this; } }
[{a = 1}, {b = 2}, [x] = y, [...z,]] = w;
