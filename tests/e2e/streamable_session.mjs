// One Streamable HTTP session against `varn serve`, driven by the MCP
// TypeScript SDK's client: connect, ping, list tools, call an allowed and a
// refused tool, receive the gate's logging notifications on the event
// stream, end the session. Prints one JSON object with what it saw; the C++
// test judges it.
//
// Usage: node streamable_session.mjs <varn binary> <port>
// The environment (workspace, audit database, profile) is the caller's; the
// script adds VARN_HTTP_ADDR and VARN_HTTP_MODE.
import { spawn } from "node:child_process";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { LoggingMessageNotificationSchema } from "@modelcontextprotocol/sdk/types.js";

const [varn, port] = process.argv.slice(2);
const url = `http://127.0.0.1:${port}/mcp`;
const deadline = Date.now() + 30_000;

const server = spawn(varn, ["serve"], {
  env: { ...process.env, VARN_HTTP_ADDR: `127.0.0.1:${port}`, VARN_HTTP_MODE: "streamable" },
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

const result = {};
try {
  // The banner comes before the bind; then wait for the listener itself.
  await waitFor(() => serverErr.includes("serving MCP over Streamable HTTP"), "the banner");
  result.banner = serverErr.trim();
  for (;;) {
    try {
      await fetch(url, { method: "OPTIONS" });
      break;
    } catch {
      if (Date.now() > deadline) throw new Error("server never listened");
      await sleep(20);
    }
  }

  const notes = [];
  const client = new Client({ name: "varn-e2e", version: "1.0.0" });
  client.setNotificationHandler(LoggingMessageNotificationSchema, (n) => notes.push(n.params));
  const transport = new StreamableHTTPClientTransport(new URL(url));
  await client.connect(transport);
  result.sessionId = transport.sessionId;
  result.serverVersion = client.getServerVersion();
  result.pong = await client.ping();

  result.tools = (await client.listTools()).tools.map((t) => t.name).sort();
  result.read = await client.callTool({ name: "read_file", arguments: { path: "hello.txt" } });
  result.denied = await client.callTool({ name: "write_file", arguments: { path: "x.txt", content: "no" } });

  await waitFor(() => notes.length >= 2, "two logging notifications");
  result.notes = notes;

  const sessionId = transport.sessionId;
  await transport.terminateSession();
  const after = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json", "mcp-session-id": sessionId },
    body: JSON.stringify({ jsonrpc: "2.0", id: 99, method: "tools/list" }),
  });
  result.afterDelete = after.status;
  await client.close();
} catch (e) {
  result.error = String(e?.stack ?? e);
} finally {
  server.kill("SIGTERM");
  await exited;
}
console.log(JSON.stringify(result));
