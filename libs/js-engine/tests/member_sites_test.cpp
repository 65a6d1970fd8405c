// A member site in a function body keeps, by the receiver's shape, where it
// found its key: its own slot, or a holder up the prototype chain checked
// once whatever the depth. Whatever changes after the site has warmed up,
// the answer is the full lookup's.

#include <gtest/gtest.h>

#include "engine_test_driver.hpp"

namespace js {
namespace {

// Each row warms a site up in a loop (so that the body runs in its flat
// form), changes what the site found, and reads again.
TEST(MemberSites, CachedHitsFollowEveryChange) {
    const testing::ScriptCase cases[] = {
        // A method nine links up, replaced, deleted down to an older one,
        // and shadowed half way up and on the receiver.
        {"let p = { m() { return 'top'; } }; const chain = [p];"
         "for (let i = 0; i < 8; i++) { p = Object.create(p); chain.push(p); }"
         "const o = Object.create(p); function call(x) { return x.m(); }"
         "const r = []; for (let i = 0; i < 5; i++) r.push(call(o));"
         "chain[0].m = () => 'replaced'; r.push(call(o));"
         "Object.setPrototypeOf(chain[0], { m() { return 'older'; } }); r.push(call(o));"
         "delete chain[0].m; r.push(call(o));"
         "chain[4].m = () => 'mid'; r.push(call(o));"
         "o.m = () => 'own'; r.push(call(o)); delete o.m; r.push(call(o)); r.join()",
         "top,top,top,top,top,replaced,replaced,older,mid,own,mid"},
        {"class A { m() { return 1; } } class B extends A {} class C extends B {}"
         "const c = new C(); function call(x) { return x.m(); } let s = 0;"
         "for (let i = 0; i < 10; i++) { if (i === 5) B.prototype.m = function () { return 10; }; s += call(c); }"
         "delete B.prototype.m; s += call(c); delete A.prototype.m;"
         "let e = ''; try { call(c); } catch (err) { e = err.constructor.name; } [s, e].join()",
         "56,TypeError"},
        // setPrototypeOf on the receiver and on a link, mid-loop.
        {"const a = { v: 'a' }, b = { v: 'b' }; const o = Object.create(a); function get(x) { return x.v; }"
         "const r = []; for (let i = 0; i < 6; i++) { if (i === 3) Object.setPrototypeOf(o, b); r.push(get(o)); }"
         "r.join()",
         "a,a,a,b,b,b"},
        {"const top1 = { v: 1 }, top2 = { v: 2 }; const mid = Object.create(top1); const o = Object.create(mid);"
         "function get(x) { return x.v; } let s = '';"
         "for (let i = 0; i < 6; i++) { if (i === 2) mid.__proto__ = top2; if (i === 4) mid.__proto__ = null; s += get(o); }"
         "s",
         "1122undefinedundefined"},
        // A getter installed where data was, and on a nearer link.
        {"const p = { v: 'data' }; const o = Object.create(p); o.n = 1; function get(x) { return x.v; }"
         "const r = []; for (let i = 0; i < 3; i++) r.push(get(o));"
         "Object.defineProperty(p, 'v', { get() { return 'g' + this.n; } }); r.push(get(o)); o.n = 2; r.push(get(o));"
         "const q = Object.create(o); r.push(get(q));"
         "Object.defineProperty(o, 'v', { get() { return 'near'; }, configurable: true }); r.push(get(q), get(o)); r.join()",
         "data,data,data,g1,g2,g2,near,near"},
        // A value written on the holder is read, not the one cached with it.
        {"const p = { v: 1 }; const o = Object.create(Object.create(p)); function get(x) { return x.v; }"
         "let s = 0; for (let i = 0; i < 10; i++) { p.v = i; s += get(o); } s",
         "45"},
        // An own key added to a receiver of the cached shape: a new shape,
        // and an own hit after.
        {"function get(x) { return x.m; } const p = { m: 'p' }; const xs = [];"
         "for (let i = 0; i < 4; i++) xs.push(Object.create(p)); const r = [];"
         "for (let i = 0; i < 4; i++) { if (i === 2) xs[i].m = 'own'; r.push(get(xs[i])); }"
         "xs[0].m = 'own0'; r.push(get(xs[0]), get(xs[1])); r.join()",
         "p,p,own,p,own0,p"},
        // Dictionaries: the receiver, a link and the holder.
        {"function get(x) { return x.v; } const p = { v: 'p', w: 1 }; const o = Object.create(p); o.a = 1; o.b = 2;"
         "const r = [get(o), get(o)]; delete o.a; r.push(get(o)); o.v = 'own'; r.push(get(o)); delete o.v; r.push(get(o));"
         "Object.defineProperty(p, 'w', { enumerable: false }); r.push(get(o)); p.v = 'p2'; r.push(get(o));"
         "delete p.v; r.push(get(o)); r.join()",
         "p,p,p,own,p,p,p2,"},
        {"function get(x) { return x.k; } const top = { k: 'top' }; const mid = Object.create(top);"
         "for (let i = 0; i < 40; i++) mid['x' + i] = i; const o = Object.create(mid); const r = [get(o), get(o)];"
         "mid.k = 'mid'; r.push(get(o)); delete mid.k; r.push(get(o)); r.join()",
         "top,top,mid,top"},
        // Writes at a site that cached an own slot: the same shape elsewhere,
        // a read-only key, a dictionary, a getter defined in its place.
        {"'use strict'; function set(x, v) { x.a = v; } const o = { a: 0, b: 0 }, q = { a: 0, b: 0 };"
         "for (let i = 0; i < 3; i++) set(o, i); set(q, 'q'); Object.defineProperty(o, 'a', { writable: false });"
         "let e = ''; try { set(o, 9); } catch (err) { e = err.constructor.name; } set(q, 'q2');"
         "let seen = ''; Object.defineProperty(q, 'a', { set(v) { seen = v; } }); set(q, 's');"
         "[o.a, q.a, e, seen].join()",
         "2,,TypeError,s"},
        {"function up(x) { x.n++; return x.n; } const p = { n: 1 }; const o = Object.create(p);"
         "const r = [up(o), up(o), p.n]; Object.freeze(o); r.push(up(o)); r.join()",
         "2,3,1,3"},
        // Sites that meet many shapes, own and inherited at every depth,
        // proxies and exotic receivers among them.
        {"function get(x) { return x.k; } const base = { k: 'base' }; const objs = [];"
         "for (let i = 0; i < 12; i++) { const o = {}; for (let j = 0; j < i; j++) o['f' + j] = j;"
         " if (i % 3 === 0) o.k = i; objs.push(i % 2 ? Object.create(o) : o); }"
         "objs.push(Object.create(base), new Proxy({ k: 'proxy' }, {}), Object.assign(new String('s'), { k: 'str' }));"
         "const r = []; for (let round = 0; round < 3; round++) r.push(objs.map(get).join()); "
         "r[0] === r[1] && r[1] === r[2] ? r[0] : r.join('|')",
         "0,,,3,,,6,,,9,,,base,proxy,str"},
        {"function len(x) { return x.length; } const xs = [[1], 'ab', { length: 5 }, new Uint8Array(3),"
         " Object.create([1, 2, 3, 4]), function (a, b) {}]; let r = [];"
         "for (let i = 0; i < 3; i++) r = xs.map(len); r.join()",
         "1,2,5,3,4,2"},
        // Symbols and private names are no named members: kept apart.
        {"const s = Symbol('k'); class K { #p = 'private'; [s] = 'sym'; k = 'named'; read() { return [this.#p, this[s], this.k].join(); } }"
         "const k = new K(); let r; for (let i = 0; i < 4; i++) r = k.read(); r",
         "private,sym,named"},
        // Prototypes made and dropped while the site runs: records are
        // collected and their ids used again under the site's cache.
        {"function get(x) { return x.v; } let s = 0; for (let i = 0; i < 30000; i++) {"
         " const p = i % 2 ? { v: i } : Object.create({ w: 0, v: i }); const o = Object.create(p);"
         " if (i % 5 === 0) o.v = -i; s += get(o) === (i % 5 === 0 ? -i : i) ? 1 : 0; } s",
         "30000"},
    };
    testing::check_script_cases(cases);
}

// Sites reached by receivers of several shapes, own and inherited, each
// kind in turn in one loop; then a change to what one kind's entry relies
// on while the others keep the site warm. Every read answers as the full
// lookup would.
TEST(MemberSites, SitesOfSeveralShapesFollowEveryChange) {
    const testing::ScriptCase cases[] = {
        // Own keys at a different slot for each of two, three and six shapes.
        {"function get(x) { return x.v; } const kinds = [{ v: 'a' }, { w: 0, v: 'b' }];"
         "let r = ''; for (let i = 0; i < 6; i++) r += get(kinds[i % 2]); r",
         "ababab"},
        {"function get(x) { return x.v; } const kinds = [{ v: 'a' }, { w: 0, v: 'b' }, { w: 0, u: 0, v: 'c' }];"
         "let r = ''; for (let i = 0; i < 9; i++) r += get(kinds[i % 3]); r",
         "abcabcabc"},
        {"function get(x) { return x.v; } const kinds = [];"
         "for (let k = 0; k < 6; k++) { const o = {}; for (let j = 0; j < k; j++) o['f' + j] = j; o.v = k; kinds.push(o); }"
         "let r = ''; for (let i = 0; i < 24; i++) r += get(kinds[i % 6]); r",
         "012345012345012345012345"},
        // Methods of four classes behind one call, inherited from a
        // prototype each, one of them two links up.
        {"class A { run() { return 'A'; } } class B { run() { return 'B'; } } class C { run() { return 'C'; } }"
         "class D extends A {} function call(x) { return x.run(); } const xs = [new A(), new B(), new C(), new D()];"
         "let r = ''; for (let i = 0; i < 8; i++) r += call(xs[i % 4]); r",
         "ABCAABCA"},
        // Receivers of one shape with different prototypes: the link tells
        // them apart.
        {"function get(x) { return x.v; } const p1 = { v: 1 }, p2 = { v: 2 }, p3 = { v: 3 };"
         "const xs = [Object.create(p1), Object.create(p2), Object.create(p3)];"
         "let r = ''; for (let i = 0; i < 9; i++) r += get(xs[i % 3]); r",
         "123123123"},
        {"class A { constructor() { this.n = 0; } who() { return 'A'; } } class B { constructor() { this.n = 0; } who() { return 'B'; } }"
         "function call(x) { return x.who(); } const xs = [new A(), new B()];"
         "let r = ''; for (let i = 0; i < 6; i++) r += call(xs[i % 2]); r",
         "ABABAB"},
        // A method replaced, deleted, shadowed on a link or given a getter
        // on one kind's prototype, while the other kinds warm the site.
        {"class A { run() { return 'A'; } } class B { run() { return 'B'; } } class C { run() { return 'C'; } }"
         "function call(x) { return x.run(); } const a = new A(), b = new B(), c = new C(); const r = [];"
         "const round = () => { for (let i = 0; i < 3; i++) { call(c); call(a); } return call(a) + call(b) + call(c); };"
         "r.push(round()); B.prototype.run = () => 'B2'; r.push(round());"
         "delete A.prototype.run; Object.prototype.run = () => 'O'; r.push(round());"
         "Object.defineProperty(C.prototype, 'run', { get() { return () => 'getC'; } }); r.push(round());"
         "Object.setPrototypeOf(B.prototype, { run() { return 'up'; } }); delete B.prototype.run; r.push(round());"
         "a.run = () => 'ownA'; r.push(round()); r.join()",
         "ABC,AB2C,OB2C,OB2getC,OupgetC,ownAupgetC"},
        // A link between one kind's receiver and its holder given the key,
        // losing it, and swapped.
        {"class A { constructor() { this.a = 0; } run() { return 'A'; } } class A2 extends A {}"
         "class B { constructor() { this.b = 0; } run() { return 'B'; } }"
         "function call(x) { return x.run(); } const a2 = new A2(), b = new B();"
         "const round = () => { let s = ''; for (let i = 0; i < 3; i++) s = call(a2) + call(b); return s; };"
         "const r = [round()]; A2.prototype.run = () => 'A2'; r.push(round()); delete A2.prototype.run; r.push(round());"
         "Object.setPrototypeOf(A2.prototype, B.prototype); r.push(round()); r.join()",
         "AB,A2B,AB,BB"},
        // A prototype swapped under one kind, and a key deleted from another.
        {"function get(x) { return x.v; } const p1 = { v: '1' }, p2 = { v: '2' }, other = { v: 'o' };"
         "const x1 = Object.create(p1); x1.a = 0; const x2 = Object.create(p2); x2.b = 0; const x3 = { v: '3' };"
         "const round = () => { let s = ''; for (let i = 0; i < 3; i++) s = get(x3) + get(x1) + get(x2); return s; };"
         "const r = [round()]; Object.setPrototypeOf(p1, other); delete p1.v; r.push(round());"
         "delete x3.v; r.push(round()); Object.setPrototypeOf(x2, other); r.push(round()); r.join()",
         "312,3o2,undefinedo2,undefinedoo"},
        // An accessor put on one kind's holder after its data was cached.
        {"function get(x) { return x.v; } const p = { v: 'data' }; const o1 = Object.create(p); o1.n = 1;"
         "const o2 = { v: 'own' }; const o3 = Object.create({ v: 'q' });"
         "const round = () => { let s = ''; for (let i = 0; i < 3; i++) s = [get(o2), get(o1), get(o3)].join(); return s; };"
         "const r = [round()]; Object.defineProperty(p, 'v', { get() { return 'g' + this.n; } }); r.push(round());"
         "o1.n = 2; r.push(round()); r.join('|')",
         "own,data,q|own,g1,q|own,g2,q"},
        // A dictionary among shaped receivers, before and after it becomes one.
        {"function get(x) { return x.v; } const d = { a: 1, b: 2, v: 'd' }; const s1 = { v: 's1' }, s2 = { u: 0, v: 's2' };"
         "const round = () => { let s = ''; for (let i = 0; i < 3; i++) s = get(s1) + get(d) + get(s2); return s; };"
         "const r = [round()]; delete d.a; r.push(round()); d.v = 'd2'; r.push(round()); delete d.v; r.push(round());"
         "const big = {}; for (let i = 0; i < 40; i++) big['k' + i] = i; big.v = 'big'; r.push(get(big) + round()); r.join()",
         "s1ds2,s1ds2,s1d2s2,s1undefineds2,bigs1undefineds2"},
        // Proxies and getters at the site, among shaped receivers.
        {"function get(x) { return x.v; } const log = [];"
         "const px = new Proxy({ v: 't' }, { get(t, k, r) { log.push(k); return 'p' + t[k]; } });"
         "class G { get v() { return 'getter'; } } const xs = [{ v: 1 }, px, new G(), { w: 0, v: 2 }, Object.create(px)];"
         "let r = ''; for (let i = 0; i < 10; i++) r += get(xs[i % 5]) + ';'; [r, log.join()].join('|')",
         "1;pt;getter;2;pt;1;pt;getter;2;pt;|v,v,v,v"},
        // Writes to own slots of several shapes; a kind made read-only, or
        // given a setter, while the others keep the site warm.
        {"'use strict'; function set(x, v) { x.v = v; } const a = { v: 0 }, b = { w: 0, v: 0 }, c = { w: 0, u: 0, v: 0 };"
         "for (let i = 0; i < 6; i++) { set(a, 'a' + i); set(b, 'b' + i); set(c, 'c' + i); }"
         "const r = [a.v, b.v, c.v, b.w, c.w, c.u]; Object.defineProperty(b, 'v', { writable: false });"
         "let e = ''; try { set(a, 'A'); set(b, 'B'); } catch (err) { e = err.constructor.name; }"
         "let seen = ''; Object.defineProperty(c, 'v', { set(v) { seen = v; } }); set(a, 'A2'); set(c, 'C');"
         "r.push(a.v, b.v, e, seen); r.join()",
         "a5,b5,c5,0,0,0,A2,b5,TypeError,C"},
        {"function up(x) { return ++x.n; } const a = { n: 0 }, b = { m: 0, n: 10 }, c = Object.create({ n: 100 });"
         "let r = ''; for (let i = 0; i < 3; i++) r += [up(a), up(b), up(c)].join() + ';';"
         "Object.freeze(b); r += [up(a), up(b)].join(); r",
         "1,11,101;2,12,102;3,13,103;4,14"},
    };
    testing::check_script_cases(cases);
}

// A site that added its key to receivers of a shape adds it to the next
// such receiver at once, while their prototype and every link up the chain
// stay as they were. Each row warms an add site up, then changes what the
// add relied on (a setter or a read-only key up the chain, the receiver's
// extensibility, its link, a proxy on the chain) and adds again.
TEST(MemberSites, CachedAddsFollowEveryChange) {
    const testing::ScriptCase cases[] = {
        // A setter put on the receivers' prototype, then taken away.
        {"function P() {} function make(v) { const o = new P(); o.x = v; return o; } const r = [], seen = [];"
         "for (let i = 0; i < 3; i++) r.push(Object.keys(make(i)).join() + make(i).x);"
         "Object.defineProperty(P.prototype, 'x', { set(v) { seen.push(v); }, get() { return 'g'; }, configurable: true });"
         "for (let i = 0; i < 2; i++) { const o = make(10 + i); r.push(Object.keys(o).length + o.x); }"
         "delete P.prototype.x; r.push(make(20).x); [r.join(), seen.join()].join('|')",
         "x0,x1,x2,0g,0g,20|10,11"},
        // A setter two links up, met by a class constructor's `this.x =`.
        {"class K { constructor(v) { this.x = v; } } const r = [];"
         "for (let i = 0; i < 3; i++) r.push(new K(i).x);"
         "Object.defineProperty(Object.prototype, 'x', { set(v) { r.push('set' + v); }, configurable: true });"
         "r.push(new K(7).hasOwnProperty('x')); delete Object.prototype.x; r.push(new K(8).x); r.join()",
         "0,1,2,set7,false,8"},
        // A read-only key put on the prototype: sloppy code drops the write,
        // strict code throws.
        {"function P() {} function add(o, v) { o.x = v; return o; }"
         "function addStrict(o, v) { 'use strict'; o.x = v; return o; } const r = [];"
         "for (let i = 0; i < 3; i++) r.push(add(new P(), i).x, addStrict(new P(), i).x);"
         "Object.defineProperty(P.prototype, 'x', { value: 'ro', writable: false, configurable: true });"
         "const o = add(new P(), 5); r.push(o.x, o.hasOwnProperty('x'));"
         "try { addStrict(new P(), 6); r.push('added'); } catch (e) { r.push(e.constructor.name); } r.join()",
         "0,0,1,1,2,2,ro,false,TypeError"},
        // Receivers of the warmed shape that take no new key.
        {"function add(o, v) { o.x = v; return o.x; } function addStrict(o, v) { 'use strict'; o.x = v; return o.x; }"
         "const r = []; for (let i = 0; i < 3; i++) r.push(add({ a: 1 }, i), addStrict({ a: 1 }, i));"
         "for (const f of [Object.preventExtensions, Object.seal, Object.freeze]) { r.push(add(f({ a: 1 }), 9));"
         " try { addStrict(f({ a: 1 }), 9); r.push('added'); } catch (e) { r.push(e.constructor.name); } }"
         "r.join()",
         "0,0,1,1,2,2,,TypeError,,TypeError,,TypeError"},
        // A receiver of the warmed shape with another prototype, whose key
        // is a setter.
        {"function add(o, v) { o.x = v; return o; } const p = {}, q = { set x(v) { this.seen = v; } }; const r = [];"
         "for (let i = 0; i < 3; i++) r.push(Object.keys(add(Object.create(p), i)).join());"
         "const o = add(Object.create(q), 4); r.push(Object.keys(o).join(), o.seen); r.join()",
         "x,x,x,seen,4"},
        // A proxy as the receiver, then at the end of the warmed chain.
        {"function add(o, v) { o.x = v; } const log = [], r = []; const p = {};"
         "for (let i = 0; i < 3; i++) { const o = Object.create(p); add(o, i); r.push(o.x); }"
         "const px = new Proxy({}, { set(t, k, v) { log.push(k + v); return true; } }); add(px, 4);"
         "Object.setPrototypeOf(p, px); const q = Object.create(p); add(q, 5); r.push(q.hasOwnProperty('x'));"
         "[r.join(), log.join()].join('|')",
         "0,1,2,false|x4,x5"},
        // Dictionaries: a prototype given a setter after the adds, and a
        // receiver.
        {"function add(o, v) { o.x = v; return o; } const big = {}; for (let i = 0; i < 40; i++) big['k' + i] = i;"
         "const r = []; for (let i = 0; i < 3; i++) r.push(Object.keys(add(Object.create(big), i)).join());"
         "Object.defineProperty(big, 'x', { set(v) { r.push('s' + v); } }); add(Object.create(big), 7);"
         "const d = { a: 1, b: 2 }; delete d.a; add(d, 8); r.push(Object.keys(d).join()); r.join()",
         "x,x,x,s7,b,x"},
        // Keys added in other orders: each receiver lists its keys in the
        // order it took them, and a key it has already is written in place.
        {"function addX(o) { o.x = 0; return o; } function addY(o) { o.y = 0; return o; } const r = [];"
         "for (let i = 0; i < 3; i++) r.push(Object.keys(addY(addX({ a: 1 }))).join(''),"
         " Object.keys(addX(addY({ a: 1 }))).join(''), Object.keys(addX(addY({ b: 1, a: 1 }))).join(''));"
         "const o = addX({ x: 5, a: 1 }); r.push(Object.keys(o).join('') + o.x); r.join()",
         "axy,ayx,bayx,axy,ayx,bayx,axy,ayx,bayx,xa0"},
    };
    testing::check_script_cases(cases);
}

}  // namespace
}  // namespace js
