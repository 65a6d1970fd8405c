// The peer of `varn serve` in bench/stdio_roundtrip: the smallest useful MCP
// server on the TypeScript SDK, over standard streams, with the same
// read_file tool (workspace-relative paths, nothing outside the workspace)
// and no audit trail, so it does less work per call than the gate.
//
// Usage: node mcp_peer.mjs <workspace>
import { resolve } from "node:path";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { registerReadFile } from "./read_file_tool.mjs";

const root = resolve(process.argv[2] ?? ".");
const server = new McpServer({ name: "peer", version: "0.1.0" });
registerReadFile(server, root);

await server.connect(new StdioServerTransport());
