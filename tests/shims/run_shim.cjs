// Loads one varn shim (TypeScript) the way its harness would and calls one of
// its hooks, then prints what the hook gave back.
//
//   node run_shim.cjs compile <shim.ts> <out.cjs>
//   node run_shim.cjs call <out.cjs> <pi|opencode> <hook name> <arguments as JSON array>
//
// `compile` runs the TypeScript compiler over the shim (types removed, ES
// module syntax turned into CommonJS); nothing else about it is changed.
// `call` prints one JSON line {"returned": <value or null>, "threw": <message or null>}.
"use strict";
const fs = require("node:fs");
const path = require("node:path");

function compile(shimPath, outPath) {
  const ts = require("typescript");
  const source = fs.readFileSync(shimPath, "utf8");
  const compiled = ts.transpileModule(source, {
    compilerOptions: { module: ts.ModuleKind.CommonJS, target: ts.ScriptTarget.ES2022, strict: true },
    reportDiagnostics: true,
    fileName: path.basename(shimPath),
  });
  if (compiled.diagnostics && compiled.diagnostics.length > 0) {
    const text = compiled.diagnostics.map((d) => ts.flattenDiagnosticMessageText(d.messageText, "\n"));
    throw new Error("shim does not compile: " + text.join("; "));
  }
  fs.writeFileSync(outPath, compiled.outputText);
}

async function call(compiledPath, kind, hookName, argsJson) {
  const shim = require(path.resolve(compiledPath));
  let hook;
  if (kind === "pi") {
    const handlers = {};
    shim.default({ on: (name, handler) => { handlers[name] = handler; } });
    hook = handlers[hookName];
  } else {
    const hooks = await shim.VarnGate({});
    hook = hooks[hookName];
  }
  if (typeof hook !== "function") throw new Error("no hook named " + hookName);

  let returned = null;
  let threw = null;
  try {
    const value = await hook(...JSON.parse(argsJson));
    returned = value === undefined ? null : value;
  } catch (error) {
    threw = error instanceof Error ? error.message : String(error);
  }
  process.stdout.write(JSON.stringify({ returned, threw }) + "\n");
}

async function main() {
  const [mode, ...rest] = process.argv.slice(2);
  if (mode === "compile") return compile(...rest);
  if (mode === "call") return call(...rest);
  throw new Error("usage: run_shim.cjs compile|call ...");
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
  process.exit(3);
});
