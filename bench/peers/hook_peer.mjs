// The Node.js peer of `varn hook`: the smallest useful PreToolUse hook, as
// most hooks are written. It reads the event, applies one destructive-command
// check and answers by exit code. It keeps no audit trail, so it does less
// work than the gate it is compared with.
import { readFileSync } from "node:fs";

const event = JSON.parse(readFileSync(0, "utf8"));
const command = String(event?.tool_input?.command ?? "").toLowerCase();
if (command.includes("rm -rf /")) {
  process.stderr.write("blocked: destructive_command:rm-rf-root\n");
  process.exit(2);
}
process.exit(0);
