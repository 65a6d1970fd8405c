// Drives `varn serve` with the MCP TypeScript SDK client over standard
// streams: connect, list the tools, make one allowed and one denied call,
// ping, close. Prints one JSON summary line for the test that runs this
// script.
//
// Usage: node sdk_client.mjs <varn binary> <workspace> <audit database> [protocol version]
// With a protocol version, the client asks for that version in its
// initialize request instead of the SDK's latest, as a client built for an
// earlier revision does; the summary then holds the version the server
// answered with.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [varn, workspace, auditDb, pinnedVersion] = process.argv.slice(2);
if (!varn || !workspace || !auditDb) {
  process.stderr.write("usage: node sdk_client.mjs <varn> <workspace> <audit db> [protocol version]\n");
  process.exit(2);
}

// The server gets this environment only, less any VARN_* setting of the
// machine, so the run is decided by the defaults plus these two.
const env = {};
for (const [name, value] of Object.entries(process.env)) {
  if (!name.startsWith("VARN_")) env[name] = value;
}
env.VARN_WORKSPACE = workspace;
env.VARN_AUDIT_DB = auditDb;

const transport = new StdioClientTransport({ command: varn, args: ["serve"], env, stderr: "pipe" });
let stderr = "";
transport.stderr.on("data", (chunk) => {
  stderr += chunk;
});

// Pinning rewrites the version of the outgoing initialize request and keeps
// the server's answer to it.
let initializeAnswer = null;
if (pinnedVersion) {
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    if (message.method === "initialize") {
      message = { ...message, params: { ...message.params, protocolVersion: pinnedVersion } };
    }
    return send(message, options);
  };
  // The client calls a handler set before it connects ahead of its own.
  transport.onmessage = (message) => {
    if (initializeAnswer === null && message.id !== undefined && "result" in message) initializeAnswer = message.result;
  };
}

const client = new Client({ name: "varn-e2e", version: "1.0.0" });
await client.connect(transport);

// The SDK does not report how the server ended; watch the child for that.
const child = transport._process;
const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));

const tools = await client.listTools();
const allowed = await client.callTool({ name: "read_file", arguments: { path: "notes.txt" } });
const denied = await client.callTool({ name: "write_file", arguments: { path: "out.txt", content: "x" } });
const pong = await client.ping();
await client.close();

console.log(
  JSON.stringify({
    serverInfo: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructions: client.getInstructions(),
    tools: tools.tools,
    allowed,
    denied,
    pong,
    initializeAnswer,
    exit: await exited,
    stderr,
  }),
);
