// Two clients, one after the other, against `varn serve` over HTTP+SSE,
// each driven by the MCP TypeScript SDK's SSEClientTransport. The first
// connects (which needs the endpoint event), lists the tools, calls one,
// pings and drops its stream; the second then connects and calls a tool.
// Prints one JSON object with what it saw; the C++ test judges it.
//
// Usage: node sse_sessions.mjs <varn binary> <port>
// The environment (workspace, audit database, profile) is the caller's; the
// script adds VARN_HTTP_ADDR and VARN_HTTP_MODE.
import { spawn } from "node:child_process";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { SSEClientTransport } from "@modelcontextprotocol/sdk/client/sse.js";

const [varn, port] = process.argv.slice(2);
const url = new URL(`http://127.0.0.1:${port}/sse`);
const deadline = Date.now() + 30_000;

const server = spawn(varn, ["serve"], {
  env: { ...process.env, VARN_HTTP_ADDR: `127.0.0.1:${port}`, VARN_HTTP_MODE: "sse" },
  stdio: ["ignore", "ignore", "pipe"],
});
let serverErr = "";
server.stderr.on("data", (d) => (serverErr += d));
const exited = new Promise((resolve) => server.on("exit", (code, signal) => resolve({ code, signal })));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check, what) {
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; server said: ${serverErr}`);
    await sleep(20);
  }
}

// Connects a new client. The server learns that an earlier client left
// when the closed connection reaches it, which can come a moment after that
// client's close() returns; until then the stream is taken (409), so a
// refusal is retried for a short while, and the refusals are counted.
async function connect(name) {
  const started = Date.now();
  let refusals = 0;
  for (;;) {
    const client = new Client({ name, version: "1.0.0" });
    try {
      await client.connect(new SSEClientTransport(url));
      return { client, refusals };
    } catch (e) {
      if (e?.code !== 409 || Date.now() - started > 2_000) throw e;
      refusals += 1;
      await sleep(20);
    }
  }
}

const result = {};
try {
  await waitFor(() => serverErr.includes("serving MCP over HTTP+SSE"), "the banner");
  result.banner = serverErr.trim();
  for (;;) {
    try {
      await fetch(`http://127.0.0.1:${port}/`);
      break;
    } catch {
      if (Date.now() > deadline) throw new Error("server never listened");
      await sleep(20);
    }
  }

  const first = await connect("varn-e2e-first");
  result.firstRefusals = first.refusals;
  result.serverVersion = first.client.getServerVersion();
  result.tools = (await first.client.listTools()).tools.map((t) => t.name).sort();
  result.read = await first.client.callTool({ name: "read_file", arguments: { path: "hello.txt" } });
  result.pong = await first.client.ping();
  await first.client.close();

  const second = await connect("varn-e2e-second");
  result.secondRefusals = second.refusals;
  result.secondRead = await second.client.callTool({ name: "read_file", arguments: { path: "hello.txt" } });
  await second.client.close();
} catch (e) {
  result.error = String(e?.stack ?? e);
} finally {
  server.kill("SIGTERM");
  await exited;
}
console.log(JSON.stringify(result));
