// Drives `varn serve` with the MCP TypeScript SDK client over standard
// streams: connect, list the tools, make one allowed and one denied call,
// close. Prints one JSON summary line for the test that runs this script.
//
// Usage: node sdk_client.mjs <varn binary> <workspace> <audit database>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [varn, workspace, auditDb] = process.argv.slice(2);
if (!varn || !workspace || !auditDb) {
  process.stderr.write("usage: node sdk_client.mjs <varn> <workspace> <audit db>\n");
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

const client = new Client({ name: "varn-e2e", version: "1.0.0" });
await client.connect(transport);

// The SDK does not report how the server ended; watch the child for that.
const child = transport._process;
const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));

const tools = await client.listTools();
const allowed = await client.callTool({ name: "read_file", arguments: { path: "notes.txt" } });
const denied = await client.callTool({ name: "write_file", arguments: { path: "out.txt", content: "x" } });
await client.close();

console.log(
  JSON.stringify({
    serverInfo: client.getServerVersion(),
    capabilities: client.getServerCapabilities(),
    instructions: client.getInstructions(),
    tools: tools.tools,
    allowed,
    denied,
    exit: await exited,
    stderr,
  }),
);
