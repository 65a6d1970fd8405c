// Scripts of bench_js_engine (js_engine.cpp): the classic benchmark
// programs and the pair that measures a deep method lookup.
#pragma once

#include <string>
#include <string_view>

namespace {

// The classic benchmark programs (written here): each in plain ES5, with
// prototype functions, and in class form; duk and mujs run the ES5 form of
// both rows. Sized so that varn runs each in 0.2-2 s within run_code's
// default limits.

constexpr const char* k_richards_es5 = R"JS(
// A small operating system kernel scheduling six tasks by priority: an idle
// task, a worker, two handlers and two devices, passing packets around.
var IDLE = 0, WORKER = 1, HANDLER_A = 2, HANDLER_B = 3, DEVICE_A = 4, DEVICE_B = 5;
var WORK = 0, DEVICE = 1;
var PAYLOAD = 4;

function Packet(kind, link) {
  this.link = link;
  this.kind = kind;
  this.from = -1;
  this.index = 0;
  this.data = [];
  for (var i = 0; i < PAYLOAD; i++) this.data.push(0);
}
// Appends this packet at the end of `queue`; returns the queue's head.
Packet.prototype.appendTo = function (queue) {
  this.link = null;
  if (queue === null) return this;
  var last = queue;
  while (last.link !== null) last = last.link;
  last.link = this;
  return queue;
};

function Task(link, id, priority, queue, body) {
  this.link = link;
  this.id = id;
  this.priority = priority;
  this.queue = queue;
  this.body = body;
  this.waiting = queue !== null;
  this.held = false;
}
Task.prototype.blocked = function () { return this.held || (this.waiting && this.queue === null); };
Task.prototype.take = function () {
  var packet = this.queue;
  this.queue = packet.link;
  packet.link = null;
  this.waiting = false;
  return packet;
};

function Kernel() {
  this.tasks = [null, null, null, null, null, null];
  this.list = null;
  this.current = null;
  this.sent = 0;
  this.holds = 0;
}
Kernel.prototype.add = function (id, priority, queue, body) {
  this.list = new Task(this.list, id, priority, queue, body);
  this.tasks[id] = this.list;
};
Kernel.prototype.run = function () {
  var task = this.list;
  while (task !== null) {
    if (task.blocked()) { task = task.link; continue; }
    this.current = task;
    var packet = task.waiting ? task.take() : null;
    task = task.body.step(this, packet);
  }
};
// The operations a task ends its step with; each returns the task to look at next.
Kernel.prototype.wait = function () {
  this.current.waiting = true;
  return this.current;
};
Kernel.prototype.hold = function () {
  this.holds++;
  this.current.held = true;
  return this.current.link;
};
Kernel.prototype.release = function (id) {
  var task = this.tasks[id];
  task.held = false;
  return task.priority > this.current.priority ? task : this.current;
};
Kernel.prototype.send = function (packet, to) {
  var task = this.tasks[to];
  this.sent++;
  packet.from = this.current.id;
  if (task.queue === null) {
    packet.link = null;
    task.queue = packet;
    return task.priority > this.current.priority ? task : this.current;
  }
  task.queue = packet.appendTo(task.queue);
  return this.current;
};

function IdleBody(count) { this.seed = 1; this.count = count; }
IdleBody.prototype.step = function (kernel, packet) {
  if (--this.count === 0) return kernel.hold();
  if ((this.seed & 1) === 0) {
    this.seed = this.seed >> 1;
    return kernel.release(DEVICE_A);
  }
  this.seed = (this.seed >> 1) ^ 0xd008;
  return kernel.release(DEVICE_B);
};

function WorkerBody() { this.to = HANDLER_A; this.letter = 0; }
WorkerBody.prototype.step = function (kernel, packet) {
  if (packet === null) return kernel.wait();
  this.to = this.to === HANDLER_A ? HANDLER_B : HANDLER_A;
  packet.index = 0;
  for (var i = 0; i < PAYLOAD; i++) {
    this.letter = this.letter === 26 ? 1 : this.letter + 1;
    packet.data[i] = this.letter;
  }
  return kernel.send(packet, this.to);
};

function HandlerBody(device) { this.device = device; this.work = null; this.devices = null; }
HandlerBody.prototype.step = function (kernel, packet) {
  if (packet !== null) {
    if (packet.kind === WORK) this.work = packet.appendTo(this.work);
    else this.devices = packet.appendTo(this.devices);
  }
  if (this.work !== null) {
    var work = this.work;
    if (work.index >= PAYLOAD) {
      this.work = work.link;
      return kernel.send(work, WORKER);
    }
    if (this.devices !== null) {
      var device = this.devices;
      this.devices = device.link;
      device.index = work.data[work.index++];
      return kernel.send(device, this.device);
    }
  }
  return kernel.wait();
};

function DeviceBody() { this.pending = null; this.total = 0; }
DeviceBody.prototype.step = function (kernel, packet) {
  if (packet === null) {
    if (this.pending === null) return kernel.wait();
    var done = this.pending;
    this.pending = null;
    return kernel.send(done, done.from);
  }
  this.pending = packet;
  this.total += packet.index;
  return kernel.hold();
};

function simulate(count) {
  var kernel = new Kernel();
  kernel.add(IDLE, 0, null, new IdleBody(count));
  kernel.add(WORKER, 1000, new Packet(WORK, new Packet(WORK, null)), new WorkerBody());
  var devicesA = new Packet(DEVICE, new Packet(DEVICE, new Packet(DEVICE, null)));
  kernel.add(HANDLER_A, 2000, devicesA, new HandlerBody(DEVICE_A));
  var devicesB = new Packet(DEVICE, new Packet(DEVICE, new Packet(DEVICE, null)));
  kernel.add(HANDLER_B, 3000, devicesB, new HandlerBody(DEVICE_B));
  kernel.add(DEVICE_A, 4000, null, new DeviceBody());
  kernel.add(DEVICE_B, 5000, null, new DeviceBody());
  kernel.run();
  return [kernel.sent, kernel.holds, kernel.tasks[DEVICE_A].body.total + kernel.tasks[DEVICE_B].body.total];
}

var sent = 0, holds = 0, total = 0;
for (var round = 0; round < 20; round++) {
  var r = simulate(2000 + round);
  sent += r[0]; holds += r[1]; total += r[2];
}
console.log(sent, holds, total);
)JS";

// The same simulation in class syntax, so it prints the same three sums as the ES5 form; a change
// to one must be made in both. Here the bodies share a Body base whose step() just waits, and
// WorkerBody reaches it through super.step(). add() puts each task in front of the list, so run()
// starts at DEVICE_B (5000) and walks down to IDLE, whose link is null. When IdleBody counts down
// to 0, hold() returns that null and ends run(). Its seed 1 is odd, so the first step makes it
// 0xd008 and releases DEVICE_B; the next halves it and releases DEVICE_A.
constexpr const char* k_richards_class = R"JS(
// A small operating system kernel scheduling six tasks by priority: an idle
// task, a worker, two handlers and two devices, passing packets around.
const IDLE = 0, WORKER = 1, HANDLER_A = 2, HANDLER_B = 3, DEVICE_A = 4, DEVICE_B = 5;
const WORK = 0, DEVICE = 1;
const PAYLOAD = 4;

class Packet {
  constructor(kind, link) {
    this.link = link;
    this.kind = kind;
    this.from = -1;
    this.index = 0;
    this.data = [];
    for (let i = 0; i < PAYLOAD; i++) this.data.push(0);
  }
  // Appends this packet at the end of `queue`; returns the queue's head.
  appendTo(queue) {
    this.link = null;
    if (queue === null) return this;
    let last = queue;
    while (last.link !== null) last = last.link;
    last.link = this;
    return queue;
  }
}

class Task {
  constructor(link, id, priority, queue, body) {
    this.link = link;
    this.id = id;
    this.priority = priority;
    this.queue = queue;
    this.body = body;
    this.waiting = queue !== null;
    this.held = false;
  }
  blocked() { return this.held || (this.waiting && this.queue === null); }
  take() {
    const packet = this.queue;
    this.queue = packet.link;
    packet.link = null;
    this.waiting = false;
    return packet;
  }
}

class Kernel {
  constructor() {
    this.tasks = [null, null, null, null, null, null];
    this.list = null;
    this.current = null;
    this.sent = 0;
    this.holds = 0;
  }
  add(id, priority, queue, body) {
    this.list = new Task(this.list, id, priority, queue, body);
    this.tasks[id] = this.list;
  }
  run() {
    let task = this.list;
    while (task !== null) {
      if (task.blocked()) { task = task.link; continue; }
      this.current = task;
      const packet = task.waiting ? task.take() : null;
      task = task.body.step(this, packet);
    }
  }
  // The operations a task ends its step with; each returns the task to look at next.
  wait() {
    this.current.waiting = true;
    return this.current;
  }
  hold() {
    this.holds++;
    this.current.held = true;
    return this.current.link;
  }
  release(id) {
    const task = this.tasks[id];
    task.held = false;
    return task.priority > this.current.priority ? task : this.current;
  }
  send(packet, to) {
    const task = this.tasks[to];
    this.sent++;
    packet.from = this.current.id;
    if (task.queue === null) {
      packet.link = null;
      task.queue = packet;
      return task.priority > this.current.priority ? task : this.current;
    }
    task.queue = packet.appendTo(task.queue);
    return this.current;
  }
}

class Body {
  step(kernel, packet) { return kernel.wait(); }
}

class IdleBody extends Body {
  constructor(count) { super(); this.seed = 1; this.count = count; }
  step(kernel, packet) {
    if (--this.count === 0) return kernel.hold();
    if ((this.seed & 1) === 0) {
      this.seed = this.seed >> 1;
      return kernel.release(DEVICE_A);
    }
    this.seed = (this.seed >> 1) ^ 0xd008;
    return kernel.release(DEVICE_B);
  }
}

class WorkerBody extends Body {
  constructor() { super(); this.to = HANDLER_A; this.letter = 0; }
  step(kernel, packet) {
    if (packet === null) return super.step(kernel, packet);
    this.to = this.to === HANDLER_A ? HANDLER_B : HANDLER_A;
    packet.index = 0;
    for (let i = 0; i < PAYLOAD; i++) {
      this.letter = this.letter === 26 ? 1 : this.letter + 1;
      packet.data[i] = this.letter;
    }
    return kernel.send(packet, this.to);
  }
}

class HandlerBody extends Body {
  constructor(device) { super(); this.device = device; this.work = null; this.devices = null; }
  step(kernel, packet) {
    if (packet !== null) {
      if (packet.kind === WORK) this.work = packet.appendTo(this.work);
      else this.devices = packet.appendTo(this.devices);
    }
    if (this.work !== null) {
      const work = this.work;
      if (work.index >= PAYLOAD) {
        this.work = work.link;
        return kernel.send(work, WORKER);
      }
      if (this.devices !== null) {
        const device = this.devices;
        this.devices = device.link;
        device.index = work.data[work.index++];
        return kernel.send(device, this.device);
      }
    }
    return kernel.wait();
  }
}

class DeviceBody extends Body {
  constructor() { super(); this.pending = null; this.total = 0; }
  step(kernel, packet) {
    if (packet === null) {
      if (this.pending === null) return kernel.wait();
      const done = this.pending;
      this.pending = null;
      return kernel.send(done, done.from);
    }
    this.pending = packet;
    this.total += packet.index;
    return kernel.hold();
  }
}

function simulate(count) {
  const kernel = new Kernel();
  kernel.add(IDLE, 0, null, new IdleBody(count));
  kernel.add(WORKER, 1000, new Packet(WORK, new Packet(WORK, null)), new WorkerBody());
  kernel.add(HANDLER_A, 2000, new Packet(DEVICE, new Packet(DEVICE, new Packet(DEVICE, null))), new HandlerBody(DEVICE_A));
  kernel.add(HANDLER_B, 3000, new Packet(DEVICE, new Packet(DEVICE, new Packet(DEVICE, null))), new HandlerBody(DEVICE_B));
  kernel.add(DEVICE_A, 4000, null, new DeviceBody());
  kernel.add(DEVICE_B, 5000, null, new DeviceBody());
  kernel.run();
  return [kernel.sent, kernel.holds, kernel.tasks[DEVICE_A].body.total + kernel.tasks[DEVICE_B].body.total];
}

let sent = 0, holds = 0, total = 0;
for (let round = 0; round < 20; round++) {
  const [s, h, t] = simulate(2000 + round);
  sent += s; holds += h; total += t;
}
console.log(sent, holds, total);
)JS";

// A smaller number is a stronger strength, and a constraint takes over a variable only if strictly
// stronger than its walkStrength. Marks start at 0 and newMark() counts up first, so a new
// variable never looks visited. satisfy() must set out.mark after propagateFrom(), which starts
// from the constraint itself and would take its marked output for a cycle. In chain(500, ...) the
// stay turns the equalities backward, and the stronger edit (2 against 3) turns them forward
// again. The plan then holds 501 steps, the edit and 500 equalities, and the last of 20 edits
// leaves 100 + 19 = 119.
constexpr const char* k_deltablue_es5 = R"JS(
// An incremental constraint solver by local propagation: variables joined by
// constraints of ordered strengths; adding or removing a constraint repairs
// the solution graph, and a plan re-runs its constraints after an edit.
var REQUIRED = 0, STRONG_PREFERRED = 1, PREFERRED = 2, STRONG_DEFAULT = 3, NORMAL = 4, WEAK_DEFAULT = 5, WEAKEST = 6;
function stronger(a, b) { return a < b; }
function weakest(a, b) { return a > b ? a : b; }

function Variable(name, value) {
  this.name = name;
  this.value = value;
  this.constraints = [];
  this.determinedBy = null;
  this.mark = 0;
  this.walkStrength = WEAKEST;
  this.stay = true;
}
Variable.prototype.removeConstraint = function (c) {
  var kept = [];
  for (var i = 0; i < this.constraints.length; i++) if (this.constraints[i] !== c) kept.push(this.constraints[i]);
  this.constraints = kept;
  if (this.determinedBy === c) this.determinedBy = null;
};

// The base of every constraint: how one is added to the graph and satisfied.
function Constraint(strength) { this.strength = strength; }
Constraint.prototype.addTo = function (solver) {
  this.addToGraph();
  solver.incrementalAdd(this);
};
Constraint.prototype.destroy = function (solver) {
  if (this.isSatisfied()) solver.incrementalRemove(this);
  else this.removeFromGraph();
};
Constraint.prototype.isInput = function () { return false; };
// Chooses a direction for this constraint; returns the constraint it
// overrides, or null.
Constraint.prototype.satisfy = function (mark, solver) {
  this.chooseMethod(mark);
  if (!this.isSatisfied()) {
    if (this.strength === REQUIRED) throw new Error('a required constraint cannot be satisfied');
    return null;
  }
  this.markInputs(mark);
  var out = this.output();
  var overridden = out.determinedBy;
  if (overridden !== null) overridden.markUnsatisfied();
  out.determinedBy = this;
  if (!solver.propagateFrom(this, mark)) throw new Error('cycle');
  out.mark = mark;
  return overridden;
};

// A constraint on one variable.
function UnaryConstraint(v, strength) {
  Constraint.call(this, strength);
  this.target = v;
  this.satisfied = false;
}
UnaryConstraint.prototype = Object.create(Constraint.prototype);
UnaryConstraint.prototype.constructor = UnaryConstraint;
UnaryConstraint.prototype.addToGraph = function () {
  this.target.constraints.push(this);
  this.satisfied = false;
};
UnaryConstraint.prototype.chooseMethod = function (mark) {
  this.satisfied = this.target.mark !== mark && stronger(this.strength, this.target.walkStrength);
};
UnaryConstraint.prototype.isSatisfied = function () { return this.satisfied; };
UnaryConstraint.prototype.markInputs = function (mark) {};
UnaryConstraint.prototype.output = function () { return this.target; };
UnaryConstraint.prototype.recalculate = function () {
  this.target.walkStrength = this.strength;
  this.target.stay = !this.isInput();
  if (this.target.stay) this.execute();
};
UnaryConstraint.prototype.markUnsatisfied = function () { this.satisfied = false; };
UnaryConstraint.prototype.inputsKnown = function (mark) { return true; };
UnaryConstraint.prototype.removeFromGraph = function () {
  this.target.removeConstraint(this);
  this.satisfied = false;
};

// Keeps a variable where it is.
function StayConstraint(v, strength) { UnaryConstraint.call(this, v, strength); }
StayConstraint.prototype = Object.create(UnaryConstraint.prototype);
StayConstraint.prototype.constructor = StayConstraint;
StayConstraint.prototype.execute = function () {};

// Marks a variable the user changes.
function EditConstraint(v, strength) { UnaryConstraint.call(this, v, strength); }
EditConstraint.prototype = Object.create(UnaryConstraint.prototype);
EditConstraint.prototype.constructor = EditConstraint;
EditConstraint.prototype.isInput = function () { return true; };
EditConstraint.prototype.execute = function () {};

var NONE = 0, FORWARD = 1, BACKWARD = 2;

// A constraint between two variables, run in either direction.
function BinaryConstraint(a, b, strength) {
  Constraint.call(this, strength);
  this.a = a;
  this.b = b;
  this.direction = NONE;
}
BinaryConstraint.prototype = Object.create(Constraint.prototype);
BinaryConstraint.prototype.constructor = BinaryConstraint;
BinaryConstraint.prototype.addToGraph = function () {
  this.a.constraints.push(this);
  this.b.constraints.push(this);
  this.direction = NONE;
};
BinaryConstraint.prototype.chooseMethod = function (mark) {
  var a = this.a, b = this.b;
  if (a.mark === mark) {
    this.direction = b.mark !== mark && stronger(this.strength, b.walkStrength) ? FORWARD : NONE;
  } else if (b.mark === mark) {
    this.direction = stronger(this.strength, a.walkStrength) ? BACKWARD : NONE;
  } else if (stronger(b.walkStrength, a.walkStrength)) {
    this.direction = stronger(this.strength, a.walkStrength) ? BACKWARD : NONE;
  } else {
    this.direction = stronger(this.strength, b.walkStrength) ? FORWARD : NONE;
  }
};
BinaryConstraint.prototype.isSatisfied = function () { return this.direction !== NONE; };
BinaryConstraint.prototype.markInputs = function (mark) { this.input().mark = mark; };
BinaryConstraint.prototype.input = function () { return this.direction === FORWARD ? this.a : this.b; };
BinaryConstraint.prototype.output = function () { return this.direction === FORWARD ? this.b : this.a; };
BinaryConstraint.prototype.recalculate = function () {
  var input = this.input(), out = this.output();
  out.walkStrength = weakest(this.strength, input.walkStrength);
  out.stay = input.stay;
  if (out.stay) this.execute();
};
BinaryConstraint.prototype.markUnsatisfied = function () { this.direction = NONE; };
BinaryConstraint.prototype.inputsKnown = function (mark) {
  var input = this.input();
  return input.mark === mark || input.stay || input.determinedBy === null;
};
BinaryConstraint.prototype.removeFromGraph = function () {
  this.a.removeConstraint(this);
  this.b.removeConstraint(this);
  this.direction = NONE;
};

// a = b.
function EqualityConstraint(a, b, strength) { BinaryConstraint.call(this, a, b, strength); }
EqualityConstraint.prototype = Object.create(BinaryConstraint.prototype);
EqualityConstraint.prototype.constructor = EqualityConstraint;
EqualityConstraint.prototype.execute = function () { this.output().value = this.input().value; };

// b = a * scale + offset, with scale and offset variables too.
function ScaleConstraint(a, scale, offset, b, strength) {
  BinaryConstraint.call(this, a, b, strength);
  this.scale = scale;
  this.offset = offset;
}
ScaleConstraint.prototype = Object.create(BinaryConstraint.prototype);
ScaleConstraint.prototype.constructor = ScaleConstraint;
ScaleConstraint.prototype.addToGraph = function () {
  BinaryConstraint.prototype.addToGraph.call(this);
  this.scale.constraints.push(this);
  this.offset.constraints.push(this);
};
ScaleConstraint.prototype.removeFromGraph = function () {
  BinaryConstraint.prototype.removeFromGraph.call(this);
  this.scale.removeConstraint(this);
  this.offset.removeConstraint(this);
};
ScaleConstraint.prototype.markInputs = function (mark) {
  BinaryConstraint.prototype.markInputs.call(this, mark);
  this.scale.mark = mark;
  this.offset.mark = mark;
};
ScaleConstraint.prototype.execute = function () {
  if (this.direction === FORWARD) this.b.value = this.a.value * this.scale.value + this.offset.value;
  else this.a.value = (this.b.value - this.offset.value) / this.scale.value;
};
ScaleConstraint.prototype.recalculate = function () {
  var input = this.input(), out = this.output();
  out.walkStrength = weakest(this.strength, input.walkStrength);
  out.stay = input.stay && this.scale.stay && this.offset.stay;
  if (out.stay) this.execute();
};

function Plan() { this.steps = []; }
Plan.prototype.run = function () {
  for (var i = 0; i < this.steps.length; i++) this.steps[i].execute();
};

function Solver() { this.mark = 0; this.added = 0; this.removed = 0; }
Solver.prototype.newMark = function () { return ++this.mark; };
Solver.prototype.incrementalAdd = function (c) {
  this.added++;
  var mark = this.newMark();
  var overridden = c.satisfy(mark, this);
  while (overridden !== null) overridden = overridden.satisfy(mark, this);
};
Solver.prototype.incrementalRemove = function (c) {
  this.removed++;
  var out = c.output();
  c.markUnsatisfied();
  c.removeFromGraph();
  var unsatisfied = this.removePropagateFrom(out);
  for (var strength = REQUIRED; strength <= WEAKEST; strength++)
    for (var i = 0; i < unsatisfied.length; i++)
      if (unsatisfied[i].strength === strength) this.incrementalAdd(unsatisfied[i]);
};
// Recomputes the walkabout strengths and stay flags downstream of `c`'s
// output; false (and `c` taken out again) when that reaches a variable of
// this pass, a cycle.
Solver.prototype.propagateFrom = function (c, mark) {
  var todo = [c];
  while (todo.length > 0) {
    var d = todo.pop();
    if (d.output().mark === mark) {
      this.incrementalRemove(c);
      return false;
    }
    d.recalculate();
    this.addConsumers(d.output(), todo);
  }
  return true;
};
Solver.prototype.removePropagateFrom = function (out) {
  out.determinedBy = null;
  out.walkStrength = WEAKEST;
  out.stay = true;
  var unsatisfied = [], todo = [out];
  while (todo.length > 0) {
    var v = todo.pop();
    for (var i = 0; i < v.constraints.length; i++) {
      var c = v.constraints[i];
      if (!c.isSatisfied()) unsatisfied.push(c);
    }
    for (var j = 0; j < v.constraints.length; j++) {
      var d = v.constraints[j];
      if (d !== v.determinedBy && d.isSatisfied()) {
        d.recalculate();
        todo.push(d.output());
      }
    }
  }
  return unsatisfied;
};
Solver.prototype.addConsumers = function (v, into) {
  for (var i = 0; i < v.constraints.length; i++) {
    var c = v.constraints[i];
    if (c !== v.determinedBy && c.isSatisfied()) into.push(c);
  }
};
// The constraints to re-run, in order, when the inputs `sources` change.
Solver.prototype.planFrom = function (sources) {
  var mark = this.newMark();
  var plan = new Plan();
  var todo = sources.slice();
  while (todo.length > 0) {
    var c = todo.pop();
    var out = c.output();
    if (out.mark !== mark && c.inputsKnown(mark)) {
      plan.steps.push(c);
      out.mark = mark;
      this.addConsumers(out, todo);
    }
  }
  return plan;
};
// Edits `v` to `value` `times` times through a plan; returns the plan's length.
Solver.prototype.edit = function (v, value, times) {
  var edit = new EditConstraint(v, PREFERRED);
  edit.addTo(this);
  var plan = this.planFrom([edit]);
  for (var i = 0; i < times; i++) {
    v.value = value + i;
    plan.run();
  }
  edit.destroy(this);
  return plan.steps.length;
};

// A chain of equalities held at its end; edits at its start run down it.
function chain(n, check) {
  var solver = new Solver();
  var vars = [];
  for (var i = 0; i <= n; i++) vars.push(new Variable('v' + i, 0));
  for (var k = 0; k < n; k++) new EqualityConstraint(vars[k], vars[k + 1], REQUIRED).addTo(solver);
  new StayConstraint(vars[n], STRONG_DEFAULT).addTo(solver);
  var steps = solver.edit(vars[0], 100, 20);
  if (vars[n].value !== 119) throw new Error('chain failed');
  return (check * 31 + steps + solver.added + solver.removed + solver.mark) % 1000000007;
}

// Pairs of variables tied by one scale and offset; edits on either side,
// then on the scale and the offset.
function projection(n, check) {
  var solver = new Solver();
  var scale = new Variable('scale', 10), offset = new Variable('offset', 1000);
  var src = [], dst = [];
  for (var i = 0; i < n; i++) {
    src.push(new Variable('src' + i, i));
    dst.push(new Variable('dst' + i, i));
    new StayConstraint(src[i], NORMAL).addTo(solver);
    new ScaleConstraint(src[i], scale, offset, dst[i], REQUIRED).addTo(solver);
  }
  var steps = solver.edit(src[0], 17, 10);
  if (dst[0].value !== 26 * 10 + 1000) throw new Error('projection failed (forward)');
  steps += solver.edit(dst[0], 1050, 10);
  if (src[0].value !== 5.9) throw new Error('projection failed (backward)');
  steps += solver.edit(scale, 5, 10);
  steps += solver.edit(offset, 2000, 10);
  var sum = 0;
  for (var j = 0; j < n; j++) sum = (sum + Math.round(dst[j].value * 1000)) % 1000000007;
  return (check * 31 + steps + sum + solver.added + solver.removed) % 1000000007;
}

var check = 0;
for (var round = 0; round < 10; round++) {
  check = chain(500 + round, check);
  check = projection(500 + round, check);
}
console.log(check);
)JS";

// The same solver with classes, arrow functions, for-of, destructuring and template strings; the
// order in which constraints are visited matches the ES5 form, so the check agrees. A plan holds
// only while its edit constraint is in the graph, hence edit() destroys the constraint after the
// last run. ScaleConstraint also lists itself on scale and offset, which is how edits of those two
// reach it. In projection(), src[0] ends at 17 + 9 = 26, giving 26 * 10 + 1000 = 1260; dst[0] then
// ends at 1059, giving (1059 - 1000) / 10 = 5.9 backwards. A wrong value throws.
constexpr const char* k_deltablue_class = R"JS(
// An incremental constraint solver by local propagation: variables joined by
// constraints of ordered strengths; adding or removing a constraint repairs
// the solution graph, and a plan re-runs its constraints after an edit.
const REQUIRED = 0, STRONG_PREFERRED = 1, PREFERRED = 2, STRONG_DEFAULT = 3, NORMAL = 4, WEAK_DEFAULT = 5, WEAKEST = 6;
const stronger = (a, b) => a < b;
const weakest = (a, b) => (a > b ? a : b);

class Variable {
  constructor(name, value) {
    this.name = name;
    this.value = value;
    this.constraints = [];
    this.determinedBy = null;
    this.mark = 0;
    this.walkStrength = WEAKEST;
    this.stay = true;
  }
  removeConstraint(c) {
    this.constraints = this.constraints.filter((d) => d !== c);
    if (this.determinedBy === c) this.determinedBy = null;
  }
}

// The base of every constraint: how one is added to the graph and satisfied.
class Constraint {
  constructor(strength) { this.strength = strength; }
  addTo(solver) {
    this.addToGraph();
    solver.incrementalAdd(this);
  }
  destroy(solver) {
    if (this.isSatisfied()) solver.incrementalRemove(this);
    else this.removeFromGraph();
  }
  isInput() { return false; }
  // Chooses a direction for this constraint; returns the constraint it
  // overrides, or null.
  satisfy(mark, solver) {
    this.chooseMethod(mark);
    if (!this.isSatisfied()) {
      if (this.strength === REQUIRED) throw new Error('a required constraint cannot be satisfied');
      return null;
    }
    this.markInputs(mark);
    const out = this.output();
    const overridden = out.determinedBy;
    if (overridden !== null) overridden.markUnsatisfied();
    out.determinedBy = this;
    if (!solver.propagateFrom(this, mark)) throw new Error('cycle');
    out.mark = mark;
    return overridden;
  }
}

// A constraint on one variable.
class UnaryConstraint extends Constraint {
  constructor(v, strength) {
    super(strength);
    this.target = v;
    this.satisfied = false;
  }
  addToGraph() {
    this.target.constraints.push(this);
    this.satisfied = false;
  }
  chooseMethod(mark) {
    this.satisfied = this.target.mark !== mark && stronger(this.strength, this.target.walkStrength);
  }
  isSatisfied() { return this.satisfied; }
  markInputs(mark) {}
  output() { return this.target; }
  recalculate() {
    this.target.walkStrength = this.strength;
    this.target.stay = !this.isInput();
    if (this.target.stay) this.execute();
  }
  markUnsatisfied() { this.satisfied = false; }
  inputsKnown(mark) { return true; }
  removeFromGraph() {
    this.target.removeConstraint(this);
    this.satisfied = false;
  }
}

// Keeps a variable where it is.
class StayConstraint extends UnaryConstraint {
  execute() {}
}

// Marks a variable the user changes.
class EditConstraint extends UnaryConstraint {
  isInput() { return true; }
  execute() {}
}

const NONE = 0, FORWARD = 1, BACKWARD = 2;

// A constraint between two variables, run in either direction.
class BinaryConstraint extends Constraint {
  constructor(a, b, strength) {
    super(strength);
    this.a = a;
    this.b = b;
    this.direction = NONE;
  }
  addToGraph() {
    this.a.constraints.push(this);
    this.b.constraints.push(this);
    this.direction = NONE;
  }
  chooseMethod(mark) {
    const { a, b } = this;
    if (a.mark === mark) {
      this.direction = b.mark !== mark && stronger(this.strength, b.walkStrength) ? FORWARD : NONE;
    } else if (b.mark === mark) {
      this.direction = stronger(this.strength, a.walkStrength) ? BACKWARD : NONE;
    } else if (stronger(b.walkStrength, a.walkStrength)) {
      this.direction = stronger(this.strength, a.walkStrength) ? BACKWARD : NONE;
    } else {
      this.direction = stronger(this.strength, b.walkStrength) ? FORWARD : NONE;
    }
  }
  isSatisfied() { return this.direction !== NONE; }
  markInputs(mark) { this.input().mark = mark; }
  input() { return this.direction === FORWARD ? this.a : this.b; }
  output() { return this.direction === FORWARD ? this.b : this.a; }
  recalculate() {
    const input = this.input(), out = this.output();
    out.walkStrength = weakest(this.strength, input.walkStrength);
    out.stay = input.stay;
    if (out.stay) this.execute();
  }
  markUnsatisfied() { this.direction = NONE; }
  inputsKnown(mark) {
    const input = this.input();
    return input.mark === mark || input.stay || input.determinedBy === null;
  }
  removeFromGraph() {
    this.a.removeConstraint(this);
    this.b.removeConstraint(this);
    this.direction = NONE;
  }
}

// a = b.
class EqualityConstraint extends BinaryConstraint {
  execute() { this.output().value = this.input().value; }
}

// b = a * scale + offset, with scale and offset variables too.
class ScaleConstraint extends BinaryConstraint {
  constructor(a, scale, offset, b, strength) {
    super(a, b, strength);
    this.scale = scale;
    this.offset = offset;
  }
  addToGraph() {
    super.addToGraph();
    this.scale.constraints.push(this);
    this.offset.constraints.push(this);
  }
  removeFromGraph() {
    super.removeFromGraph();
    this.scale.removeConstraint(this);
    this.offset.removeConstraint(this);
  }
  markInputs(mark) {
    super.markInputs(mark);
    this.scale.mark = mark;
    this.offset.mark = mark;
  }
  execute() {
    if (this.direction === FORWARD) this.b.value = this.a.value * this.scale.value + this.offset.value;
    else this.a.value = (this.b.value - this.offset.value) / this.scale.value;
  }
  recalculate() {
    const input = this.input(), out = this.output();
    out.walkStrength = weakest(this.strength, input.walkStrength);
    out.stay = input.stay && this.scale.stay && this.offset.stay;
    if (out.stay) this.execute();
  }
}

class Plan {
  constructor() { this.steps = []; }
  run() {
    for (const step of this.steps) step.execute();
  }
}

class Solver {
  constructor() { this.mark = 0; this.added = 0; this.removed = 0; }
  newMark() { return ++this.mark; }
  incrementalAdd(c) {
    this.added++;
    const mark = this.newMark();
    let overridden = c.satisfy(mark, this);
    while (overridden !== null) overridden = overridden.satisfy(mark, this);
  }
  incrementalRemove(c) {
    this.removed++;
    const out = c.output();
    c.markUnsatisfied();
    c.removeFromGraph();
    const unsatisfied = this.removePropagateFrom(out);
    for (let strength = REQUIRED; strength <= WEAKEST; strength++)
      for (const u of unsatisfied) if (u.strength === strength) this.incrementalAdd(u);
  }
  // Recomputes the walkabout strengths and stay flags downstream of `c`'s
  // output; false (and `c` taken out again) when that reaches a variable of
  // this pass, a cycle.
  propagateFrom(c, mark) {
    const todo = [c];
    while (todo.length > 0) {
      const d = todo.pop();
      if (d.output().mark === mark) {
        this.incrementalRemove(c);
        return false;
      }
      d.recalculate();
      this.addConsumers(d.output(), todo);
    }
    return true;
  }
  removePropagateFrom(out) {
    out.determinedBy = null;
    out.walkStrength = WEAKEST;
    out.stay = true;
    const unsatisfied = [], todo = [out];
    while (todo.length > 0) {
      const v = todo.pop();
      for (const c of v.constraints) if (!c.isSatisfied()) unsatisfied.push(c);
      for (const d of v.constraints) {
        if (d !== v.determinedBy && d.isSatisfied()) {
          d.recalculate();
          todo.push(d.output());
        }
      }
    }
    return unsatisfied;
  }
  addConsumers(v, into) {
    for (const c of v.constraints) if (c !== v.determinedBy && c.isSatisfied()) into.push(c);
  }
  // The constraints to re-run, in order, when the inputs `sources` change.
  planFrom(sources) {
    const mark = this.newMark();
    const plan = new Plan();
    const todo = [...sources];
    while (todo.length > 0) {
      const c = todo.pop();
      const out = c.output();
      if (out.mark !== mark && c.inputsKnown(mark)) {
        plan.steps.push(c);
        out.mark = mark;
        this.addConsumers(out, todo);
      }
    }
    return plan;
  }
  // Edits `v` to `value` `times` times through a plan; returns the plan's length.
  edit(v, value, times) {
    const edit = new EditConstraint(v, PREFERRED);
    edit.addTo(this);
    const plan = this.planFrom([edit]);
    for (let i = 0; i < times; i++) {
      v.value = value + i;
      plan.run();
    }
    edit.destroy(this);
    return plan.steps.length;
  }
}

// A chain of equalities held at its end; edits at its start run down it.
function chain(n, check) {
  const solver = new Solver();
  const vars = Array.from({ length: n + 1 }, (_, i) => new Variable(`v${i}`, 0));
  for (let k = 0; k < n; k++) new EqualityConstraint(vars[k], vars[k + 1], REQUIRED).addTo(solver);
  new StayConstraint(vars[n], STRONG_DEFAULT).addTo(solver);
  const steps = solver.edit(vars[0], 100, 20);
  if (vars[n].value !== 119) throw new Error('chain failed');
  return (check * 31 + steps + solver.added + solver.removed + solver.mark) % 1000000007;
}

// Pairs of variables tied by one scale and offset; edits on either side,
// then on the scale and the offset.
function projection(n, check) {
  const solver = new Solver();
  const scale = new Variable('scale', 10), offset = new Variable('offset', 1000);
  const src = [], dst = [];
  for (let i = 0; i < n; i++) {
    src.push(new Variable(`src${i}`, i));
    dst.push(new Variable(`dst${i}`, i));
    new StayConstraint(src[i], NORMAL).addTo(solver);
    new ScaleConstraint(src[i], scale, offset, dst[i], REQUIRED).addTo(solver);
  }
  let steps = solver.edit(src[0], 17, 10);
  if (dst[0].value !== 26 * 10 + 1000) throw new Error('projection failed (forward)');
  steps += solver.edit(dst[0], 1050, 10);
  if (src[0].value !== 5.9) throw new Error('projection failed (backward)');
  steps += solver.edit(scale, 5, 10);
  steps += solver.edit(offset, 2000, 10);
  const sum = dst.reduce((acc, v) => (acc + Math.round(v.value * 1000)) % 1000000007, 0);
  return (check * 31 + steps + sum + solver.added + solver.removed) % 1000000007;
}

let check = 0;
for (let round = 0; round < 10; round++) {
  check = chain(500 + round, check);
  check = projection(500 + round, check);
}
console.log(check);
)JS";

// find() visits heads from the highest preorder number down, so inner loops are already merged
// into their heads when an outer loop collects its body. A stamp equal to h means the node is
// already in the body of h. A LoopFinder serves one find() only, since its arrays are appended to
// and never reset; the graph is just read and is shared by all 12 rounds. A loop of depth 0 adds 7
// blocks and each deeper level 7 plus twice the level below, so depth 4 adds 217, and 24 of them
// with the first block make 5209.
constexpr const char* k_havlak_es5 = R"JS(
// Loop finding on a generated control-flow graph: nested loops, diamonds and
// the odd jump into a loop's body (an irreducible loop), analysed by
// union-find over a depth-first numbering into a loop nesting tree.
function Block(id) {
  this.id = id;
  this.preds = [];
  this.succs = [];
}

function Graph() { this.blocks = []; }
Graph.prototype.fresh = function () {
  var block = new Block(this.blocks.length);
  this.blocks.push(block);
  return block;
};
Graph.prototype.edge = function (from, to) {
  from.succs.push(to);
  to.preds.push(from);
};
// Two paths from `from` that meet again; returns where they meet.
Graph.prototype.diamond = function (from) {
  var left = this.fresh(), right = this.fresh(), join = this.fresh();
  this.edge(from, left);
  this.edge(from, right);
  this.edge(left, join);
  this.edge(right, join);
  return join;
};
Graph.prototype.straight = function (from, n) {
  for (var i = 0; i < n; i++) {
    var next = this.fresh();
    this.edge(from, next);
    from = next;
  }
  return from;
};
// A loop entered from `from` with `depth` levels of loops inside; `sideEntry`
// adds a jump into its body that bypasses its head. Returns the loop's exit.
Graph.prototype.loop = function (from, depth, sideEntry) {
  var head = this.fresh();
  this.edge(from, head);
  var end = this.diamond(head);
  if (sideEntry) this.edge(from, this.blocks[head.id + 1]);
  if (depth > 0) {
    end = this.loop(end, depth - 1, false);
    end = this.loop(end, depth - 1, false);
  }
  end = this.straight(end, 2);
  this.edge(end, head);
  var exit = this.fresh();
  this.edge(end, exit);
  return exit;
};

function Loop(id, head, reducible) {
  this.id = id;
  this.head = head;
  this.reducible = reducible;
  this.blocks = [];
  this.children = [];
  this.parent = null;
  this.depth = 0;
}
Loop.prototype.setParent = function (parent) {
  this.parent = parent;
  parent.children.push(this);
};
Loop.prototype.setDepth = function (depth) {
  this.depth = depth;
  var deepest = depth;
  for (var i = 0; i < this.children.length; i++) deepest = Math.max(deepest, this.children[i].setDepth(depth + 1));
  return deepest;
};

function LoopTree() {
  this.root = new Loop(0, null, true);
  this.loops = [];
}
LoopTree.prototype.add = function (head, reducible) {
  var loop = new Loop(this.loops.length + 1, head, reducible);
  this.loops.push(loop);
  return loop;
};
// Hangs the outermost loops under the root; returns the deepest nesting.
LoopTree.prototype.finish = function () {
  for (var i = 0; i < this.loops.length; i++) if (this.loops[i].parent === null) this.loops[i].setParent(this.root);
  return this.root.setDepth(0);
};

function SetNode(block, dfs) {
  this.block = block;
  this.dfs = dfs;
  this.parent = this;
  this.loop = null;
}
SetNode.prototype.find = function () {
  var root = this;
  while (root.parent !== root) root = root.parent;
  var node = this;
  while (node.parent !== root) {
    var next = node.parent;
    node.parent = root;
    node = next;
  }
  return root;
};

var PLAIN = 0, SELF = 1, REDUCIBLE = 2, IRREDUCIBLE = 3;

function LoopFinder(graph) {
  this.graph = graph;
  this.number = [];
  this.nodes = [];
  this.last = [];
}
// Numbers the blocks reachable from the first in depth-first preorder, with
// an explicit stack; last[n] is the highest number below n. Returns the count.
LoopFinder.prototype.numberBlocks = function () {
  var start = this.graph.blocks[0];
  var stack = [start], next = [0];
  this.number[start.id] = 0;
  this.nodes.push(new SetNode(start, 0));
  var count = 1;
  while (stack.length > 0) {
    var top = stack.length - 1, block = stack[top], i = next[top];
    if (i < block.succs.length) {
      next[top] = i + 1;
      var succ = block.succs[i];
      if (this.number[succ.id] === -1) {
        this.number[succ.id] = count;
        this.nodes.push(new SetNode(succ, count));
        count++;
        stack.push(succ);
        next.push(0);
      }
    } else {
      this.last[this.number[block.id]] = count - 1;
      stack.pop();
      next.pop();
    }
  }
  return count;
};
LoopFinder.prototype.isAncestor = function (w, v) { return w <= v && v <= this.last[w]; };
LoopFinder.prototype.find = function (tree) {
  var blocks = this.graph.blocks;
  for (var b = 0; b < blocks.length; b++) {
    this.number.push(-1);
    this.last.push(0);
  }
  var count = this.numberBlocks();
  var backPreds = [], otherPreds = [], kind = [], stamp = [];
  for (var w = 0; w < count; w++) {
    var back = [], other = [];
    var preds = this.nodes[w].block.preds;
    for (var p = 0; p < preds.length; p++) {
      var v = this.number[preds[p].id];
      if (v === -1) continue;
      if (this.isAncestor(w, v)) back.push(v);
      else if (other.indexOf(v) < 0) other.push(v);
    }
    backPreds.push(back);
    otherPreds.push(other);
    kind.push(PLAIN);
    stamp.push(-1);
  }
  for (var h = count - 1; h >= 0; h--) {
    var body = [];
    var backs = backPreds[h];
    for (var k = 0; k < backs.length; k++) {
      if (backs[k] === h) { kind[h] = SELF; continue; }
      var member = this.nodes[backs[k]].find();
      if (stamp[member.dfs] !== h) { stamp[member.dfs] = h; body.push(member); }
    }
    if (body.length > 0) kind[h] = REDUCIBLE;
    var work = body.slice();
    while (work.length > 0) {
      var x = work.pop();
      var others = otherPreds[x.dfs];
      for (var o = 0; o < others.length; o++) {
        var y = this.nodes[others[o]].find();
        if (!this.isAncestor(h, y.dfs)) {
          kind[h] = IRREDUCIBLE;
          if (otherPreds[h].indexOf(y.dfs) < 0) otherPreds[h].push(y.dfs);
        } else if (y.dfs !== h && stamp[y.dfs] !== h) {
          stamp[y.dfs] = h;
          work.push(y);
          body.push(y);
        }
      }
    }
    if (body.length > 0 || kind[h] === SELF) {
      var head = this.nodes[h];
      var loop = tree.add(head.block, kind[h] !== IRREDUCIBLE);
      loop.blocks.push(head.block);
      head.loop = loop;
      for (var m = 0; m < body.length; m++) {
        var node = body[m];
        node.parent = head;
        if (node.loop !== null) node.loop.setParent(loop);
        else loop.blocks.push(node.block);
      }
    }
  }
  return count;
};

var graph = new Graph();
var end = graph.fresh();
for (var i = 0; i < 24; i++) end = graph.loop(end, 4, i % 5 === 2);
var check = 0, loops = 0, deepest = 0, irreducible = 0;
for (var round = 0; round < 12; round++) {
  var tree = new LoopTree();
  var reached = new LoopFinder(graph).find(tree);
  deepest = tree.finish();
  loops = tree.loops.length;
  irreducible = 0;
  for (var l = 0; l < tree.loops.length; l++) {
    var found = tree.loops[l];
    if (!found.reducible) irreducible++;
    check = (check * 31 + found.depth * 1000 + found.blocks.length + found.children.length * 7 + found.head.id) % 1000000007;
  }
  check = (check + reached) % 1000000007;
}
console.log(graph.blocks.length, loops, deepest, irreducible, check);
)JS";

// The same analysis in class form, with equal output. Each depth 4 call builds 1 + 2 + 4 + 8 + 16
// = 31 loops, so 24 calls give 744, nested 5 deep. sideEntry holds for i = 2, 7, 12, 17 and 22;
// the extra edge goes to the left arm of the diamond, the block made right after the head, so 5
// loops are irreducible. The for-of over otherPreds[x.dfs] is not disturbed by the push to
// otherPreds[h], because h never enters its own work list. finish() must run before the check
// reads depth and children.
constexpr const char* k_havlak_class = R"JS(
// Loop finding on a generated control-flow graph: nested loops, diamonds and
// the odd jump into a loop's body (an irreducible loop), analysed by
// union-find over a depth-first numbering into a loop nesting tree.
class Block {
  constructor(id) {
    this.id = id;
    this.preds = [];
    this.succs = [];
  }
}

class Graph {
  constructor() { this.blocks = []; }
  fresh() {
    const block = new Block(this.blocks.length);
    this.blocks.push(block);
    return block;
  }
  edge(from, to) {
    from.succs.push(to);
    to.preds.push(from);
  }
  // Two paths from `from` that meet again; returns where they meet.
  diamond(from) {
    const left = this.fresh(), right = this.fresh(), join = this.fresh();
    this.edge(from, left);
    this.edge(from, right);
    this.edge(left, join);
    this.edge(right, join);
    return join;
  }
  straight(from, n) {
    for (let i = 0; i < n; i++) {
      const next = this.fresh();
      this.edge(from, next);
      from = next;
    }
    return from;
  }
  // A loop entered from `from` with `depth` levels of loops inside; `sideEntry`
  // adds a jump into its body that bypasses its head. Returns the loop's exit.
  loop(from, depth, sideEntry) {
    const head = this.fresh();
    this.edge(from, head);
    let end = this.diamond(head);
    if (sideEntry) this.edge(from, this.blocks[head.id + 1]);
    if (depth > 0) {
      end = this.loop(end, depth - 1, false);
      end = this.loop(end, depth - 1, false);
    }
    end = this.straight(end, 2);
    this.edge(end, head);
    const exit = this.fresh();
    this.edge(end, exit);
    return exit;
  }
}

class Loop {
  constructor(id, head, reducible) {
    this.id = id;
    this.head = head;
    this.reducible = reducible;
    this.blocks = [];
    this.children = [];
    this.parent = null;
    this.depth = 0;
  }
  setParent(parent) {
    this.parent = parent;
    parent.children.push(this);
  }
  setDepth(depth) {
    this.depth = depth;
    return this.children.reduce((deepest, child) => Math.max(deepest, child.setDepth(depth + 1)), depth);
  }
}

class LoopTree {
  constructor() {
    this.root = new Loop(0, null, true);
    this.loops = [];
  }
  add(head, reducible) {
    const loop = new Loop(this.loops.length + 1, head, reducible);
    this.loops.push(loop);
    return loop;
  }
  // Hangs the outermost loops under the root; returns the deepest nesting.
  finish() {
    for (const loop of this.loops) if (loop.parent === null) loop.setParent(this.root);
    return this.root.setDepth(0);
  }
}

class SetNode {
  constructor(block, dfs) {
    this.block = block;
    this.dfs = dfs;
    this.parent = this;
    this.loop = null;
  }
  find() {
    let root = this;
    while (root.parent !== root) root = root.parent;
    let node = this;
    while (node.parent !== root) {
      const next = node.parent;
      node.parent = root;
      node = next;
    }
    return root;
  }
}

const PLAIN = 0, SELF = 1, REDUCIBLE = 2, IRREDUCIBLE = 3;

class LoopFinder {
  constructor(graph) {
    this.graph = graph;
    this.number = [];
    this.nodes = [];
    this.last = [];
  }
  // Numbers the blocks reachable from the first in depth-first preorder, with
  // an explicit stack; last[n] is the highest number below n. Returns the count.
  numberBlocks() {
    const start = this.graph.blocks[0];
    const stack = [start], next = [0];
    this.number[start.id] = 0;
    this.nodes.push(new SetNode(start, 0));
    let count = 1;
    while (stack.length > 0) {
      const top = stack.length - 1, block = stack[top], i = next[top];
      if (i < block.succs.length) {
        next[top] = i + 1;
        const succ = block.succs[i];
        if (this.number[succ.id] === -1) {
          this.number[succ.id] = count;
          this.nodes.push(new SetNode(succ, count));
          count++;
          stack.push(succ);
          next.push(0);
        }
      } else {
        this.last[this.number[block.id]] = count - 1;
        stack.pop();
        next.pop();
      }
    }
    return count;
  }
  isAncestor(w, v) { return w <= v && v <= this.last[w]; }
  find(tree) {
    for (const _ of this.graph.blocks) {
      this.number.push(-1);
      this.last.push(0);
    }
    const count = this.numberBlocks();
    const backPreds = [], otherPreds = [], kind = [], stamp = [];
    for (let w = 0; w < count; w++) {
      const back = [], other = [];
      for (const pred of this.nodes[w].block.preds) {
        const v = this.number[pred.id];
        if (v === -1) continue;
        if (this.isAncestor(w, v)) back.push(v);
        else if (!other.includes(v)) other.push(v);
      }
      backPreds.push(back);
      otherPreds.push(other);
      kind.push(PLAIN);
      stamp.push(-1);
    }
    for (let h = count - 1; h >= 0; h--) {
      const body = [];
      for (const v of backPreds[h]) {
        if (v === h) { kind[h] = SELF; continue; }
        const member = this.nodes[v].find();
        if (stamp[member.dfs] !== h) { stamp[member.dfs] = h; body.push(member); }
      }
      if (body.length > 0) kind[h] = REDUCIBLE;
      const work = [...body];
      while (work.length > 0) {
        const x = work.pop();
        for (const other of otherPreds[x.dfs]) {
          const y = this.nodes[other].find();
          if (!this.isAncestor(h, y.dfs)) {
            kind[h] = IRREDUCIBLE;
            if (!otherPreds[h].includes(y.dfs)) otherPreds[h].push(y.dfs);
          } else if (y.dfs !== h && stamp[y.dfs] !== h) {
            stamp[y.dfs] = h;
            work.push(y);
            body.push(y);
          }
        }
      }
      if (body.length > 0 || kind[h] === SELF) {
        const head = this.nodes[h];
        const loop = tree.add(head.block, kind[h] !== IRREDUCIBLE);
        loop.blocks.push(head.block);
        head.loop = loop;
        for (const node of body) {
          node.parent = head;
          if (node.loop !== null) node.loop.setParent(loop);
          else loop.blocks.push(node.block);
        }
      }
    }
    return count;
  }
}

const graph = new Graph();
let end = graph.fresh();
for (let i = 0; i < 24; i++) end = graph.loop(end, 4, i % 5 === 2);
let check = 0, loops = 0, deepest = 0, irreducible = 0;
for (let round = 0; round < 12; round++) {
  const tree = new LoopTree();
  const reached = new LoopFinder(graph).find(tree);
  deepest = tree.finish();
  loops = tree.loops.length;
  irreducible = tree.loops.filter((loop) => !loop.reducible).length;
  for (const found of tree.loops)
    check = (check * 31 + found.depth * 1000 + found.blocks.length + found.children.length * 7 + found.head.id) % 1000000007;
  check = (check + reached) % 1000000007;
}
console.log(graph.blocks.length, loops, deepest, irreducible, check);
)JS";

constexpr const char* k_nbody_es5 = R"JS(
var PI = Math.PI, SOLAR_MASS = 4 * PI * PI, DAYS_PER_YEAR = 365.24;

function Body(x, y, z, vx, vy, vz, mass) {
  this.x = x; this.y = y; this.z = z;
  this.vx = vx * DAYS_PER_YEAR; this.vy = vy * DAYS_PER_YEAR; this.vz = vz * DAYS_PER_YEAR;
  this.mass = mass * SOLAR_MASS;
}

function NBodySystem(bodies) {
  this.bodies = bodies;
  var px = 0, py = 0, pz = 0;
  for (var i = 0; i < bodies.length; i++) { var b = bodies[i]; px += b.vx * b.mass; py += b.vy * b.mass; pz += b.vz * b.mass; }
  var sun = bodies[0];
  sun.vx = -px / SOLAR_MASS; sun.vy = -py / SOLAR_MASS; sun.vz = -pz / SOLAR_MASS;
}
NBodySystem.prototype.advance = function (dt) {
  var bodies = this.bodies, n = bodies.length;
  for (var i = 0; i < n; i++) {
    var a = bodies[i];
    for (var j = i + 1; j < n; j++) {
      var b = bodies[j];
      var dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      var d2 = dx * dx + dy * dy + dz * dz;
      var mag = dt / (d2 * Math.sqrt(d2));
      a.vx -= dx * b.mass * mag; a.vy -= dy * b.mass * mag; a.vz -= dz * b.mass * mag;
      b.vx += dx * a.mass * mag; b.vy += dy * a.mass * mag; b.vz += dz * a.mass * mag;
    }
  }
  for (var k = 0; k < n; k++) { var c = bodies[k]; c.x += dt * c.vx; c.y += dt * c.vy; c.z += dt * c.vz; }
};
NBodySystem.prototype.energy = function () {
  var bodies = this.bodies;
  var e = 0;
  for (var i = 0; i < bodies.length; i++) {
    var a = bodies[i];
    e += 0.5 * a.mass * (a.vx * a.vx + a.vy * a.vy + a.vz * a.vz);
    for (var j = i + 1; j < bodies.length; j++) {
      var b = bodies[j];
      var dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
      e -= (a.mass * b.mass) / Math.sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
};

var system = new NBodySystem([
  new Body(0, 0, 0, 0, 0, 0, 1),
  new Body(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01, 1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04),
  new Body(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01, -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04),
  new Body(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01, 2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05),
  new Body(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01, 2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05),
]);
var before = system.energy();
for (var i = 0; i < 20000; i++) system.advance(0.01);
console.log(before.toFixed(9), system.energy().toFixed(9));
)JS";

// Only the setup part of a script; method_calls() appends the loop that uses o and x. unshift puts
// each new object in front, so chain[0] is the newest and chain[8] the plain object at the far
// end. Both names hold the same function, and k is an own property of o, so the two scripts differ
// only in how far the method lookup has to go. The remainder keeps x a small integer: before it is
// taken, the value is at most 1000002 * 3 + 7 = 3000013. From 0, x runs 7, 28, 91.
constexpr std::string_view k_method_chain = R"JS(
// An object under a chain of nine prototypes; the same method sits on the
// nearest (m1) and on the farthest (m9).
var chain = [{}];
for (var d = 1; d < 9; d++) chain.unshift(Object.create(chain[0]));
function step(x) { return (x * 3 + this.k) % 1000003; }
chain[0].m1 = step;
chain[8].m9 = step;
var o = Object.create(chain[0]);
o.k = 7;
var x = 0;
)JS";

// Four calls a pass, so that the calls are most of the work.
std::string method_calls(std::string_view method) {
    // For "m1" this gives "x = o.m1(x); ", where the space at the end separates the copies. The
    // name is pasted in as it is, so it must be a method that k_method_chain defines, or the
    // script throws at its first call. The view is turned into a std::string because a literal
    // cannot be joined to a string_view with +.
    const std::string call = "x = o." + std::string(method) + "(x); ";
    // 250000 passes of four calls make 1000000 calls. Each call takes the result of the one
    // before, so none can be skipped or reordered without changing the printed x. Since m1 and m9
    // are the same function, both scripts print the same number, which makes a wrong lookup
    // visible.
    return std::string(k_method_chain) + "for (var i = 0; i < 250000; i++) { " + call + call + call + call +
           "}\nconsole.log(x);\n";
}

// The lookup misses on o itself and hits on chain[0], the first prototype. This string is built at
// program start, unlike the constexpr scripts above, so initialisers in other source files must
// not rely on it. It lives until the program ends, so a pointer into it stays valid while the
// benchmarks run.
const std::string k_method_depth_1 = method_calls("m1");
// The lookup misses on o and on the eight prototypes chain[0] to chain[7] before it hits on
// chain[8], the ninth. The rest of the script matches the depth 1 text, so the difference between
// the two times is the cost of those eight extra steps, or of whatever caching the engine does to
// avoid them.
const std::string k_method_depth_9 = method_calls("m9");

}  // namespace
