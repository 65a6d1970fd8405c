// The JavaScript engine's speed against peer engines, in one run: a fixed
// set of CPU-bound scripts (small kernels, then object-oriented workloads of
// the kind agents write) through run_sandboxed_js (the path of `run_code`,
// parse and realm set-up included) and through the peers `duk`, `mujs`,
// Node.js without its compiler (`node --jitless`, an interpreter) and
// Node.js (for reference), each started as its own process. Printed per
// script: each engine's time, varn's ratio to each peer and the geometric
// means (over every script, and over the classic programs alone: richards,
// deltablue, havlak and nbody, each in ES5 and in class form), and what a
// call of a method nine prototype levels up costs against one level up;
// then each engine's peak RSS per script, what the run's memory
// account costs (each script with and without it), the time of an empty
// run (realm set-up included) and the time a plain loop takes to reach the
// 50,000,000-step limit of `run_code`.
//
// Each varn run is what a `run_code` caller pays for: one run in a fresh
// process, timed around the call, so that no earlier run's heap is reused.
// Times are CPU time (user plus system), not wall time: the machine is
// shared, and CPU time is what a run costs whatever else runs beside it.
// The time of `duk` and `mujs` is their process's CPU time less the CPU
// time of the same peer on an empty script (its start-up); Node's is the
// CPU time of its process across loading the script and running its jobs,
// which it measures itself (its start-up is too large and too variable to
// subtract); varn's is the CPU time of its process across the call (the
// script thread included). Each is the best of the repetitions, each repetition a fresh
// process. The peers `duk` and
// `mujs` speak ES5 only: for the scripts whose syntax they lack they run
// the same computation written in ES5, marked "es5" in the table; the
// BigInt script has no ES5 form and is not run by them. Every engine's
// console output must equal Node's, or the row says so. A peer that is not
// installed shows as "-" (bench/js_engine.sh installs them).
//
// A script that varn does not complete shows as "fail" and is left out of
// the means.
//
// Usage: bench_js_engine [--reps N] [--only NAME]
//        bench_js_engine --run FILE     (one script file through varn: its
//                                        console, outcome and CPU time)
//        bench_js_engine --child MODE NAME
//                                       (internal: one varn run of a script
//                                        in this process, MODE sandboxed,
//                                        accounted or unaccounted)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/interpreter.hpp"
#include "js/parser.hpp"
#include "js_engine_programs.hpp"
#include "runtime/memory_account.hpp"
#include "runtime/stack_thread.hpp"
#include "tools.hpp"

namespace {

struct Script {
    const char* name;
    // Run by varn and Node.
    const char* source;
    // Run by duk and mujs: the ES5 form, or nullptr when `source` is ES5
    // already. Unsupported by them when `peers_unsupported` is set.
    const char* es5 = nullptr;
    bool peers_unsupported = false;
    // One of the classic benchmark programs, which have a mean of their own.
    bool classic = false;
};

// Each script prints a check line so that every engine is seen to compute
// the same thing. Sizes keep varn within run_code's default limits
// (50,000,000 steps, 5,000,000 objects).
const Script k_scripts[] = {
    {"fib", R"JS(
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
console.log(fib(25));
)JS"},
    {"arith_loop", R"JS(
var s = 0;
for (var i = 0; i < 2000000; i++) { s = (s + i * 7) % 1000003; }
console.log(s);
)JS"},
    {"string_build", R"JS(
var parts = [];
for (var i = 0; i < 20000; i++) parts.push('item' + i);
var text = parts.join(',');
var total = 0;
for (var r = 0; r < 20; r++) { var fields = text.split(','); total += fields.length; text = fields.join(';').split(';').join(','); }
var s = '';
for (var j = 0; j < 50000; j++) s += String.fromCharCode(97 + j % 26);
console.log(total, text.length, s.length, s.slice(0, 5));
)JS"},
    {"array_ops", R"JS(
var a = [];
for (var i = 0; i < 20000; i++) a.push((i * 7919) % 100003);
var sum = 0;
for (var r = 0; r < 5; r++) {
  var m = a.map(function (x) { return x * 2; }).filter(function (x) { return x % 3 === 0; });
  sum += m.reduce(function (acc, x) { return acc + x; }, 0);
}
var sorted = a.slice(0, 1000).sort(function (x, y) { return x - y; });
console.log(sum, sorted[0], sorted[sorted.length - 1], sorted[500]);
)JS"},
    {"object_churn", R"JS(
var total = 0;
var keys = ['e0', 'e1', 'e2', 'e3', 'e4', 'e5', 'e6', 'e7', 'e8', 'e9'];
for (var i = 0; i < 100000; i++) {
  var o = { a: i, b: i + 1, c: i + 2 };
  o.d = o.a + o.b;
  var k = keys[i % 10];
  o[k] = o.c;
  delete o.b;
  total += o.a + o.c + o.d + o[k] + (o.b === undefined ? 1 : 0);
}
console.log(total);
)JS"},
    {"closures", R"JS(
function counter(start) {
  var n = start;
  return { inc: function () { n++; return n; }, get: function () { return n; } };
}
function adder(k) { return function (x) { return x + k; }; }
var total = 0;
for (var i = 0; i < 50000; i++) {
  var c = counter(i);
  c.inc(); c.inc();
  total += adder(i)(c.get());
}
console.log(total);
)JS"},
    {"class_methods", R"JS(
class Vec {
  constructor(x, y) { this.x = x; this.y = y; }
  add(o) { return new Vec(this.x + o.x, this.y + o.y); }
  dot(o) { return this.x * o.x + this.y * o.y; }
}
var acc = new Vec(0, 0), step = new Vec(1, 2), d = 0;
for (var i = 0; i < 100000; i++) { acc = acc.add(step); d += acc.dot(step) % 7; }
console.log(acc.x, acc.y, d);
)JS",
     R"JS(
function Vec(x, y) { this.x = x; this.y = y; }
Vec.prototype.add = function (o) { return new Vec(this.x + o.x, this.y + o.y); };
Vec.prototype.dot = function (o) { return this.x * o.x + this.y * o.y; };
var acc = new Vec(0, 0), step = new Vec(1, 2), d = 0;
for (var i = 0; i < 100000; i++) { acc = acc.add(step); d += acc.dot(step) % 7; }
console.log(acc.x, acc.y, d);
)JS"},
    {"json_roundtrip", R"JS(
var items = [];
for (var i = 0; i < 2000; i++) items.push({ id: i, name: 'item ' + i, tags: ['a', 'b', 'c'], price: i * 1.25, ok: i % 2 === 0, nested: { x: i, y: [i, i + 1] } });
var doc = { items: items, count: items.length };
var total = 0;
for (var r = 0; r < 10; r++) {
  var text = JSON.stringify(doc);
  var back = JSON.parse(text);
  total += text.length + back.items[r].nested.y[1];
  doc = back;
}
console.log(total);
)JS"},
    {"regexp_match", R"JS(
var words = [];
for (var i = 0; i < 2000; i++) words.push('user' + i + '@host' + (i % 50) + '.com', 'word' + i, '#' + (i * 31 % 997));
var text = words.join(' ');
var re = /(\w+)@(\w+)\.com/g;
var count = 0, hosts = 0, m;
for (var r = 0; r < 5; r++) {
  re.lastIndex = 0;
  while ((m = re.exec(text)) !== null) { count++; if (m[2] === 'host7') hosts++; }
}
var replaced = text.replace(/#(\d+)/g, function (all, n) { return '<' + n + '>'; });
console.log(count, hosts, replaced.length, /^user0@/.test(text));
)JS"},
    {"bigint_factorial", R"JS(
var f = 1n;
for (var i = 1n; i <= 3000n; i++) f *= i;
var text = f.toString();
console.log(text.length, text.slice(0, 12));
)JS",
     nullptr, true},
    {"generator_pipeline", R"JS(
function* range(n) { for (let i = 0; i < n; i++) yield i; }
function* map(it, f) { for (const x of it) yield f(x); }
function* filter(it, p) { for (const x of it) if (p(x)) yield x; }
let sum = 0, count = 0;
for (const x of filter(map(range(50000), x => x * 3), x => x % 2 === 0)) { sum += x; count++; }
console.log(sum, count);
)JS",
     R"JS(
function range(n) { var i = 0; return { next: function () { return i < n ? { value: i++, done: false } : { value: undefined, done: true }; } }; }
function map(it, f) { return { next: function () { var r = it.next(); return r.done ? r : { value: f(r.value), done: false }; } }; }
function filter(it, p) { return { next: function () { for (;;) { var r = it.next(); if (r.done || p(r.value)) return r; } } }; }
var sum = 0, count = 0, it = filter(map(range(50000), function (x) { return x * 3; }), function (x) { return x % 2 === 0; });
for (var r = it.next(); !r.done; r = it.next()) { sum += r.value; count++; }
console.log(sum, count);
)JS"},
    // The pipeline agents write over a data set: a chain of three reactions
    // per item and Promise.all over a hundred thousand items, all pending
    // at once. The ES5 peers have no promises.
    {"promise_pipeline", R"JS(
const N = 100000;
const items = Array.from({ length: N }, (_, i) => ({ id: i, v: i % 97 }));
Promise.all(items.map((x) => Promise.resolve(x).then((r) => ({ ...r, w: r.v * 2 })).then((r) => r.w + 1).then((n) => n % 7)))
  .then((a) => console.log(a.length, a.reduce((s, n) => s + n, 0)));
)JS",
     nullptr, true},
    // Object-oriented workloads of the kind agents write: classes, arrows,
    // destructuring and template strings, with an ES5 twin for duk and mujs
    // (the same computation in prototypes and functions; a destructuring
    // swap there is a swap through a temporary). Plain objects serve as maps
    // since neither ES5 peer has Map; recursion stays shallow since mujs's
    // stack is small.
    // A task scheduler: tasks with dependencies, priorities and work units run by a pool of workers
    // in time slices from a binary heap.
    {"task_scheduler", R"JS(
let seed = 12345;
const rand = (n) => { seed = (seed * 48271) % 2147483647; return seed % n; };

class Task {
  constructor(id, priority, work) {
    this.id = id;
    this.priority = priority;
    this.remaining = work;
    this.waiting = 0;
    this.dependents = [];
    this.finishedAt = -1;
  }
  runFor(quantum) {
    const used = Math.min(quantum, this.remaining);
    this.remaining -= used;
    return used;
  }
  get done() { return this.remaining === 0; }
}

class TaskQueue {
  constructor() { this.heap = []; }
  get size() { return this.heap.length; }
  before(a, b) { return a.priority !== b.priority ? a.priority > b.priority : a.id < b.id; }
  push(task) {
    const heap = this.heap;
    heap.push(task);
    let i = heap.length - 1;
    while (i > 0) {
      const parent = (i - 1) >> 1;
      if (!this.before(heap[i], heap[parent])) break;
      [heap[i], heap[parent]] = [heap[parent], heap[i]];
      i = parent;
    }
  }
  pop() {
    const heap = this.heap;
    const top = heap[0];
    const last = heap.pop();
    if (heap.length > 0) {
      heap[0] = last;
      let i = 0;
      for (;;) {
        const l = 2 * i + 1, r = l + 1;
        let best = i;
        if (l < heap.length && this.before(heap[l], heap[best])) best = l;
        if (r < heap.length && this.before(heap[r], heap[best])) best = r;
        if (best === i) break;
        [heap[i], heap[best]] = [heap[best], heap[i]];
        i = best;
      }
    }
    return top;
  }
}

class Worker {
  constructor(id) { this.id = id; this.current = null; this.busy = 0; }
}

class Scheduler {
  constructor(workerCount, quantum) {
    this.workers = Array.from({ length: workerCount }, (_, i) => new Worker(i));
    this.quantum = quantum;
    this.queue = new TaskQueue();
    this.tasks = [];
    this.clock = 0;
    this.log = [];
  }
  add(task, deps) {
    for (const d of deps) { d.dependents.push(task); task.waiting++; }
    this.tasks.push(task);
  }
  start() { this.tasks.filter((t) => t.waiting === 0).forEach((t) => this.queue.push(t)); }
  complete(task) {
    task.finishedAt = this.clock;
    this.log.push(`${task.id}@${this.clock}`);
    for (const next of task.dependents) if (--next.waiting === 0) this.queue.push(next);
  }
  tick() {
    for (const w of this.workers) {
      if (w.current === null && this.queue.size > 0) w.current = this.queue.pop();
      if (w.current === null) continue;
      w.busy += w.current.runFor(this.quantum);
      if (w.current.done) { this.complete(w.current); w.current = null; }
      else if (this.queue.size > 0) {
        // Preempted: the task yields with its priority aged down.
        w.current.priority -= 1;
        this.queue.push(w.current);
        w.current = null;
      }
    }
    this.clock++;
  }
  run() {
    this.start();
    while (this.workers.some((w) => w.current !== null) || this.queue.size > 0) this.tick();
    return this.clock;
  }
}

let checksum = 0, clocks = 0;
for (let round = 0; round < 3; round++) {
  const s = new Scheduler(4 + round, 3);
  const made = [];
  for (let i = 0; i < 1500; i++) {
    const t = new Task(i, rand(50), 1 + rand(20));
    const deps = [];
    for (let k = 0, n = rand(4); k < n && made.length > 0; k++) {
      const d = made[made.length - 1 - rand(Math.min(made.length, 40))];
      if (!deps.includes(d)) deps.push(d);
    }
    s.add(t, deps);
    made.push(t);
  }
  clocks += s.run();
  const busy = s.workers.map((w) => w.busy).reduce((a, b) => a + b, 0);
  const late = s.tasks.reduce((acc, t) => (acc * 31 + t.finishedAt) % 1000000007, 0);
  checksum = (checksum * 7 + busy + late + s.log.join(',').length) % 1000000007;
}
console.log(clocks, checksum);
)JS",
     R"JS(
var seed = 12345;
function rand(n) { seed = (seed * 48271) % 2147483647; return seed % n; }

function Task(id, priority, work) {
  this.id = id;
  this.priority = priority;
  this.remaining = work;
  this.waiting = 0;
  this.dependents = [];
  this.finishedAt = -1;
}
Task.prototype.runFor = function (quantum) {
  var used = Math.min(quantum, this.remaining);
  this.remaining -= used;
  return used;
};
Object.defineProperty(Task.prototype, 'done', { get: function () { return this.remaining === 0; } });

function TaskQueue() { this.heap = []; }
Object.defineProperty(TaskQueue.prototype, 'size', { get: function () { return this.heap.length; } });
TaskQueue.prototype.before = function (a, b) { return a.priority !== b.priority ? a.priority > b.priority : a.id < b.id; };
TaskQueue.prototype.push = function (task) {
  var heap = this.heap;
  heap.push(task);
  var i = heap.length - 1;
  while (i > 0) {
    var parent = (i - 1) >> 1;
    if (!this.before(heap[i], heap[parent])) break;
    var tmp = heap[i]; heap[i] = heap[parent]; heap[parent] = tmp;
    i = parent;
  }
};
TaskQueue.prototype.pop = function () {
  var heap = this.heap;
  var top = heap[0];
  var last = heap.pop();
  if (heap.length > 0) {
    heap[0] = last;
    var i = 0;
    for (;;) {
      var l = 2 * i + 1, r = l + 1;
      var best = i;
      if (l < heap.length && this.before(heap[l], heap[best])) best = l;
      if (r < heap.length && this.before(heap[r], heap[best])) best = r;
      if (best === i) break;
      var tmp = heap[i]; heap[i] = heap[best]; heap[best] = tmp;
      i = best;
    }
  }
  return top;
};

function Worker(id) { this.id = id; this.current = null; this.busy = 0; }

function Scheduler(workerCount, quantum) {
  this.workers = [];
  for (var i = 0; i < workerCount; i++) this.workers.push(new Worker(i));
  this.quantum = quantum;
  this.queue = new TaskQueue();
  this.tasks = [];
  this.clock = 0;
  this.log = [];
}
Scheduler.prototype.add = function (task, deps) {
  for (var i = 0; i < deps.length; i++) { deps[i].dependents.push(task); task.waiting++; }
  this.tasks.push(task);
};
Scheduler.prototype.start = function () {
  var self = this;
  this.tasks.filter(function (t) { return t.waiting === 0; }).forEach(function (t) { self.queue.push(t); });
};
Scheduler.prototype.complete = function (task) {
  task.finishedAt = this.clock;
  this.log.push(task.id + '@' + this.clock);
  for (var i = 0; i < task.dependents.length; i++) {
    var next = task.dependents[i];
    if (--next.waiting === 0) this.queue.push(next);
  }
};
Scheduler.prototype.tick = function () {
  for (var i = 0; i < this.workers.length; i++) {
    var w = this.workers[i];
    if (w.current === null && this.queue.size > 0) w.current = this.queue.pop();
    if (w.current === null) continue;
    w.busy += w.current.runFor(this.quantum);
    if (w.current.done) { this.complete(w.current); w.current = null; }
    else if (this.queue.size > 0) {
      w.current.priority -= 1;
      this.queue.push(w.current);
      w.current = null;
    }
  }
  this.clock++;
};
Scheduler.prototype.run = function () {
  this.start();
  while (this.workers.some(function (w) { return w.current !== null; }) || this.queue.size > 0) this.tick();
  return this.clock;
};

var checksum = 0, clocks = 0;
for (var round = 0; round < 3; round++) {
  var s = new Scheduler(4 + round, 3);
  var made = [];
  for (var i = 0; i < 1500; i++) {
    var t = new Task(i, rand(50), 1 + rand(20));
    var deps = [];
    for (var k = 0, n = rand(4); k < n && made.length > 0; k++) {
      var d = made[made.length - 1 - rand(Math.min(made.length, 40))];
      if (deps.indexOf(d) < 0) deps.push(d);
    }
    s.add(t, deps);
    made.push(t);
  }
  clocks += s.run();
  var busy = s.workers.map(function (w) { return w.busy; }).reduce(function (a, b) { return a + b; }, 0);
  var late = s.tasks.reduce(function (acc, t) { return (acc * 31 + t.finishedAt) % 1000000007; }, 0);
  checksum = (checksum * 7 + busy + late + s.log.join(',').length) % 1000000007;
}
console.log(clocks, checksum);
)JS"},
    // A constraint solver: backtracking search with forward checking and the smallest-domain-first
    // heuristic over constraint objects; solves N-queens (counting solutions) and colours a
    // ring-of-cliques graph.
    {"constraint_solver", R"JS(
class Constraint {
  constructor(vars) { this.vars = vars; }
  other(v) { return this.vars[0] === v ? this.vars[1] : this.vars[0]; }
  allows(v, x, w, y) { return true; }
}
class NotEqual extends Constraint {
  allows(v, x, w, y) { return x !== y; }
}
class QueensPair extends Constraint {
  constructor(a, b) { super([a, b]); this.gap = Math.abs(a - b); }
  allows(v, x, w, y) { return x !== y && Math.abs(x - y) !== this.gap; }
}

class Solver {
  constructor(count, domain) {
    this.count = count;
    this.domains = Array.from({ length: count }, () => [...domain]);
    this.assigned = new Array(count).fill(-1);
    this.links = Array.from({ length: count }, () => []);
    this.nodes = 0;
  }
  add(constraint) {
    for (const v of constraint.vars) this.links[v].push(constraint);
    return this;
  }
  pick() {
    let best = -1;
    for (let v = 0; v < this.count; v++) {
      if (this.assigned[v] !== -1) continue;
      if (best === -1 || this.domains[v].length < this.domains[best].length) best = v;
    }
    return best;
  }
  // Removes from the neighbours' domains the values `v = x` rules out;
  // returns the removals to undo, or null when a domain empties.
  propagate(v, x) {
    const removed = [];
    for (const c of this.links[v]) {
      const w = c.other(v);
      if (this.assigned[w] !== -1) continue;
      const keep = this.domains[w].filter((y) => c.allows(v, x, w, y));
      if (keep.length !== this.domains[w].length) {
        removed.push({ w, domain: this.domains[w] });
        this.domains[w] = keep;
      }
      if (keep.length === 0) { this.undo(removed); return null; }
    }
    return removed;
  }
  undo(removed) {
    for (let i = removed.length - 1; i >= 0; i--) this.domains[removed[i].w] = removed[i].domain;
  }
  solve(limit, found = []) {
    const v = this.pick();
    if (v === -1) { found.push(this.assigned.slice()); return found; }
    for (const x of this.domains[v]) {
      this.nodes++;
      this.assigned[v] = x;
      const removed = this.propagate(v, x);
      if (removed !== null) {
        this.solve(limit, found);
        this.undo(removed);
      }
      this.assigned[v] = -1;
      if (found.length >= limit) break;
    }
    return found;
  }
}

const range = (n) => Array.from({ length: n }, (_, i) => i);

function queens(n) {
  const s = new Solver(n, range(n));
  for (let a = 0; a < n; a++) for (let b = a + 1; b < n; b++) s.add(new QueensPair(a, b));
  const found = s.solve(Infinity);
  return { solutions: found.length, nodes: s.nodes, first: found[0].join('') };
}

// Counts the proper colourings of a random graph.
function colouring(count, colours) {
  const s = new Solver(count, range(colours));
  let seed = 7, edges = 0;
  for (let a = 0; a < count; a++)
    for (let b = a + 1; b < count; b++) {
      seed = (seed * 48271) % 2147483647;
      if (seed % 100 < 45) { s.add(new NotEqual([a, b])); edges++; }
    }
  const found = s.solve(Infinity);
  return { edges, solutions: found.length, nodes: s.nodes };
}

const q = queens(9);
const g = colouring(15, 4);
console.log(`queens: ${q.solutions} ${q.nodes} ${q.first}; colouring: ${g.edges} ${g.solutions} ${g.nodes}`);
)JS",
     R"JS(
function Constraint(vars) { this.vars = vars; }
Constraint.prototype.other = function (v) { return this.vars[0] === v ? this.vars[1] : this.vars[0]; };
Constraint.prototype.allows = function (v, x, w, y) { return true; };
function NotEqual(vars) { Constraint.call(this, vars); }
NotEqual.prototype = Object.create(Constraint.prototype);
NotEqual.prototype.constructor = NotEqual;
NotEqual.prototype.allows = function (v, x, w, y) { return x !== y; };
function QueensPair(a, b) { Constraint.call(this, [a, b]); this.gap = Math.abs(a - b); }
QueensPair.prototype = Object.create(Constraint.prototype);
QueensPair.prototype.constructor = QueensPair;
QueensPair.prototype.allows = function (v, x, w, y) { return x !== y && Math.abs(x - y) !== this.gap; };

function Solver(count, domain) {
  this.count = count;
  this.domains = [];
  this.assigned = [];
  this.links = [];
  for (var i = 0; i < count; i++) { this.domains.push(domain.slice()); this.assigned.push(-1); this.links.push([]); }
  this.nodes = 0;
}
Solver.prototype.add = function (constraint) {
  for (var i = 0; i < constraint.vars.length; i++) this.links[constraint.vars[i]].push(constraint);
  return this;
};
Solver.prototype.pick = function () {
  var best = -1;
  for (var v = 0; v < this.count; v++) {
    if (this.assigned[v] !== -1) continue;
    if (best === -1 || this.domains[v].length < this.domains[best].length) best = v;
  }
  return best;
};
Solver.prototype.propagate = function (v, x) {
  var removed = [];
  var links = this.links[v];
  for (var i = 0; i < links.length; i++) {
    var c = links[i];
    var w = c.other(v);
    if (this.assigned[w] !== -1) continue;
    var keep = this.domains[w].filter(function (y) { return c.allows(v, x, w, y); });
    if (keep.length !== this.domains[w].length) {
      removed.push({ w: w, domain: this.domains[w] });
      this.domains[w] = keep;
    }
    if (keep.length === 0) { this.undo(removed); return null; }
  }
  return removed;
};
Solver.prototype.undo = function (removed) {
  for (var i = removed.length - 1; i >= 0; i--) this.domains[removed[i].w] = removed[i].domain;
};
Solver.prototype.solve = function (limit, found) {
  if (found === undefined) found = [];
  var v = this.pick();
  if (v === -1) { found.push(this.assigned.slice()); return found; }
  var domain = this.domains[v];
  for (var i = 0; i < domain.length; i++) {
    var x = domain[i];
    this.nodes++;
    this.assigned[v] = x;
    var removed = this.propagate(v, x);
    if (removed !== null) {
      this.solve(limit, found);
      this.undo(removed);
    }
    this.assigned[v] = -1;
    if (found.length >= limit) break;
  }
  return found;
};

function range(n) { var out = []; for (var i = 0; i < n; i++) out.push(i); return out; }

function queens(n) {
  var s = new Solver(n, range(n));
  for (var a = 0; a < n; a++) for (var b = a + 1; b < n; b++) s.add(new QueensPair(a, b));
  var found = s.solve(Infinity);
  return { solutions: found.length, nodes: s.nodes, first: found[0].join('') };
}

function colouring(count, colours) {
  var s = new Solver(count, range(colours));
  var seed = 7, edges = 0;
  for (var a = 0; a < count; a++)
    for (var b = a + 1; b < count; b++) {
      seed = (seed * 48271) % 2147483647;
      if (seed % 100 < 45) { s.add(new NotEqual([a, b])); edges++; }
    }
  var found = s.solve(Infinity);
  return { edges: edges, solutions: found.length, nodes: s.nodes };
}

var q = queens(9);
var g = colouring(15, 4);
console.log('queens: ' + q.solutions + ' ' + q.nodes + ' ' + q.first + '; colouring: ' + g.edges + ' ' + g.solutions + ' ' + g.nodes);
)JS"},
    // Trees and lists: a binary search tree with inserts, deletes and ordered walks, a doubly
    // linked list used as a queue and reversed, and short-lived complete trees built and checked.
    {"tree_list", R"JS(
class TreeNode {
  constructor(key, value) { this.key = key; this.value = value; this.left = null; this.right = null; }
}

class SearchTree {
  constructor() { this.root = null; this.size = 0; }
  insert(key, value) {
    if (this.root === null) { this.root = new TreeNode(key, value); this.size++; return; }
    let node = this.root;
    for (;;) {
      if (key === node.key) { node.value = value; return; }
      const side = key < node.key ? 'left' : 'right';
      if (node[side] === null) { node[side] = new TreeNode(key, value); this.size++; return; }
      node = node[side];
    }
  }
  find(key) {
    let node = this.root;
    while (node !== null && node.key !== key) node = key < node.key ? node.left : node.right;
    return node === null ? undefined : node.value;
  }
  remove(key) {
    const removeFrom = (node, key) => {
      if (node === null) return null;
      if (key < node.key) { node.left = removeFrom(node.left, key); return node; }
      if (key > node.key) { node.right = removeFrom(node.right, key); return node; }
      this.size--;
      if (node.left === null) return node.right;
      if (node.right === null) return node.left;
      let next = node.right;
      while (next.left !== null) next = next.left;
      node.key = next.key;
      node.value = next.value;
      this.size++;
      node.right = removeFrom(node.right, next.key);
      return node;
    };
    this.root = removeFrom(this.root, key);
  }
  walk(visit) {
    const stack = [];
    let node = this.root;
    while (node !== null || stack.length > 0) {
      while (node !== null) { stack.push(node); node = node.left; }
      node = stack.pop();
      visit(node.key, node.value);
      node = node.right;
    }
  }
  height(node = this.root) { return node === null ? 0 : 1 + Math.max(this.height(node.left), this.height(node.right)); }
}

class ListNode {
  constructor(value) { this.value = value; this.prev = null; this.next = null; }
}

class LinkedList {
  constructor() { this.head = null; this.tail = null; this.length = 0; }
  push(value) {
    const node = new ListNode(value);
    if (this.tail === null) this.head = node; else { this.tail.next = node; node.prev = this.tail; }
    this.tail = node;
    this.length++;
    return this;
  }
  shift() {
    const node = this.head;
    this.head = node.next;
    if (this.head === null) this.tail = null; else this.head.prev = null;
    this.length--;
    return node.value;
  }
  reverse() {
    let node = this.head;
    [this.head, this.tail] = [this.tail, this.head];
    while (node !== null) { const next = node.next; [node.next, node.prev] = [node.prev, node.next]; node = next; }
    return this;
  }
  toArray() { const out = []; for (let n = this.head; n !== null; n = n.next) out.push(n.value); return out; }
}

function makeTree(depth) {
  return depth === 0 ? { left: null, right: null } : { left: makeTree(depth - 1), right: makeTree(depth - 1) };
}
function checkTree(t) { return t.left === null ? 1 : 1 + checkTree(t.left) + checkTree(t.right); }

let seed = 99;
const rand = (n) => { seed = (seed * 48271) % 2147483647; return seed % n; };

const tree = new SearchTree();
for (let i = 0; i < 12000; i++) tree.insert(rand(50000), i);
for (let i = 0; i < 4000; i++) tree.remove(rand(50000));
let ordered = 0, previous = -1, sorted = true;
tree.walk((k, v) => { if (k <= previous) sorted = false; previous = k; ordered = (ordered * 31 + k + v) % 1000003; });
let hits = 0;
for (let i = 0; i < 10000; i++) if (tree.find(rand(50000)) !== undefined) hits++;

const list = new LinkedList();
for (let i = 0; i < 20000; i++) list.push(i);
let drained = 0;
for (let r = 0; r < 3; r++) {
  for (let i = 0; i < 5000; i++) { const v = list.shift(); drained += v; list.push(v * 3 % 10007); }
  list.reverse();
}
const tailSum = list.toArray().slice(0, 100).reduce((a, b) => a + b, 0);

let checked = 0;
for (let i = 0; i < 10; i++) checked += checkTree(makeTree(12));

console.log(tree.size, tree.height(), sorted, ordered, hits, drained, tailSum, checked);
)JS",
     R"JS(
function TreeNode(key, value) { this.key = key; this.value = value; this.left = null; this.right = null; }

function SearchTree() { this.root = null; this.size = 0; }
SearchTree.prototype.insert = function (key, value) {
  if (this.root === null) { this.root = new TreeNode(key, value); this.size++; return; }
  var node = this.root;
  for (;;) {
    if (key === node.key) { node.value = value; return; }
    var side = key < node.key ? 'left' : 'right';
    if (node[side] === null) { node[side] = new TreeNode(key, value); this.size++; return; }
    node = node[side];
  }
};
SearchTree.prototype.find = function (key) {
  var node = this.root;
  while (node !== null && node.key !== key) node = key < node.key ? node.left : node.right;
  return node === null ? undefined : node.value;
};
SearchTree.prototype.remove = function (key) {
  var self = this;
  function removeFrom(node, key) {
    if (node === null) return null;
    if (key < node.key) { node.left = removeFrom(node.left, key); return node; }
    if (key > node.key) { node.right = removeFrom(node.right, key); return node; }
    self.size--;
    if (node.left === null) return node.right;
    if (node.right === null) return node.left;
    var next = node.right;
    while (next.left !== null) next = next.left;
    node.key = next.key;
    node.value = next.value;
    self.size++;
    node.right = removeFrom(node.right, next.key);
    return node;
  }
  this.root = removeFrom(this.root, key);
};
SearchTree.prototype.walk = function (visit) {
  var stack = [];
  var node = this.root;
  while (node !== null || stack.length > 0) {
    while (node !== null) { stack.push(node); node = node.left; }
    node = stack.pop();
    visit(node.key, node.value);
    node = node.right;
  }
};
SearchTree.prototype.height = function (node) {
  if (arguments.length === 0) node = this.root;
  return node === null ? 0 : 1 + Math.max(this.height(node.left), this.height(node.right));
};

function ListNode(value) { this.value = value; this.prev = null; this.next = null; }

function LinkedList() { this.head = null; this.tail = null; this.length = 0; }
LinkedList.prototype.push = function (value) {
  var node = new ListNode(value);
  if (this.tail === null) this.head = node; else { this.tail.next = node; node.prev = this.tail; }
  this.tail = node;
  this.length++;
  return this;
};
LinkedList.prototype.shift = function () {
  var node = this.head;
  this.head = node.next;
  if (this.head === null) this.tail = null; else this.head.prev = null;
  this.length--;
  return node.value;
};
LinkedList.prototype.reverse = function () {
  var node = this.head;
  var t = this.head; this.head = this.tail; this.tail = t;
  while (node !== null) { var next = node.next; node.next = node.prev; node.prev = next; node = next; }
  return this;
};
LinkedList.prototype.toArray = function () { var out = []; for (var n = this.head; n !== null; n = n.next) out.push(n.value); return out; };

function makeTree(depth) {
  return depth === 0 ? { left: null, right: null } : { left: makeTree(depth - 1), right: makeTree(depth - 1) };
}
function checkTree(t) { return t.left === null ? 1 : 1 + checkTree(t.left) + checkTree(t.right); }

var seed = 99;
function rand(n) { seed = (seed * 48271) % 2147483647; return seed % n; }

var tree = new SearchTree();
for (var i = 0; i < 12000; i++) tree.insert(rand(50000), i);
for (var i = 0; i < 4000; i++) tree.remove(rand(50000));
var ordered = 0, previous = -1, sorted = true;
tree.walk(function (k, v) { if (k <= previous) sorted = false; previous = k; ordered = (ordered * 31 + k + v) % 1000003; });
var hits = 0;
for (var i = 0; i < 10000; i++) if (tree.find(rand(50000)) !== undefined) hits++;

var list = new LinkedList();
for (var i = 0; i < 20000; i++) list.push(i);
var drained = 0;
for (var r = 0; r < 3; r++) {
  for (var i = 0; i < 5000; i++) { var v = list.shift(); drained += v; list.push(v * 3 % 10007); }
  list.reverse();
}
var tailSum = list.toArray().slice(0, 100).reduce(function (a, b) { return a + b; }, 0);

var checked = 0;
for (var i = 0; i < 10; i++) checked += checkTree(makeTree(12));

console.log(tree.size, tree.height(), sorted, ordered, hits, drained, tailSum, checked);
)JS"},
    // A JSON-like data pipeline: orders generated as plain records, serialised and parsed back,
    // validated, grouped by customer and region, aggregated, ranked and rendered as a report.
    {"data_pipeline", R"JS(
let seed = 2024;
const rand = (n) => { seed = (seed * 48271) % 2147483647; return seed % n; };
const regions = ['north', 'south', 'east', 'west', 'central'];
const products = Array.from({ length: 40 }, (_, i) => ({ sku: `P${1000 + i}`, price: 5 + (i * 37) % 120, tags: [`t${i % 7}`, `t${i % 3}`] }));

function makeOrder(id) {
  const lines = Array.from({ length: 1 + rand(5) }, () => {
    const p = products[rand(products.length)];
    return { sku: p.sku, qty: 1 + rand(4), unit: p.price, tags: p.tags };
  });
  return { id, customer: `c${rand(300)}`, region: regions[rand(regions.length)], status: rand(10) === 0 ? 'cancelled' : 'paid', lines, meta: { source: rand(2) ? 'web' : 'app', coupon: rand(8) === 0 ? 'SAVE10' : null } };
}

class Report {
  constructor() { this.byCustomer = {}; this.byRegion = {}; this.tagCounts = {}; this.rejected = 0; }
  accept(order) {
    if (order.status !== 'paid' || !Array.isArray(order.lines) || order.lines.length === 0) { this.rejected++; return; }
    const gross = order.lines.reduce((sum, { qty, unit }) => sum + qty * unit, 0);
    const total = order.meta.coupon === 'SAVE10' ? Math.round(gross * 90) / 100 : gross;
    const c = this.byCustomer[order.customer] ?? (this.byCustomer[order.customer] = { customer: order.customer, orders: 0, total: 0, skus: {} });
    c.orders++;
    c.total += total;
    for (const line of order.lines) {
      c.skus[line.sku] = (c.skus[line.sku] || 0) + line.qty;
      for (const tag of line.tags) this.tagCounts[tag] = (this.tagCounts[tag] || 0) + line.qty;
    }
    const r = this.byRegion[order.region] || (this.byRegion[order.region] = { orders: 0, total: 0 });
    r.orders++;
    r.total += total;
  }
  top(n) {
    return Object.values(this.byCustomer)
      .map((c) => ({ ...c, favourite: Object.keys(c.skus).sort((a, b) => c.skus[b] - c.skus[a] || (a < b ? -1 : 1))[0] }))
      .sort((a, b) => b.total - a.total || (a.customer < b.customer ? -1 : 1))
      .slice(0, n)
      .map(({ customer, orders, total, favourite }) => `${customer}:${orders}:${total.toFixed(2)}:${favourite}`);
  }
  regions() {
    return Object.entries(this.byRegion).sort(([a], [b]) => (a < b ? -1 : 1)).map(([name, r]) => `${name}=${r.orders}/${Math.round(r.total)}`);
  }
}

let checksum = 0, rejected = 0, lines = [];
for (let batch = 0; batch < 6; batch++) {
  const orders = Array.from({ length: 1500 }, (_, i) => makeOrder(batch * 1500 + i));
  const wire = JSON.stringify({ batch, orders });
  const parsed = JSON.parse(wire);
  const report = new Report();
  parsed.orders.forEach((o) => report.accept(o));
  rejected += report.rejected;
  lines = report.top(5).concat(report.regions());
  const tags = Object.keys(report.tagCounts).sort().map((t) => `${t}${report.tagCounts[t]}`).join('');
  const text = JSON.stringify(lines) + tags;
  for (let i = 0; i < text.length; i++) checksum = (checksum * 31 + text.charCodeAt(i)) % 1000000007;
  checksum = (checksum + wire.length) % 1000000007;
}
console.log(checksum, rejected, lines.join(' '));
)JS",
     R"JS(
var seed = 2024;
function rand(n) { seed = (seed * 48271) % 2147483647; return seed % n; }
var regions = ['north', 'south', 'east', 'west', 'central'];
var products = [];
for (var i = 0; i < 40; i++) products.push({ sku: 'P' + (1000 + i), price: 5 + (i * 37) % 120, tags: ['t' + (i % 7), 't' + (i % 3)] });

function makeOrder(id) {
  var lines = [];
  for (var k = 0, n = 1 + rand(5); k < n; k++) {
    var p = products[rand(products.length)];
    lines.push({ sku: p.sku, qty: 1 + rand(4), unit: p.price, tags: p.tags });
  }
  return { id: id, customer: 'c' + rand(300), region: regions[rand(regions.length)], status: rand(10) === 0 ? 'cancelled' : 'paid', lines: lines, meta: { source: rand(2) ? 'web' : 'app', coupon: rand(8) === 0 ? 'SAVE10' : null } };
}

function Report() { this.byCustomer = {}; this.byRegion = {}; this.tagCounts = {}; this.rejected = 0; }
Report.prototype.accept = function (order) {
  if (order.status !== 'paid' || !Array.isArray(order.lines) || order.lines.length === 0) { this.rejected++; return; }
  var gross = order.lines.reduce(function (sum, line) { return sum + line.qty * line.unit; }, 0);
  var total = order.meta.coupon === 'SAVE10' ? Math.round(gross * 90) / 100 : gross;
  var c = this.byCustomer[order.customer];
  if (c === undefined || c === null) c = this.byCustomer[order.customer] = { customer: order.customer, orders: 0, total: 0, skus: {} };
  c.orders++;
  c.total += total;
  for (var i = 0; i < order.lines.length; i++) {
    var line = order.lines[i];
    c.skus[line.sku] = (c.skus[line.sku] || 0) + line.qty;
    for (var j = 0; j < line.tags.length; j++) this.tagCounts[line.tags[j]] = (this.tagCounts[line.tags[j]] || 0) + line.qty;
  }
  var r = this.byRegion[order.region] || (this.byRegion[order.region] = { orders: 0, total: 0 });
  r.orders++;
  r.total += total;
};
Report.prototype.top = function (n) {
  var self = this;
  return Object.keys(this.byCustomer)
    .map(function (key) {
      var c = self.byCustomer[key];
      var out = {};
      for (var f in c) out[f] = c[f];
      out.favourite = Object.keys(c.skus).sort(function (a, b) { return c.skus[b] - c.skus[a] || (a < b ? -1 : 1); })[0];
      return out;
    })
    .sort(function (a, b) { return b.total - a.total || (a.customer < b.customer ? -1 : 1); })
    .slice(0, n)
    .map(function (c) { return c.customer + ':' + c.orders + ':' + c.total.toFixed(2) + ':' + c.favourite; });
};
Report.prototype.regions = function () {
  var self = this;
  return Object.keys(this.byRegion).sort(function (a, b) { return a < b ? -1 : 1; }).map(function (name) {
    var r = self.byRegion[name];
    return name + '=' + r.orders + '/' + Math.round(r.total);
  });
};

var checksum = 0, rejected = 0, lines = [];
for (var batch = 0; batch < 6; batch++) {
  var orders = [];
  for (var i = 0; i < 1500; i++) orders.push(makeOrder(batch * 1500 + i));
  var wire = JSON.stringify({ batch: batch, orders: orders });
  var parsed = JSON.parse(wire);
  var report = new Report();
  parsed.orders.forEach(function (o) { report.accept(o); });
  rejected += report.rejected;
  lines = report.top(5).concat(report.regions());
  var tags = Object.keys(report.tagCounts).sort().map(function (t) { return t + report.tagCounts[t]; }).join('');
  var text = JSON.stringify(lines) + tags;
  for (var i = 0; i < text.length; i++) checksum = (checksum * 31 + text.charCodeAt(i)) % 1000000007;
  checksum = (checksum + wire.length) % 1000000007;
}
console.log(checksum, rejected, lines.join(' '));
)JS"},
    // The n-body loop: five planets as objects of doubles, advanced in fixed steps; the system's
    // energy before and after.
    {"nbody", R"JS(
const PI = Math.PI, SOLAR_MASS = 4 * PI * PI, DAYS_PER_YEAR = 365.24;

class Body {
  constructor(x, y, z, vx, vy, vz, mass) {
    this.x = x; this.y = y; this.z = z;
    this.vx = vx * DAYS_PER_YEAR; this.vy = vy * DAYS_PER_YEAR; this.vz = vz * DAYS_PER_YEAR;
    this.mass = mass * SOLAR_MASS;
  }
}

class NBodySystem {
  constructor(bodies) {
    this.bodies = bodies;
    let px = 0, py = 0, pz = 0;
    for (const b of bodies) { px += b.vx * b.mass; py += b.vy * b.mass; pz += b.vz * b.mass; }
    const sun = bodies[0];
    sun.vx = -px / SOLAR_MASS; sun.vy = -py / SOLAR_MASS; sun.vz = -pz / SOLAR_MASS;
  }
  advance(dt) {
    const bodies = this.bodies, n = bodies.length;
    for (let i = 0; i < n; i++) {
      const a = bodies[i];
      for (let j = i + 1; j < n; j++) {
        const b = bodies[j];
        const dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        const d2 = dx * dx + dy * dy + dz * dz;
        const mag = dt / (d2 * Math.sqrt(d2));
        a.vx -= dx * b.mass * mag; a.vy -= dy * b.mass * mag; a.vz -= dz * b.mass * mag;
        b.vx += dx * a.mass * mag; b.vy += dy * a.mass * mag; b.vz += dz * a.mass * mag;
      }
    }
    for (const b of bodies) { b.x += dt * b.vx; b.y += dt * b.vy; b.z += dt * b.vz; }
  }
  energy() {
    const bodies = this.bodies;
    let e = 0;
    for (let i = 0; i < bodies.length; i++) {
      const a = bodies[i];
      e += 0.5 * a.mass * (a.vx * a.vx + a.vy * a.vy + a.vz * a.vz);
      for (let j = i + 1; j < bodies.length; j++) {
        const b = bodies[j];
        const dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        e -= (a.mass * b.mass) / Math.sqrt(dx * dx + dy * dy + dz * dz);
      }
    }
    return e;
  }
}

const system = new NBodySystem([
  new Body(0, 0, 0, 0, 0, 0, 1),
  new Body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
  new Body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
  new Body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
  new Body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05),
]);
const before = system.energy();
for (let i = 0; i < 20000; i++) system.advance(0.01);
console.log(before.toFixed(9), system.energy().toFixed(9));
)JS",
     k_nbody_es5, false, true},
    // The classic programs (js_engine_programs.hpp) in both forms; nbody
    // above is the class form of the n-body loop.
    {"nbody_es5", k_nbody_es5, nullptr, false, true},
    {"richards_es5", k_richards_es5, nullptr, false, true},
    {"richards_class", k_richards_class, k_richards_es5, false, true},
    {"deltablue_es5", k_deltablue_es5, nullptr, false, true},
    {"deltablue_class", k_deltablue_class, k_deltablue_es5, false, true},
    {"havlak_es5", k_havlak_es5, nullptr, false, true},
    {"havlak_class", k_havlak_class, k_havlak_es5, false, true},
    // The same method one prototype level up and nine levels up, with the same
    // work per call: their ratio is the cost of a deep lookup.
    {"method_depth_1", k_method_depth_1.c_str()},
    {"method_depth_9", k_method_depth_9.c_str()},
};

// Put before the scripts of the ES5 peers, which may lack `console.log` (or
// `console` altogether) but have `print`.
constexpr std::string_view k_console_shim =
    "(function (g) { if (!g.console) g.console = { log: print }; else if (!g.console.log) g.console.log = print; })(this);\n";

double seconds_of(const struct timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

double cpu_seconds(const struct rusage& usage) { return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime); }

// CPU time of this process so far, every thread included.
double now_seconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpu_seconds(usage);
}

constexpr rlim_t k_peer_cpu_seconds = 60;

struct ProcessRun {
    bool started = false;
    int exit_status = -1;
    double seconds = 0;
    long max_rss_kib = 0;
    std::string out;
};

// Runs `argv` with its standard output captured; CPU time and peak RSS from
// wait4.
ProcessRun spawn_and_wait(const std::vector<std::string>& argv) {
    ProcessRun run;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return run;
    }
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        // A peer that takes pathologically long on a script (mujs's regexp
        // search grows faster than the text) is stopped by the kernel and
        // reported as failed instead of holding the run.
        struct rlimit cpu {k_peer_cpu_seconds, k_peer_cpu_seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        // A peer's diagnostics would interleave with the table; a failure
        // shows as its exit status.
        int null_fd = open("/dev/null", O_WRONLY);
        if (null_fd >= 0) dup2(null_fd, STDERR_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) run.out.append(buffer, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.seconds = cpu_seconds(usage);
    run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.max_rss_kib = usage.ru_maxrss;
    return run;
}

// Linux carries a process's peak RSS across exec, so a child forked from
// this process after varn's in-process runs would report this process's
// peak, not its program's. Every child is therefore started by a launcher
// forked at the start, while this process is still small; its size is the
// floor of every reported RSS (printed). Requests and answers are frames
// of length-prefixed strings over two pipes.
struct Launcher {
    int to_launcher = -1;
    int from_launcher = -1;
};
Launcher g_launcher;

bool write_all(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_string(int fd, const std::string& text) {
    const std::uint64_t size = text.size();
    return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
}

bool read_string(int fd, std::string& text) {
    std::uint64_t size = 0;
    if (!read_all(fd, &size, sizeof size)) return false;
    text.resize(size);
    return read_all(fd, text.data(), size);
}

void launcher_loop(int requests, int answers) {
    for (;;) {
        std::uint64_t count = 0;
        if (!read_all(requests, &count, sizeof count)) _exit(0);
        std::vector<std::string> argv(count);
        for (std::string& arg : argv)
            if (!read_string(requests, arg)) _exit(0);
        ProcessRun run = spawn_and_wait(argv);
        const std::int64_t fields[] = {run.started, run.exit_status, run.max_rss_kib};
        if (!write_all(answers, fields, sizeof fields) || !write_all(answers, &run.seconds, sizeof run.seconds) ||
            !write_string(answers, run.out))
            _exit(0);
    }
}

void start_launcher() {
    int requests[2];
    int answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        launcher_loop(requests[0], answers[1]);
        _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    if (pid < 0) {
        close(requests[1]);
        close(answers[0]);
        return;
    }
    g_launcher = {requests[1], answers[0]};
}

ProcessRun run_process(const std::vector<std::string>& argv) {
    if (g_launcher.to_launcher < 0) return spawn_and_wait(argv);
    ProcessRun run;
    const std::uint64_t count = argv.size();
    bool sent = write_all(g_launcher.to_launcher, &count, sizeof count);
    for (const std::string& arg : argv) sent = sent && write_string(g_launcher.to_launcher, arg);
    std::int64_t fields[3] = {};
    if (!sent || !read_all(g_launcher.from_launcher, fields, sizeof fields) ||
        !read_all(g_launcher.from_launcher, &run.seconds, sizeof run.seconds) ||
        !read_string(g_launcher.from_launcher, run.out))
        return ProcessRun{};
    run.started = fields[0] != 0;
    run.exit_status = static_cast<int>(fields[1]);
    run.max_rss_kib = fields[2];
    return run;
}

long own_rss_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string_view rest(path);
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return false;
}

std::string joined_console(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

struct Measure {
    bool ran = false;
    std::string note;  // why it did not run, or a wrong answer
    double seconds = 0;
    long rss_kib = 0;
    std::string out;
};

// A timed run's output ends with this line: CPU seconds of the run, then
// "completed" or the message that ended it. varn's children and Node (under
// k_node_timer) print it.
constexpr std::string_view k_trailer = "#varn-run ";

struct Trailer {
    double seconds = 0;
    std::string ending;
    std::string console;  // the output before the trailer
};

std::optional<Trailer> split_trailer(const std::string& out) {
    const std::size_t at = out.rfind(k_trailer);
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return std::nullopt;
    std::string_view rest = std::string_view(out).substr(at + k_trailer.size());
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    Trailer trailer;
    trailer.seconds = std::strtod(std::string(rest.substr(0, space)).c_str(), nullptr);
    trailer.ending = std::string(rest.substr(space + 1));
    if (trailer.ending.ends_with('\n')) trailer.ending.pop_back();
    trailer.console = out.substr(0, at);
    return trailer;
}

// Node's start-up is large (150-200 ms of CPU) and varies by tens of
// milliseconds from run to run, more than many scripts take: subtracting it
// leaves noise. Node times the script itself instead: the CPU time of its
// process (all threads) across loading the script, which is how `node FILE`
// runs it (as a module: compiled, then run), and running the promise jobs
// it queued, which all run before an immediate callback does.
constexpr std::string_view k_node_timer =
    "const start = process.cpuUsage();\n"
    "require(process.argv[2]);\n"
    "setImmediate(() => {\n"
    "  const used = process.cpuUsage(start);\n"
    "  console.log('#varn-run ' + ((used.user + used.system) / 1e6).toFixed(6) + ' completed');\n"
    "});\n";

struct Peer {
    const char* label;
    const char* program;
    bool es5_only;
    // Options before the script's path.
    std::vector<std::string> options = {};
    // Timed by itself (k_node_timer) rather than by its process less its
    // start-up.
    bool timed_inside = false;
    bool present = false;
    double startup = 0;
    std::string dir;
};

std::string write_file(const std::string& dir, const std::string& name, std::string_view text) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::vector<std::string> peer_command(const Peer& peer, const std::string& path) {
    std::vector<std::string> argv = {peer.program};
    argv.insert(argv.end(), peer.options.begin(), peer.options.end());
    if (peer.timed_inside) argv.push_back(peer.dir + "/node_timer.js");
    argv.push_back(path);
    return argv;
}

Measure measure_peer(const Peer& peer, const Script& script, int reps) {
    Measure m;
    if (!peer.present) {
        m.note = "-";
        return m;
    }
    if (peer.es5_only && script.peers_unsupported) {
        m.note = "n/a";
        return m;
    }
    const char* body = peer.es5_only && script.es5 ? script.es5 : script.source;
    std::string path = write_file(peer.dir, std::string(script.name) + "_" + peer.label + ".js",
                                  std::string(peer.es5_only ? k_console_shim : "") + body);
    double best = 1e100;
    for (int r = 0; r < reps; ++r) {
        ProcessRun run = run_process(peer_command(peer, path));
        if (!run.started || run.exit_status != 0) {
            m.note = "failed (exit " + std::to_string(run.exit_status) + ")";
            return m;
        }
        double seconds = run.seconds - peer.startup;
        m.out = run.out;
        if (peer.timed_inside) {
            std::optional<Trailer> trailer = split_trailer(run.out);
            if (!trailer) {
                m.note = "failed (no time reported)";
                return m;
            }
            seconds = trailer->seconds;
            m.out = trailer->console;
        }
        best = std::min(best, seconds);
        m.rss_kib = std::max(m.rss_kib, run.max_rss_kib);
    }
    m.ran = true;
    m.seconds = std::max(0.0, best);
    return m;
}

// A plain loop that only the step limit ends.
constexpr const char* k_step_limit_loop = "var i = 0; while (true) { i++; }";

const char* child_source(std::string_view name) {
    if (name == "step_limit_loop") return k_step_limit_loop;
    for (const Script& script : k_scripts)
        if (name == script.name) return script.source;
    return nullptr;
}

// How a child runs its script: as run_code does (run_sandboxed_js), or
// through run_script's own steps with or without the run's memory account.
enum class ChildMode { Sandboxed, Accounted, Unaccounted };

constexpr std::string_view k_child_mode_names[] = {"sandboxed", "accounted", "unaccounted"};

// One run as run_script makes it (parse, realm, run_code's limits, on a
// thread with the engine's stack), with or without the run's memory
// account: whether it completed.
bool run_engine(const char* source, bool accounted) {
    bool completed = false;
    auto ran = js::run_with_stack(js::k_engine_stack_bytes, [&] {
        std::optional<js::memory::AccountScope> account;
        if (accounted) account.emplace(std::uint64_t{1} << 30);
        js::JsExpected<js::Program> program = js::parse_program(source);
        if (!program) return;
        js::Interpreter interp(js::RealmSetup::Full);
        js::RunLimits limits;
        limits.step_limit = 50'000'000;
        limits.object_limit = 5'000'000;
        limits.buffer_limit = 268'435'456;
        interp.set_limits(limits);
        completed = interp.run_program(*program).has_value();
    });
    return ran.has_value() && completed;
}

// The child: one run of one script in a fresh process, so that no earlier
// run's heap is reused. Prints the run's console lines, then the trailer.
int run_child(std::string_view mode_name, std::string_view name) {
    const char* source = child_source(name);
    const auto* mode = std::find(std::begin(k_child_mode_names), std::end(k_child_mode_names), mode_name);
    if (!source || mode == std::end(k_child_mode_names)) return 2;
    const auto chosen = static_cast<ChildMode>(mode - std::begin(k_child_mode_names));
    std::string console;
    std::string ending = "completed";
    const double start = now_seconds();
    if (chosen == ChildMode::Sandboxed) {
        varn::SandboxOutcome outcome = varn::run_sandboxed_js(source, varn::RunLimits{});
        console = joined_console(outcome.console);
        if (outcome.kind != varn::SandboxOutcome::Kind::Completed) ending = outcome.message;
    } else if (!run_engine(source, chosen == ChildMode::Accounted)) {
        ending = "not completed";
    }
    const double took = now_seconds() - start;
    std::printf("%s%s%.6f %s\n", console.c_str(), std::string(k_trailer).c_str(), took, ending.c_str());
    return 0;
}

struct ChildRun {
    bool ran = false;
    double seconds = 0;
    long rss_kib = 0;
    std::string ending;  // "completed" or the message that ended the run
    std::string out;     // console lines
};

ChildRun run_in_child(const std::string& self, ChildMode mode, const char* name) {
    ChildRun child;
    ProcessRun run =
        run_process({self, "--child", std::string(k_child_mode_names[static_cast<std::size_t>(mode)]), std::string(name)});
    std::optional<Trailer> trailer = split_trailer(run.out);
    if (!run.started || run.exit_status != 0 || !trailer) return child;
    child.ran = true;
    child.seconds = trailer->seconds;
    child.ending = std::move(trailer->ending);
    child.rss_kib = run.max_rss_kib;
    child.out = std::move(trailer->console);
    return child;
}

// varn: each repetition a fresh process making one run_sandboxed_js call
// with run_code's limits, timed around that call; peak RSS of the same
// processes.
Measure measure_varn(const Script& script, int reps, const std::string& self) {
    Measure m;
    double best = 1e100;
    for (int r = 0; r < reps; ++r) {
        ChildRun child = run_in_child(self, ChildMode::Sandboxed, script.name);
        if (!child.ran || child.ending != "completed") {
            m.note = "failed: " + (child.ran ? child.ending : std::string("the child process failed"));
            return m;
        }
        best = std::min(best, child.seconds);
        m.rss_kib = std::max(m.rss_kib, child.rss_kib);
        m.out = child.out;
    }
    m.ran = true;
    m.seconds = best;
    return m;
}

int run_file(const char* path) {
    // Read with plain read(2): a file stream would set up the C++ locale,
    // which the run itself never uses, and charge its code to the run.
    std::string source;
    if (const int fd = open(path, O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[1 << 14];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) source.append(buffer, static_cast<std::size_t>(n));
        close(fd);
    }
    const double start = now_seconds();
    varn::SandboxOutcome outcome = varn::run_sandboxed_js(source, varn::RunLimits{});
    const double took = now_seconds() - start;
    for (const std::string& line : outcome.console) std::printf("%s\n", line.c_str());
    if (outcome.kind == varn::SandboxOutcome::Kind::Completed)
        std::printf("completed: %s\n", outcome.completion.value_or("undefined").c_str());
    else
        std::printf("ended: %s\n", outcome.message.c_str());
    std::printf("%.1f CPU ms\n", took * 1e3);
    return outcome.kind == varn::SandboxOutcome::Kind::Completed ? 0 : 1;
}

std::string cell_time(const Measure& m) {
    char buffer[64];
    if (!m.ran) {
        return m.note.starts_with("failed") ? "fail" : m.note;
    }
    std::snprintf(buffer, sizeof buffer, "%.1f", m.seconds * 1e3);
    return buffer;
}

std::string cell_ratio(const Measure& varn, const Measure& peer) {
    if (!varn.ran || !peer.ran || peer.seconds <= 0) return "";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", varn.seconds / peer.seconds);
    return buffer;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int reps = 3;
    std::optional<std::string> only;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--child" && i + 2 < argc) return run_child(argv[i + 1], argv[i + 2]);
        if (arg == "--run" && i + 1 < argc) return run_file(argv[i + 1]);
        if (arg == "--reps" && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    }
    const long floor_kib = own_rss_kib();
    start_launcher();
    const std::string self = "/proc/self/exe";
    char self_path[4096];
    const ssize_t self_len = readlink(self.c_str(), self_path, sizeof self_path - 1);
    const std::string self_exe = self_len > 0 ? std::string(self_path, static_cast<std::size_t>(self_len)) : self;

    char dir_template[] = "/tmp/varn_js_engine_XXXXXX";
    const char* dir = mkdtemp(dir_template);
    if (!dir) {
        std::perror("js_engine: mkdtemp");
        return 1;
    }

    // Node without its compiler is an interpreter, the closest peer in kind;
    // Node with it is the reference for outputs and the far end of the scale.
    std::vector<Peer> peers = {{"duk", "duk", true},
                               {"mujs", "mujs", true},
                               {"jitless", "node", false, {"--jitless"}, true},
                               {"node", "node", false, {}, true}};
    constexpr std::size_t k_reference = 3;
    write_file(dir, "node_timer.js", k_node_timer);
    for (Peer& peer : peers) {
        peer.dir = dir;
        peer.present = on_path(peer.program);
        if (!peer.present || peer.timed_inside) continue;
        std::string empty =
            write_file(dir, std::string("empty_") + peer.label + ".js", peer.es5_only ? k_console_shim : "");
        std::vector<double> times;
        for (int r = 0; r < std::max(5, reps); ++r) times.push_back(run_process(peer_command(peer, empty)).seconds);
        peer.startup = *std::min_element(times.begin(), times.end());
    }

    std::printf(
        "JavaScript engine: varn (run_sandboxed_js, a fresh process per run) against duk, mujs, node --jitless "
        "(jitless) and node; best of %d, CPU ms\n",
        reps);
    std::printf("peer start-up subtracted:");
    for (const Peer& peer : peers)
        if (peer.present && !peer.timed_inside) std::printf(" %s %.1f ms", peer.label, peer.startup * 1e3);
    std::printf("; node timed inside the process, across loading the script and its jobs");
    std::printf("\n\n%-20s%10s", "script", "varn");
    for (const Peer& peer : peers) std::printf("%10s", peer.label);
    for (const Peer& peer : peers) std::printf("%10s", ("/" + std::string(peer.label)).c_str());
    std::printf("  notes\n");

    struct Row {
        const Script* script;
        Measure varn;
        std::vector<Measure> peer;
    };
    std::vector<Row> rows;
    for (const Script& script : k_scripts) {
        if (only && *only != script.name) continue;
        Row row{&script, measure_varn(script, reps, self_exe), {}};
        for (const Peer& peer : peers) row.peer.push_back(measure_peer(peer, script, reps));
        // Node's output is the reference answer.
        const Measure& reference = row.peer[k_reference];
        std::string notes;
        if (!row.varn.ran && !row.varn.note.empty()) notes += row.varn.note + "; ";
        if (reference.ran) {
            if (row.varn.ran && row.varn.out != reference.out) notes += "varn output differs; ";
            for (std::size_t p = 0; p < peers.size(); ++p)
                if (p != k_reference && row.peer[p].ran && row.peer[p].out != reference.out)
                    notes += std::string(peers[p].label) + " output differs; ";
        }
        if (script.es5) notes += "duk/mujs run the es5 form; ";
        for (std::size_t p = 0; p < peers.size(); ++p)
            if (!row.peer[p].ran && row.peer[p].note.starts_with("failed"))
                notes += std::string(peers[p].label) + " " + row.peer[p].note + "; ";
        std::printf("%-20s%10s", script.name, cell_time(row.varn).c_str());
        for (const Measure& m : row.peer) std::printf("%10s", cell_time(m).c_str());
        for (const Measure& m : row.peer) std::printf("%10s", cell_ratio(row.varn, m).c_str());
        std::printf("  %s\n", notes.c_str());
        std::fflush(stdout);
        rows.push_back(std::move(row));
    }

    // Geometric means of varn's ratio to each peer, over the scripts both ran:
    // all of them, then the classic programs alone.
    auto print_means = [&](const char* label, bool classic_only) {
        std::printf("%-20s%*s", label, static_cast<int>(10 * (peers.size() + 1)), "");
        for (std::size_t p = 0; p < peers.size(); ++p) {
            double log_sum = 0;
            int n = 0;
            for (const Row& row : rows) {
                if (classic_only && !row.script->classic) continue;
                if (!row.varn.ran || !row.peer[p].ran || row.peer[p].seconds <= 0) continue;
                log_sum += std::log(row.varn.seconds / row.peer[p].seconds);
                ++n;
            }
            if (n == 0) std::printf("%10s", "");
            else std::printf("%10.2f", std::exp(log_sum / n));
        }
        std::printf("\n");
    };
    print_means("geometric mean", false);
    print_means("  classic programs", true);
    // The worst ratio to the slower of duk and mujs.
    double worst = 0;
    const char* worst_name = "";
    for (const Row& row : rows) {
        if (!row.varn.ran || !row.peer[0].ran || !row.peer[1].ran) continue;
        const double slower = std::max(row.peer[0].seconds, row.peer[1].seconds);
        if (slower > 0 && row.varn.seconds / slower > worst) {
            worst = row.varn.seconds / slower;
            worst_name = row.script->name;
        }
    }
    std::printf("worst ratio to the slower of duk and mujs: %.2f (%s)\n", worst, worst_name);
    // A call of a method nine prototype levels up against one level up: the
    // two rows make the same calls, so their time ratio is the per-call one.
    auto row_named = [&](std::string_view name) -> const Row* {
        for (const Row& row : rows)
            if (name == row.script->name) return &row;
        return nullptr;
    };
    if (const Row *near = row_named("method_depth_1"), *far = row_named("method_depth_9"); near && far) {
        auto depth_ratio = [](const Measure& one, const Measure& nine) {
            char buffer[32];
            if (!one.ran || !nine.ran || one.seconds <= 0) return std::string("-");
            std::snprintf(buffer, sizeof buffer, "%.2f", nine.seconds / one.seconds);
            return std::string(buffer);
        };
        std::printf("method nine prototype levels up / one level up, per call: varn %s",
                    depth_ratio(near->varn, far->varn).c_str());
        for (std::size_t p = 0; p < peers.size(); ++p)
            std::printf(", %s %s", peers[p].label, depth_ratio(near->peer[p], far->peer[p]).c_str());
        std::printf("\n");
    }

    std::printf("\npeak RSS, MiB (a floor of %.1f MiB is the launcher's own)\n", static_cast<double>(floor_kib) / 1024.0);
    std::printf("%-20s%10s", "script", "varn");
    for (const Peer& peer : peers) std::printf("%10s", peer.label);
    std::printf("\n");
    for (const Row& row : rows) {
        auto rss = [](const Measure& m) {
            char buffer[32];
            if (!m.ran || m.rss_kib == 0) return std::string("");
            std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(m.rss_kib) / 1024.0);
            return std::string(buffer);
        };
        std::printf("%-20s%10s", row.script->name, rss(row.varn).c_str());
        for (const Measure& m : row.peer) std::printf("%10s", rss(m).c_str());
        std::printf("\n");
    }

    // What the memory accounting costs: each script through run_script's
    // own path with and without the run's account open, each run in a
    // fresh process.
    std::printf("\nmemory accounting: best of %d CPU ms with the run's account, without, and the ratio\n", reps);
    double account_log_sum = 0;
    int account_n = 0;
    for (const Script& script : k_scripts) {
        if (only && *only != script.name) continue;
        double with = 1e100;
        double without = 1e100;
        bool ran = true;
        for (int r = 0; r < reps && ran; ++r) {
            for (const ChildMode mode : {ChildMode::Accounted, ChildMode::Unaccounted}) {
                ChildRun child = run_in_child(self_exe, mode, script.name);
                ran = ran && child.ran && child.ending == "completed";
                double& best = mode == ChildMode::Accounted ? with : without;
                best = std::min(best, child.seconds);
            }
        }
        if (!ran || without <= 0) continue;
        std::printf("%-20s%10.1f%10.1f%10.3f\n", script.name, with * 1e3, without * 1e3, with / without);
        account_log_sum += std::log(with / without);
        ++account_n;
    }
    if (account_n > 0) std::printf("%-20s%30.3f\n", "geometric mean", std::exp(account_log_sum / account_n));

    // An empty run: parse, interpreter, realm set-up and the script thread,
    // as a long-lived server pays it on each call.
    std::vector<double> empty;
    for (int i = 0; i < 200; ++i) {
        const double start = now_seconds();
        varn::run_sandboxed_js("", varn::RunLimits{});
        empty.push_back(now_seconds() - start);
    }
    std::printf("\nempty run_sandboxed_js (realm set-up included): median %.3f ms, best %.3f ms (200 runs)\n",
                median(empty) * 1e3, *std::min_element(empty.begin(), empty.end()) * 1e3);

    // A plain loop until run_code's step limit stops it, in a fresh process.
    {
        ChildRun child = run_in_child(self_exe, ChildMode::Sandboxed, "step_limit_loop");
        const bool stopped = child.ran && child.ending.starts_with("step limit exceeded");
        std::printf("loop to the 50,000,000-step limit: %.2f s (%s)\n", child.seconds,
                    stopped ? "stopped by the step limit" : ("unexpected: " + child.ending).c_str());
    }

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
