// The peer of `varn serve` in bench/http_load.sh: an MCP server on the
// TypeScript SDK over Streamable HTTP (sessions, JSON answers), with the same
// read_file tool (workspace-relative paths, nothing outside the workspace)
// and a write_file that is always refused, and no audit trail, so it does
// less work per call than the gate.
//
// Usage: node http_peer.mjs <workspace> <port>
import { randomUUID } from "node:crypto";
import { createServer } from "node:http";
import { resolve } from "node:path";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { z } from "zod";
import { registerReadFile } from "./read_file_tool.mjs";

const root = resolve(process.argv[2] ?? ".");
const port = Number(process.argv[3] ?? 0);

function newServer() {
  const server = new McpServer({ name: "peer", version: "0.1.0" });
  registerReadFile(server, root);
  server.registerTool(
    "write_file",
    { description: "Write a file (always refused here).", inputSchema: { path: z.string(), content: z.string() } },
    async () => ({ content: [{ type: "text", text: "denied: write_file" }], isError: true }),
  );
  return server;
}

const sessions = new Map();

const http = createServer((req, res) => {
  let body = "";
  req.setEncoding("utf8");
  req.on("data", (d) => (body += d));
  req.on("end", async () => {
    try {
      const parsed = body ? JSON.parse(body) : undefined;
      const id = req.headers["mcp-session-id"];
      let transport = id ? sessions.get(id) : undefined;
      if (!transport) {
        if (id || parsed?.method !== "initialize") {
          res.writeHead(id ? 404 : 400).end();
          return;
        }
        transport = new StreamableHTTPServerTransport({
          sessionIdGenerator: () => randomUUID(),
          enableJsonResponse: true,
          onsessioninitialized: (sid) => sessions.set(sid, transport),
        });
        await newServer().connect(transport);
      }
      await transport.handleRequest(req, res, parsed);
    } catch (e) {
      if (!res.headersSent) res.writeHead(500).end(String(e));
    }
  });
});
http.keepAliveTimeout = 60_000;
http.listen(port, "127.0.0.1", () => console.error(`peer listening on 127.0.0.1:${http.address().port}`));
