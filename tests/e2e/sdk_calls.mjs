// Drives `varn serve` with the MCP TypeScript SDK client over standard
// streams and makes a list of tool calls, one after another. Prints one JSON
// line: the result of each call, in order.
//
// Usage: node sdk_calls.mjs <varn binary> <workspace> <audit database> <calls>
// where <calls> is a JSON array of {"name": tool, "arguments": {...}}.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [varn, workspace, auditDb, callsJson] = process.argv.slice(2);
if (!varn || !workspace || !auditDb || !callsJson) {
  process.stderr.write("usage: node sdk_calls.mjs <varn> <workspace> <audit db> <calls>\n");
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
const client = new Client({ name: "varn-e2e", version: "1.0.0" });
await client.connect(transport);

const results = [];
for (const call of JSON.parse(callsJson)) results.push(await client.callTool(call));
await client.close();

console.log(JSON.stringify({ results }));
