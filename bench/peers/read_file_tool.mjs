// The read_file tool both MCP SDK peers offer: workspace-relative paths,
// nothing outside the workspace, no audit trail.
import { readFileSync } from "node:fs";
import { resolve, sep } from "node:path";
import { z } from "zod";

export function registerReadFile(server, root) {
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
}
