/*
 * Words a lane refusal: text() builds a sentence from the kind of limit and its value,
 * limit_name() gives a fixed key.
 */
#include "mcp/call_lane.hpp"

namespace mcp {
namespace {

// Whole mebibytes or kibibytes as such, anything else in bytes.
std::string bytes_text(std::size_t bytes) {
    constexpr std::size_t k_kib = 1024, k_mib = k_kib * k_kib;
    // The larger unit is tried first and only exact multiples use it: 2048 gives "2 KiB", 1536
    // gives "1536 bytes". Zero divides evenly by both units, so it is kept out and reads "0
    // bytes".
    if (bytes != 0 && bytes % k_mib == 0) return std::to_string(bytes / k_mib) + " MiB";
    if (bytes != 0 && bytes % k_kib == 0) return std::to_string(bytes / k_kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string LaneRefusal::text() const {
    switch (limit) {
    case Limit::SessionRuns:
        return "this session already has " + std::to_string(value) + (value == 1 ? " run" : " runs") +
               " waiting for their turn (the limit per session)";
    case Limit::WaitingBytes:
        return "the runs waiting for their turn would hold more than " + bytes_text(value) +
               " of requests (the limit for all sessions together)";
    case Limit::BodyBytes:
        return "the requests being read and the runs waiting for their turn would hold more than " +
               bytes_text(value) + " (the limit for all sessions together)";
    }
    return "";
}

std::string_view LaneRefusal::limit_name() const {
    // WaitingBytes and BodyBytes share this name; only their text() differs.
    return limit == Limit::SessionRuns ? "runs_per_session" : "queued_bytes";
}

}  // namespace mcp
