// The shim texts. Changing a byte here makes every installed copy "differ"
// for `varn init`, which then leaves it alone unless --force is given.

#include "shims.hpp"

namespace varn {

// The raw string opens right at the comment and ends with one newline, and those exact bytes are
// the plugin. spawnSync waits for varn to exit, so the verdict is in before the tool runs. If varn
// can't be started, status is null, not 2, and the call proceeds. JSON.stringify leaves out
// undefined members, so a shell call sends only tool and command. The path is the first defined of
// filePath, path and file_path. In the after hook a string result goes out unchanged and other
// values as JSON; an undefined one becomes a pair of quotes. The exit status of that report is
// ignored.
const std::string_view k_opencode_shim = R"ts(/**
 * Varn gate for OpenCode.
 *
 * Where it goes: .opencode/plugin/varn.ts and .opencode/plugins/varn.ts in a
 * project, or the same two folders under ~/.config/opencode for every
 * project. `varn init opencode` writes both copies.
 *
 * What it does: before each tool call it runs `varn hook --harness opencode`
 * with the call on standard input. Exit status 2 blocks the call: the plugin
 * throws Varn's reason, which OpenCode shows to the agent as a failed tool
 * call. Any other status, or a varn that cannot be started, lets the call run
 * (failing closed is varn's own job). After each call it reports the result
 * through `varn hook --post`.
 *
 * Which varn: VARN_BIN, else `varn` on the PATH.
 * Mode and policy: .varn.json in the project, VARN_HOOK_MODE (default
 * ride-along) and ~/.config/varn/config.json, all read by varn from the
 * environment it inherits from OpenCode.
 */
import { spawnSync } from "node:child_process";

function runVarn(args: string[], payload: unknown) {
  return spawnSync(process.env.VARN_BIN || "varn", args, {
    input: JSON.stringify(payload),
    encoding: "utf8",
  });
}

function firstDefined(...values: unknown[]): unknown {
  return values.find((value) => value !== undefined);
}

export const VarnGate = async () => ({
  "tool.execute.before": async (input: any, output: any) => {
    const args = output?.args ?? {};
    const child = runVarn(["hook", "--harness", "opencode"], {
      tool: input?.tool,
      command: args.command,
      path: firstDefined(args.filePath, args.path, args.file_path),
      url: args.url,
      patchText: args.patchText,
    });
    if (child.status === 2) {
      throw new Error(String(child.stderr ?? "").trim() || "Varn blocked this call");
    }
  },
  "tool.execute.after": async (input: any, output: any) => {
    try {
      const value = output?.output;
      const result = typeof value === "string" ? value : JSON.stringify(value === undefined ? "" : value);
      runVarn(["hook", "--post", "--harness", "opencode"], { tool: input?.tool, result });
    } catch {
      // Reporting never gets in the agent's way.
    }
  },
});
)ts";

// Blocking here is a returned object with block and reason, where the OpenCode plugin throws;
// returning undefined lets the call run. The reason is varn's trimmed standard error, or the fixed
// sentence when that is empty. The result joins the text of the content items with no separator,
// and an item without text adds nothing: items "a", an image and "b" report as "ab". The catch
// keeps a payload that can't be serialised from disturbing the agent. Each shim is installed on
// its own and so carries its own runVarn; a change to how varn is started has to be made in both
// texts.
const std::string_view k_pi_shim = R"ts(/**
 * Varn gate for Pi.
 *
 * Where it goes: .pi/extensions/varn.ts in a project, or
 * ~/.pi/agent/extensions/varn.ts for every project. `varn init pi` writes it.
 *
 * What it does: before each tool call it runs `varn hook --harness pi` with
 * the call on standard input. Exit status 2 blocks the call with Varn's
 * reason. Any other status, or a varn that cannot be started, lets the call
 * run (failing closed is varn's own job). After each call it reports the
 * result through `varn hook --post`.
 *
 * Which varn: VARN_BIN, else `varn` on the PATH.
 * Mode and policy: .varn.json in the project, VARN_HOOK_MODE (default
 * ride-along) and ~/.config/varn/config.json, all read by varn from the
 * environment it inherits from Pi.
 *
 * Native tools varn knows: bash (command), read, edit and write (path).
 * Every other tool is recorded under its own name.
 */
import { spawnSync } from "node:child_process";

function runVarn(args: string[], payload: unknown) {
  return spawnSync(process.env.VARN_BIN || "varn", args, {
    input: JSON.stringify(payload),
    encoding: "utf8",
  });
}

export default function (pi: any) {
  pi.on("tool_call", (event: any) => {
    const input = event?.input ?? {};
    const child = runVarn(["hook", "--harness", "pi"], {
      tool: event?.toolName,
      command: input.command,
      path: input.path,
    });
    if (child.status === 2) {
      return { block: true, reason: String(child.stderr ?? "").trim() || "Varn blocked this call" };
    }
    return undefined;
  });

  pi.on("tool_result", (event: any) => {
    try {
      const content: any[] = event?.content ?? [];
      const result = content.map((item) => item?.text ?? "").join("");
      runVarn(["hook", "--post", "--harness", "pi"], { tool: event?.toolName, result });
    } catch {
      // Reporting never gets in the agent's way.
    }
  });
}
)ts";

}  // namespace varn
