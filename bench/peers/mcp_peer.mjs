// The peer of `varn serve` in bench/stdio_roundtrip: the smallest useful MCP
// server on the TypeScript SDK, over standard streams, with the same
// read_file tool (workspace-relative paths, nothing outside the workspace)
// and no audit trail, so it does less work per call than the gate.
//
// Usage: node mcp_peer.mjs <workspace>
import { readFileSync } from "node:fs";
import { resolve, sep } from "node:path";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";
import { z } from "zod";

const root = resolve(process.argv[2] ?? ".");
const server = new McpServer({ name: "peer", version: "0.1.0" });

server.registerTool(
  "read_file",
  { description: "Read a file within the workspace.", inputSchema: { path: z.string() } },
  async ({ path }) => {
    const full = resolve(root, path);
    if (!full.startsWith(root + sep)) {
      return { content: [{ type: "text", text: `denied: ${path}` }], isError: true };
    }
    try {
      return { content: [{ type: "text", text: readFileSync(full, "utf8") }] };
    } catch (e) {
      return { content: [{ type: "text", text: `read_file: ${e.message}` }], isError: true };
    }
  },
);

await server.connect(new StdioServerTransport());
