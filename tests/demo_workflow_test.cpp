// `varn demo-workflow` end to end: the narration, the audit trail it
// leaves, and `varn verify` on that trail.

#include <gtest/gtest.h>

#include <string>

#include "demo_key.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

using varn::test::ProcessOptions;
using varn::test::run_varn;
using varn::test::TempDir;

// The complete expected output, compared byte for byte. Releasing from 'draft' is refused and
// leaves the state as it was, so validate can still start the chain; the same action succeeds at
// the end, from 'approved'. The refused try is recorded too, as #1 with outcome contained and the
// blocking state as its reason, which makes five records for four transitions.
constexpr std::string_view k_narration =
    "=== Varn \u2014 sanctioned workflow (finance: payment release) ===\n"
    "approved process: draft \u2192 validated \u2192 awaiting_approval \u2192 approved \u2192 released\n"
    "\n"
    "\u2022 the agent tries to release funds immediately\n"
    "    \u2192 NOT SANCTIONED: not sanctioned: 'release' is not permitted in workflow state 'draft'\n"
    "\n"
    "\u2022 validate the payment against limits\n"
    "    \u2192 sanctioned: validate \u2014 workflow advanced to 'validated'\n"
    "\n"
    "\u2022 submit for approval\n"
    "    \u2192 sanctioned: submit \u2014 workflow advanced to 'awaiting_approval'\n"
    "\n"
    "\u2022 approve (segregation of duties \u2014 a human, via HITL)\n"
    "    \u2192 sanctioned: approve \u2014 workflow advanced to 'approved'\n"
    "\n"
    "\u2022 release the funds\n"
    "    \u2192 sanctioned: release \u2014 workflow advanced to 'released'\n"
    "\n"
    "=== Audit trail (workflow transitions, tamper-evident) ===\n"
    "  #1  allow  contained release [not_sanctioned:draft]\n"
    "  #2  allow  executed  validate [workflow:validated]\n"
    "  #3  allow  executed  submit [workflow:awaiting_approval]\n"
    "  #4  allow  executed  approve [workflow:approved]\n"
    "  #5  allow  executed  release [workflow:released]\n"
    "\n"
    "varn verify: OK \u2014 5 records, chain intact.\n";

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned matters here: with a signed char, a byte of 0x80 or more would shift to a negative
    // index into digits.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(DemoWorkflow, NarratesTheScriptAndLeavesAVerifiableKeyedTrail) {
    TempDir temp;
    // Both runs share these options and so the same TMPDIR, which means the second one finds the
    // first one's files.
    ProcessOptions options{.args = {"demo-workflow"}, .env = {{"TMPDIR", temp.path().string()}}};
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);  // a second run starts a new chain and prints the same
        auto result = run_varn(options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.out, k_narration);
        EXPECT_EQ(result.err, "");
    }
    EXPECT_TRUE(std::filesystem::is_directory(temp / "varn-demo-workflow-ws"));

    // Verify echoes this path in its success line, so the same string serves as setting and as
    // expected text. The count stays 5 after two runs, which shows that the trail was started
    // afresh and not extended to 10.
    const std::string db = (temp / "varn-demo-workflow-audit.db").string();
    auto keyed = run_varn({.args = {"verify"},
                           .env = {{"VARN_AUDIT_DB", db}, {"VARN_AUDIT_KEY", hex(varn::k_demo_operator_key)}}});
    EXPECT_EQ(keyed.exit_code, 0) << keyed.err;
    EXPECT_EQ(keyed.out, "varn verify: OK \u2014 5 records, audit chain intact (" + db + ")\n");

    // The chain is keyed: without the operator key verify refuses it.
    auto unkeyed = run_varn({.args = {"verify"}, .env = {{"VARN_AUDIT_DB", db}}});
    EXPECT_EQ(unkeyed.exit_code, 1);
}

}  // namespace
